/*
 * read pulls every residue with a non-zero re-imputed slot from both residue tables, items keeps
 * those whose classification parses, and chain and variation pass that list to FpvChain and
 * BudgetVariation. The rest turns those results into report data. fpvFigures flattens each part's
 * chain into numbered PC_/CC_ figures, which fpvDataSet lays out as one wide row. fpvYearsDataSet
 * gives one row per part and year, and variationDataSet and variationJson render the variation.
 * bindFpv and bindVariation first clear the report's data sets, then add their own, then bind the
 * template with the header variables plus the amounts that fall outside both parts.
 */
#include "YearFund.h"

#include "YearDocuments.h"

#include "core/platform/LocalStore.h"
#include "core/workspace/Reassessment.h"
#include "reportengine/Report.h"

namespace ostrel::YearFund {

namespace {

using Column = ReportDataSet::Column;

// Index 0..3 is Reimputed::amounts' slot order (N+1, N+2, N+3, later). read selects these columns
// at positions 6..9 in the same order.
const char* const kSlotColumns[] = {"ResAnno1", "ResAnno2", "ResAnno3", "ResOltre"};

// Amounts as the report data sets carry them: the cent's double.
double euro(Amount a)
{
    // The value goes through jsonAmount's text, so the double matches the decimal string the JSON
    // prints. Text that does not parse gives 0.
    return QByteArray(jsonAmount(a)).toDouble();
}

// "capitale" is used only for BudgetPart::Capital; any other part prints as "corrente".
QByteArray lineJson(const VariationLine& line)
{
    return "{\"codice\": " + jsonText(line.code) + ", \"voce\": " + jsonText(line.label) + ", \"parte\": \""
           + (line.part == BudgetPart::Capital ? "capitale" : "corrente") + "\", \"importo\": "
           + jsonAmount(line.amount) + '}';
}

// An empty list gives "[]". Otherwise each line goes on its own indented line, and the closing
// bracket goes on a line of its own.
QByteArray linesJson(const QList<VariationLine>& lines)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < lines.size(); ++i)
        out += (i ? ",\n      " : "\n      ") + lineJson(lines[i]);
    out += lines.isEmpty() ? "]" : "\n    ]";
    return out;
}

// The variables of every fund document, and the quotas left out of both parts.
QHash<QString, QString> fundVariables(LocalStore& store, YearDocuments::Document document, const FpvChain& chain,
                                      const ReassessmentYear& year)
{
    QHash<QString, QString> v = YearDocuments::headerVariables(&store, document, year);
    // The flag is "Sì" when either outside amount is non-zero and an empty string otherwise, so
    // the template can test whether it is empty.
    const bool outside = chain.outsideExpenditure.units() != 0 || chain.outsideRevenue.units() != 0;
    v.insert(QStringLiteral("fuori_parti"), outside ? QStringLiteral("Sì") : QString());
    v.insert(QStringLiteral("fuori_spese"), formatReportAmount(euro(chain.outsideExpenditure)));
    v.insert(QStringLiteral("fuori_entrate"), formatReportAmount(euro(chain.outsideRevenue)));
    return v;
}

} // namespace

QString printedCode(const VariationLine& line)
{
    return line.type == VariationLine::Type::Fund ? QStringLiteral("FPV") : line.code;
}

// The sum starts from a default Amount and adds the four slots.
Amount Reimputed::total() const
{
    Amount sum;
    for (Amount a : amounts)
        sum = sum + a;
    return sum;
}

QList<Reimputed> read(LocalStore& store)
{
    QList<Reimputed> list;
    for (const ResidueKind kind : ResidueKind::both()) {
        // This builds "COALESCE(ResAnno1, 0) <> 0 OR ...", which keeps a row when any slot is
        // non-zero; a NULL slot counts as zero.
        QStringList any;
        for (const char* column : kSlotColumns)
            any.append(QStringLiteral("COALESCE(%1, 0) <> 0").arg(QLatin1String(column)));
        StoreRows q = store.exec(QStringLiteral("SELECT Id, Anno, Numero, Sub, Descrizione, Classificazione, "
                                                "ResAnno1, ResAnno2, ResAnno3, ResOltre FROM %1 WHERE %2 "
                                                "ORDER BY Anno, %3, Sub, Id")
                                     .arg(kind.table(), any.join(QStringLiteral(" OR ")),
                                          Reassessment::numberOrder()));
        while (q.next()) {
            Reimputed r;
            r.kind = kind;
            r.id = q.value(0).toInt();
            r.anno = q.value(1).toInt();
            r.numero = q.value(2).toString();
            r.sub = q.value(3).toInt();
            r.descrizione = q.value(4).toString();
            r.classificazione = q.value(5).toString();
            // When the digits do not parse, the optional is left empty. The residue stays in this
            // list, and only items() drops it.
            r.classification = Classification::parse(kind, r.classificazione);
            // q.value(6 + slot) reads ResAnno1..ResOltre, which are the SELECT's last four
            // columns.
            for (int slot = 0; slot < 4; ++slot)
                r.amounts[slot] = Amount::fromVariant(q.value(6 + slot));
            list.append(r);
        }
    }
    return list;
}

