/*
 * Builds the multi-year bound fund chain from re-imputed quotas, separately for the current part
 * and the capital account, and writes it as JSON. `FpvChain::compute` runs `chainOf` once per
 * part; each pass keeps only the items whose classification falls in that part. Items of no part
 * are summed into the outside totals. Within a part, each year's spending and revenue are summed
 * by slot, the initial fund is spending's excess over revenue, and the fund is carried from year
 * to year. `jsonAmount` renders the four-decimal amounts as cents.
 */
#include "FpvChain.h"

namespace ostrel {

namespace {

// Clamps values below zero to zero; used for the initial fund, the deficit and the surplus.
Amount positive(Amount a)
{
    return a.units() > 0 ? a : Amount();
}

FpvPartChain chainOf(const ReassessmentYear& year, BudgetPart part, const QList<ReimputedItem>& items)
{
    FpvPartChain chain;
    chain.part = part;
    // Each slot is labelled even when no item falls in the part, so an empty part still shows its
    // years with zero amounts.
    for (ReassessmentYear::Slot slot : ReassessmentYear::kSlots) {
        FpvYear& y = chain.years[int(slot)];
        y.slot = slot;
        y.label = slot == ReassessmentYear::Slot::Later ? QStringLiteral("oltre")
                                                        : QString::number(year.yearOf(slot));
    }
    for (const ReimputedItem& item : items) {
        if (item.classification.part() != part)
            continue;
        for (ReassessmentYear::Slot slot : ReassessmentYear::kSlots) {
            FpvYear& y = chain.years[int(slot)];
            if (item.kind.isRevenue())
                y.revenue = y.revenue + item.amounts[int(slot)];
            else
                y.expenditure = y.expenditure + item.amounts[int(slot)];
        }
    }
    chain.initialFund = positive(chain.totalExpenditure() - chain.totalRevenue());
    Amount fund = chain.initialFund;
    for (FpvYear& y : chain.years) {
        y.fundAtStart = fund;
        // For example, spending of 100 in N+1 and 30 in N+2 with revenue of 40 in N+1 gives an
        // initial fund of 90. N+1 then ends at 90 - (100 - 40) = 30, N+2 at 30 - 30 = 0, and the
        // remainder is 0.
        y.fundAtEnd = fund - (y.expenditure - y.revenue);
        // A deficit appears only where the year's spending exceeds the fund entered plus its
        // revenue. The surplus compares spending and revenue alone, without the fund.
        y.deficit = positive(y.expenditure - y.fundAtStart - y.revenue);
        y.surplus = positive(y.revenue - y.expenditure);
        fund = y.fundAtEnd;
    }
    chain.remainder = fund;
    return chain;
}

QByteArray partJson(const FpvPartChain& c)
{
    // fundAtStart, deficit and surplus are computed but not written; each year carries only
    // spending, revenue and the end fund.
    QByteArray out = "{\"fondo_iniziale\": " + jsonAmount(c.initialFund) + ", \"anni\": [";
    bool first = true;
    for (const FpvYear& y : c.years) {
        if (!first)
            out += ", ";
        first = false;
        out += "{\"anno\": \"" + y.label.toUtf8() + "\", \"spese_reimputate\": " + jsonAmount(y.expenditure)
               + ", \"entrate_reimputate\": " + jsonAmount(y.revenue)
               + ", \"fondo_fine\": " + jsonAmount(y.fundAtEnd) + '}';
    }
    out += "], \"residuo_finale\": " + jsonAmount(c.remainder) + '}';
    return out;
}

} // namespace

Amount FpvPartChain::totalExpenditure() const
{
    Amount sum;
    for (const FpvYear& y : years)
        sum = sum + y.expenditure;
    return sum;
}

Amount FpvPartChain::totalRevenue() const
{
    Amount sum;
    for (const FpvYear& y : years)
        sum = sum + y.revenue;
    return sum;
}

FpvChain FpvChain::compute(const ReassessmentYear& year, const QList<ReimputedItem>& items)
{
    FpvChain f;
    f.residuesYear = year.residuesYear();
    f.current = chainOf(year, BudgetPart::Current, items);
    f.capital = chainOf(year, BudgetPart::Capital, items);
    for (const ReimputedItem& item : items) {
        if (item.classification.part() != BudgetPart::None)
            continue;
        // Every slot of such an item counts, the later years included.
        for (Amount a : item.amounts) {
            if (item.kind.isRevenue())
                f.outsideRevenue = f.outsideRevenue + a;
            else
                f.outsideExpenditure = f.outsideExpenditure + a;
        }
    }
    return f;
}

QByteArray FpvChain::toJson() const
{
    // The outside totals are not written, and the text ends with a newline.
    return "{\"esercizio\": " + QByteArray::number(residuesYear) + ", \"parte_corrente\": " + partJson(current)
           + ", \"conto_capitale\": " + partJson(capital) + "}\n";
}

QByteArray jsonAmount(Amount amount)
{
    // Four decimals held; rounded half away from zero to the cent.
    const qint64 units = amount.units();
    const bool negative = units < 0;
    // The magnitude is negated in unsigned arithmetic, so even the most negative qint64 does not
    // overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    // Adding 50 before dividing by 100 rounds the units to cents. 12345 units give 123 cents,
    // 12350 give 124, and -12350 gives -1.24.
    const quint64 cents = (magnitude + 50) / 100;
    QByteArray text = QByteArray::number(cents / 100) + '.' + QByteArray::number(cents % 100).rightJustified(2, '0');
    // A value that rounds to zero cents, such as -49 units, is written '0.00', never '-0.00'.
    return negative && cents != 0 ? '-' + text : text;
}

} // namespace ostrel
