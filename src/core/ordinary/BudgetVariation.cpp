/*
 * Turns reimputed residue items into the lines of a budget variation: one year for the residues'
 * year and one for each of the three slots of the reassessment. Items are grouped by
 * classification group code and summed per kind, and the pluriannual fund lines come from the
 * FpvChain computed from the same items. In the residues' year every amount is taken out, so it is
 * negative. Each later year holds that slot's amounts together with the funds at its start and
 * end.
 */
#include "BudgetVariation.h"

#include <QMap>

namespace ostrel {

namespace {

// Expenditure labels pad mission and programme to two digits: missione 1, programma 3, titolo 2
// gives "Missione 01, programma 03, titolo 2".
QString lineLabel(const Classification& c)
{
    if (c.kind().isRevenue())
        return QStringLiteral("Titolo %1, tipologia %2").arg(c.titolo()).arg(c.tipologia());
    return QStringLiteral("Missione %1, programma %2, titolo %3")
        .arg(c.missione(), 2, 10, QLatin1Char('0'))
        .arg(c.programma(), 2, 10, QLatin1Char('0'))
        .arg(c.titolo());
}

VariationLine fundLine(BudgetPart part, Amount amount)
{
    VariationLine line;
    line.type = VariationLine::Type::Fund;
    line.part = part;
    // Any part other than Capital gets the current fund's code and label.
    line.code = part == BudgetPart::Capital ? QStringLiteral("fpv_capitale") : QStringLiteral("fpv_corrente");
    line.label = part == BudgetPart::Capital
                     ? QStringLiteral("Fondo pluriennale vincolato per spese in conto capitale")
                     : QStringLiteral("Fondo pluriennale vincolato per spese correnti");
    line.amount = amount;
    return line;
}

// The lines of one kind by classification group, in code order; `slot` -1
// sums every slot, taken out of the year (negative).
QList<VariationLine> classificationLines(const QList<ReimputedItem>& items, ResidueKind kind, int slot)
{
    // Keyed by group code, so the returned list follows the codes' string order.
    QMap<QString, VariationLine> lines;
    for (const ReimputedItem& item : items) {
        if (item.kind != kind || item.classification.part() == BudgetPart::None)
            continue;
        Amount amount;
        if (slot < 0) {
            // Amounts of 100, 50 and 0 give -150 for the residues' year.
            for (Amount a : item.amounts)
                amount = amount - a;
        } else {
            amount = item.amounts[slot];
        }
        // A zero item opens no group, so no empty line is labelled.
        if (amount.units() == 0)
            continue;
        const QString code = item.classification.groupCode();
        auto it = lines.find(code);
        if (it == lines.end()) {
            VariationLine line;
            line.part = item.classification.part();
            line.code = code;
            line.label = lineLabel(item.classification);
            it = lines.insert(code, line);
        }
        it->amount = it->amount + amount;
    }
    QList<VariationLine> list;
    // Groups whose items cancel to zero are dropped.
    for (const VariationLine& line : lines)
        if (line.amount.units() != 0)
            list.append(line);
    return list;
}

Amount sum(const QList<VariationLine>& lines)
{
    Amount total;
    for (const VariationLine& line : lines)
        total = total + line.amount;
    return total;
}

} // namespace

Amount VariationYear::revenueTotal() const
{
    return sum(revenue);
}

Amount VariationYear::expenditureTotal() const
{
    return sum(expenditure);
}

BudgetVariation BudgetVariation::compute(const ReassessmentYear& year, const QList<ReimputedItem>& items)
{
    BudgetVariation v;
    v.chain = FpvChain::compute(year, items);
    const BudgetPart parts[] = {BudgetPart::Current, BudgetPart::Capital};

    VariationYear first;
    first.year = year.residuesYear();
    first.revenue = classificationLines(items, ResidueKind::Revenue, -1);
    first.expenditure = classificationLines(items, ResidueKind::Expenditure, -1);
    // Fund lines follow the classification lines, current before capital.
    for (BudgetPart part : parts)
        first.expenditure.append(fundLine(part, v.chain.chain(part).initialFund));
    v.years.append(first);

    for (ReassessmentYear::Slot slot :
         {ReassessmentYear::Slot::FirstYear, ReassessmentYear::Slot::SecondYear, ReassessmentYear::Slot::ThirdYear}) {
        VariationYear y;
        y.year = year.yearOf(slot);
        for (BudgetPart part : parts)
            y.revenue.append(fundLine(part, v.chain.chain(part).years[int(slot)].fundAtStart));
        y.revenue.append(classificationLines(items, ResidueKind::Revenue, int(slot)));
        y.expenditure = classificationLines(items, ResidueKind::Expenditure, int(slot));
        for (BudgetPart part : parts)
            y.expenditure.append(fundLine(part, v.chain.chain(part).years[int(slot)].fundAtEnd));
        v.years.append(y);
    }
    return v;
}

} // namespace ostrel