QList<ReimputedItem> items(const QList<Reimputed>& residues)
{
    QList<ReimputedItem> list;
    // The reserve covers every residue, although the ones without a classification are skipped.
    list.reserve(residues.size());
    for (const Reimputed& r : residues)
        if (r.classification)
            list.append({r.kind, *r.classification, r.amounts});
    return list;
}

// Both chain and variation read the store again on each call.
FpvChain chain(LocalStore& store, const ReassessmentYear& year)
{
    return FpvChain::compute(year, items(read(store)));
}

BudgetVariation variation(LocalStore& store, const ReassessmentYear& year)
{
    return BudgetVariation::compute(year, items(read(store)));
}

QList<std::pair<QString, Amount>> fpvFigures(const FpvChain& chain)
{
    QList<std::pair<QString, Amount>> rows;
    // The current part comes first and then the capital part; the prefix is chosen by comparing
    // addresses.
    for (const FpvPartChain* c : {&chain.current, &chain.capital}) {
        const QString prefix = c == &chain.capital ? QStringLiteral("CC_") : QStringLiteral("PC_");
        const auto put = [&](int row, Amount value) { rows.append({prefix + QString::number(row), value}); };
        const std::array<FpvYear, 4>& y = c->years;
        put(1, c->totalExpenditure());
        put(2, c->totalRevenue());
        put(3, c->initialFund);
        // Tracing row numbers: slot 0 fills 4..8, slot 1 fills 9..13, and slot 2 fills 14..17 with
        // no fifth row. The later years then take the fixed rows 18..20. Each part has 20 figures.
        int row = 4;
        for (int slot = 0; slot < 3; ++slot) {
            put(row, y[slot].expenditure);
            put(row + 1, y[slot].revenue);
            put(row + 2, y[slot].expenditure - y[slot].revenue);
            put(row + 3, y[slot].fundAtEnd);
            // The fund at the end of a year is the one entered in the next.
            if (slot < 2)
                put(row + 4, y[slot].fundAtEnd);
            row += 5;
        }
        // y[3] is the later-years slot. Its own fund is not printed; the chain's remainder fills
        // row 20.
        put(18, y[3].expenditure);
        put(19, y[3].revenue);
        put(20, c->remainder);
    }
    return rows;
}

// If both amounts are positive, the result is "disavanzo tecnico, avanzo tecnico". If neither is,
// the result is empty.
QString fpvVerdict(const FpvYear& year)
{
    QStringList verdict;
    if (year.deficit.units() > 0)
        verdict.append(QStringLiteral("disavanzo tecnico"));
    if (year.surplus.units() > 0)
        verdict.append(QStringLiteral("avanzo tecnico"));
    return verdict.join(QStringLiteral(", "));
}

ReportDataSet fpvDataSet(const FpvChain& chain)
{
    QList<Column> columns;
    QVariantList row;
    // There is one Amount column per figure, so the row has 40 columns: PC_1..PC_20, then
    // CC_1..CC_20.
    for (const auto& [name, value] : fpvFigures(chain)) {
        columns.append({name, ReportKind::Amount, true});
        row.append(euro(value));
    }
    // Current part first, then capital, each in row order: the template
    // names them, the order is only the JSON's.
    ReportDataSet data(QStringLiteral("Fpv"), columns, {row});
    data.setZeroIfEmpty(true);
    return data;
}

ReportDataSet fpvYearsDataSet(const FpvChain& chain, const ReassessmentYear& year)
{
    const QList<Column> columns = {{"Parte", ReportKind::Text},         {"Anno", ReportKind::Text},
                                   {"FondoInizio", ReportKind::Amount, true}, {"Spese", ReportKind::Amount, true},
                                   {"Entrate", ReportKind::Amount, true},    {"FondoFine", ReportKind::Amount, true},
                                   {"Scostamento", ReportKind::Amount},      {"Esito", ReportKind::Text}};
    QList<QVariantList> rows;
    for (const FpvPartChain* c : {&chain.current, &chain.capital}) {
        const QString part = c->part == BudgetPart::Capital ? QStringLiteral("Conto capitale")
                                                            : QStringLiteral("Parte corrente");
        for (const FpvYear& y : c->years) {
            // The gap is the deficit when it is positive and the surplus otherwise. A zero gap
            // gives a null cell instead of 0.
            const Amount gap = y.deficit.units() > 0 ? y.deficit : y.surplus;
            rows.append({part, year.caption(y.slot), euro(y.fundAtStart), euro(y.expenditure), euro(y.revenue),
                         euro(y.fundAtEnd), gap.units() != 0 ? QVariant(euro(gap)) : QVariant(), fpvVerdict(y)});
        }
    }
    ReportDataSet data(QStringLiteral("FpvAnni"), columns, rows);
    // Rows are grouped by Parte, so each part's four year rows fall under one group.
    data.setGroupBy({QStringLiteral("Parte")});
    return data;
}

QByteArray variationJson(const BudgetVariation& variation)
{
    // The years follow the variation's own order. With no years the output closes as "]}\n".
    QByteArray out = "{\"esercizio\": " + QByteArray::number(variation.chain.residuesYear) + ", \"anni\": [";
    for (qsizetype i = 0; i < variation.years.size(); ++i) {
        const VariationYear& y = variation.years[i];
        out += (i ? ",\n  " : "\n  ") + QByteArray("{\"anno\": ") + QByteArray::number(y.year)
               + ",\n    \"entrate\": " + linesJson(y.revenue)
               + ",\n    \"totale_entrate\": " + jsonAmount(y.revenueTotal())
               + ",\n    \"spese\": " + linesJson(y.expenditure)
               + ",\n    \"totale_spese\": " + jsonAmount(y.expenditureTotal())
               + ",\n    \"differenza\": " + jsonAmount(y.imbalance()) + '}';
    }
    out += variation.years.isEmpty() ? "]}\n" : "\n]}\n";
    return out;
}

ReportDataSet variationDataSet(const BudgetVariation& variation)
{
    const QList<Column> columns = {{"Anno", ReportKind::Integer},   {"Codice", ReportKind::Text},
                                   {"Voce", ReportKind::Text},      {"Importo", ReportKind::Amount},
                                   {"Sezione", ReportKind::Flag},   {"Totale", ReportKind::Flag},
                                   {"Esito", ReportKind::Text}};
    QList<QVariantList> rows;
    // Each year adds these rows in order: the "Entrate" heading, the revenue lines, the revenue
    // total, the "Spese" heading, the spending lines, the spending total, and the difference with
    // its Esito. Sezione is true only on headings, and Totale only on the three total rows.
    for (const VariationYear& y : variation.years) {
        const auto heading = [&](const QString& text) {
            rows.append({y.year, QVariant(), text, QVariant(), true, false, QVariant()});
        };
        const auto lines = [&](const QList<VariationLine>& list) {
            for (const VariationLine& l : list)
                rows.append({y.year, printedCode(l), l.label, euro(l.amount), false, false, QVariant()});
        };
        const auto total = [&](const QString& text, Amount amount, const QString& verdict = QString()) {
            rows.append({y.year, QVariant(), text, euro(amount), false, true,
                         verdict.isEmpty() ? QVariant() : QVariant(verdict)});
        };
        heading(QStringLiteral("Entrate"));
        lines(y.revenue);
        total(QStringLiteral("Totale entrate"), y.revenueTotal());
        heading(QStringLiteral("Spese"));
        lines(y.expenditure);
        total(QStringLiteral("Totale spese"), y.expenditureTotal());
        total(QStringLiteral("Differenza tra entrate e spese"), y.imbalance(),
              y.balanced() ? QStringLiteral("in pareggio")
                           : QStringLiteral("non in pareggio: le entrate reimputate superano le spese reimputate"));
    }
    ReportDataSet data(QStringLiteral("Variazione"), columns, rows);
    // The group heading comes from the first column. For example, a row of year 2025 falls under
    // "Esercizio 2025".
    data.setGroupBy({QStringLiteral("Anno")},
                    [](const QVariantList& v) { return QStringLiteral("Esercizio ") + v.value(0).toString(); });
    return data;
}

void bindFpv(Report& report, LocalStore& store, const FpvChain& chain, const ReassessmentYear& year)
{
    // Clearing first keeps data sets from an earlier binding off this report.
    report.clearDataSets();
    report.addDataSet(fpvDataSet(chain));
    report.addDataSet(fpvYearsDataSet(chain, year));
    YearDocuments::bindTemplate(report, YearDocuments::Document::Fpv,
                                fundVariables(store, YearDocuments::Document::Fpv, chain, year));
}

void bindVariation(Report& report, LocalStore& store, const BudgetVariation& variation,
                   const ReassessmentYear& year)
{
    report.clearDataSets();
    report.addDataSet(variationDataSet(variation));
    // The outside-parts amounts come from the chain that the variation carries.
    YearDocuments::bindTemplate(report, YearDocuments::Document::Variation,
                                fundVariables(store, YearDocuments::Document::Variation, variation.chain, year));
}

} // namespace ostrel::YearFund
