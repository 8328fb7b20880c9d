/*
 * Runs six consistency checks on the residues and on the attachment figures, and turns their
 * results into JSON or report data sets. Each Check carries a code, typed columns, rows, a count
 * of findings and a total. The first three checks query the residue tables and the last three
 * compare figures of 5/1 and 5/2; reconciliation also reads the rows found by outsideGroups.
 * Amounts are summed as integer cents and turned back into euros only at the end, so totals do not
 * drift. run fixes the order of the checks, toJson keeps it, and bind adds one data set per check
 * plus a summary row and matching variables.
 */
#include "Checks.h"

#include "Attachments.h"
#include "ReportRules.h"

#include "core/app/ResidueKind.h"
#include "core/app/StoreSchema.h"
#include "core/platform/LocalStore.h"
#include "core/workspace/Reassessment.h"
#include "reportengine/Report.h"

#include <cmath>

namespace ostrel::Checks {

namespace {

using Column = ReportDataSet::Column;

qint64 cents(double amount)
{
    // Rounds to the nearest cent: 0.1 + 0.2 is 30.000000000000004 cents and gives 30.
    return std::llround(amount * 100.0);
}

QString zeroIfNull(const QString& column)
{
    return QStringLiteral("COALESCE(%1, 0)").arg(column);
}

QString sumOf(const QStringList& columns)
{
    QStringList terms;
    for (const QString& column : columns)
        terms.append(zeroIfNull(column));
    // Example: {A, B} gives "(COALESCE(A, 0) + COALESCE(B, 0))"; the parentheses keep the sum
    // whole inside comparisons.
    return u'(' + terms.join(QStringLiteral(" + ")) + u')';
}

// Not zero to the cent, as a registration rounds the remainder.
QString nonZero(const QString& amount)
{
    // 0.005 or more rounds to at least one cent, while 0.004 counts as zero.
    return QStringLiteral("ABS(%1) >= 0.005").arg(amount);
}

const QStringList& reimputed()
{
    static const QStringList columns = {"ResAnno1", "ResAnno2", "ResAnno3", "ResOltre"};
    return columns;
}

QStringList eliminated(ResidueKind kind)
{
    // Revenues are eliminated in one column and expenditures in four, which sumOf adds together.
    if (kind.isRevenue())
        return {QStringLiteral("ResEliminato")};
    return {QStringLiteral("AvLibero"), QStringLiteral("AvAccantonato"), QStringLiteral("AvVincolato"),
            QStringLiteral("AvDestinato")};
}


// Returns -1 when the name is missing; the callers here pass names their own checks declare.
qsizetype columnOf(const Check& check, const QString& name)
{
    for (qsizetype c = 0; c < check.columns.size(); ++c)
        if (check.columns[c].name == name)
            return c;
    return -1;
}

// The rows of a statement that selects the check's columns after "table",
// in order; `amount` names the column the total adds up.
void addResidues(LocalStore& store, ResidueKind kind, const QString& sql, Check& check,
                 const QString& amount)
{
    // check.total is carried in, so calling this once per kind sums both tables.
    const qsizetype at = columnOf(check, amount);
    qint64 total = cents(check.total);
    StoreRows q = store.exec(sql);
    while (q.next()) {
        // Column 0 is the table name taken from the kind, and query column c - 1 fills check
        // column c, so the SELECT must list columns[1..] in that order.
        QVariantList row{kind.table()};
        for (qsizetype c = 1; c < check.columns.size(); ++c)
            row.append(q.value(int(c - 1)));
        total += cents(row[at].toDouble());
        check.rows.append(row);
    }
    // count is the number of rows so far, with both kinds together.
    check.count = int(check.rows.size());
    check.total = double(total) / 100.0;
}

// Id breaks ties, so the order is the same on every run.
const QString kResidueOrder = QStringLiteral(" ORDER BY Anno, Numero, Sub, Id");

Check pendingResidues(LocalStore& store)
{
    Check check = residueCheck(QStringLiteral("da_riaccertare"),
                               {{"ImportoBak", ReportKind::Amount}, {"Importo", ReportKind::Amount}});
    // Each kind gets its own query, and its rows are appended after the previous kind's.
    for (const ResidueKind kind : ResidueKind::both())
        addResidues(store, kind,
                    QStringLiteral("SELECT Id, Anno, Numero, Sub, Descrizione, ImportoBak, Importo FROM %1 "
                                   "WHERE %2")
                            .arg(kind.table(), Reassessment::pendingCondition(kind, StoreSchema::reassessment(store)))
                        + kResidueOrder,
                    check, QStringLiteral("Importo"));
    return check;
}

Check missingCauses(LocalStore& store)
{
    Check check = residueCheck(QStringLiteral("senza_causale"),
                               {{"CausaleMancante", ReportKind::Text}, {"Importo", ReportKind::Amount}});
    for (const ResidueKind kind : ResidueKind::both()) {
        struct Destination {
            QStringList amounts;
            QString cause;
            QString missing;
        };
        // Three destinations per kind. A residue with a non-zero amount in a destination and an
        // empty or null cause is listed once for each such destination.
        const Destination destinations[] = {
            {eliminated(kind), "Causale1", "Causale eliminazione"},
            {reimputed(), "Causale2", "Causale reimputazione"},
            {{"ResMantenuto"}, "Causale3", "Causale conservazione"},
        };
        QStringList selects;
        int k = 0;
        for (const Destination& d : destinations) {
            const QString amount = sumOf(d.amounts);
            // The chained arg calls fill %1 and %2, then %3 with k, then %4 to %6. k numbers the
            // destinations, so sorting on k last keeps elimination, reimputation and conservation
            // in that order for the same residue.
            selects.append(QStringLiteral("SELECT Id, Anno, Numero, Sub, Descrizione, '%1' AS CausaleMancante, "
                                          "%2 AS Importo, %3 AS k FROM %4 WHERE %5 AND TRIM(%6) = ''")
                               .arg(d.missing, amount)
                               .arg(k++)
                               .arg(kind.table(), nonZero(amount),
                                    QStringLiteral("COALESCE(%1, '')").arg(d.cause)));
        }
        // ORDER BY after UNION ALL sorts the combined rows as a whole.
        addResidues(store, kind, selects.join(QStringLiteral(" UNION ALL ")) + kResidueOrder + ", k",
                    check, QStringLiteral("Importo"));
    }
    return check;
}

Check outsideGroups(LocalStore& store)
{
    Check check = residueCheck(QStringLiteral("fuori_gruppi"),
                               {{"UEB", ReportKind::Text}, {"Gara", ReportKind::Flag},
                                {"Reimputato", ReportKind::Amount}, {"Voce52", ReportKind::Text}});
    for (const ResidueKind kind : ResidueKind::both()) {
        // Only residues with a non-zero reimputed total are examined.
        const QString amount = sumOf(reimputed());
        // Where 5/2 counts it: revenues in (d), expenditures in (e), or in (f) with Gara.
        const QString gara = kind.isRevenue() ? QStringLiteral("NULL") : QStringLiteral("Gara");
        const QString voce = kind.isRevenue() ? QStringLiteral("'(d)'")
                                              : QStringLiteral("CASE WHEN Gara = 1 THEN '(f)' ELSE '(e)' END");
        // An empty UEB gives no group and a null condition.
        addResidues(store, kind,
                    QStringLiteral("SELECT Id, Anno, Numero, Sub, Descrizione, UEB, %1, %2, %3 FROM %4 "
                                   "WHERE %5 AND NOT COALESCE(%6, FALSE)")
                            .arg(gara, amount, voce, kind.table(), nonZero(amount),
                                 Attachments::groupCondition(kind))
                        + kResidueOrder,
                    check, QStringLiteral("Reimputato"));
    }
    return check;
}

// The total of the residues outside every group that 5/2 counts in a row.
qint64 outsideIn(const Check& outside, const QString& voce)
{
    // Sums in cents the Reimputato of the rows whose Voce52 equals voce, for example all "(f)"
    // rows, which are expenditures with Gara = 1.
    const qsizetype voceAt = columnOf(outside, QStringLiteral("Voce52"));
    const qsizetype amountAt = columnOf(outside, QStringLiteral("Reimputato"));
    qint64 total = 0;
    for (const QVariantList& row : outside.rows)
        if (row[voceAt].toString() == voce)
            total += cents(row[amountAt].toDouble());
    return total;
}

Check reconciliation(const AttachmentFigures& f, const Check& outside)
{
    Check check;
    check.code = QStringLiteral("riconciliazione");
    check.columns = {{"Voce52", ReportKind::Text},    {"Importo52", ReportKind::Amount},
                     {"Voce51", ReportKind::Text},    {"Importo51", ReportKind::Amount},
                     {"Differenza", ReportKind::Amount}, {"FuoriGruppi", ReportKind::Amount},
                     {"Esito", ReportKind::Text}};
    struct Pair {
        const char* voce52;
        const char* figure52;
        const char* voce51;
        const char* row51;
    };
    // Each row of 5/2 is compared with the PC plus CC values of one row of 5/1, for example
    // Punto_e against PC_1 + CC_1.
    const Pair pairs[] = {{"(d)", "Punto_d", "(2)", "2"},
                          {"(e)", "Punto_e", "(1)", "1"},
                          {"(f)", "Punto_f", "(a)", "a"},
                          {"(g)", "Punto_g", "(3)", "3"}};
    qint64 total = 0;
    for (const Pair& p : pairs) {
        const QString row51 = QLatin1String(p.row51);
        const qint64 in52 = cents(f.value(QLatin1String(p.figure52)));
        const qint64 in51 = cents(f.value("PC_" + row51)) + cents(f.value("CC_" + row51));
        // Example: Punto_e of 1000.00 is 100000 cents, and PC_1 600.00 plus CC_1 300.00 is 90000,
        // so the difference is 10000. If the outside residues in (e) total 100.00, the difference
        // is explained.
        const qint64 difference = in52 - in51;
        // (g) is the fund of 5/1: nothing outside the groups reaches it.
        const qint64 explained = row51 == u"3" ? 0 : outsideIn(outside, QLatin1String(p.voce52));
        QString verdict = QStringLiteral("uguali");
        if (difference != 0) {
            // Only unequal pairs count, and the total adds absolute differences so that opposite
            // signs do not cancel.
            ++check.count;
            total += std::abs(difference);
            verdict = difference == explained
                ? QStringLiteral("differenza spiegata dai residui fuori dai gruppi del 5/1")
                : QStringLiteral("differenza non spiegata");
        }
        check.rows.append({QLatin1String(p.voce52), double(in52) / 100.0, QLatin1String(p.voce51),
                           double(in51) / 100.0, double(difference) / 100.0, double(explained) / 100.0,
                           verdict});
    }
    check.total = double(total) / 100.0;
    return check;
}

Check fundByYear(const AttachmentFigures& f)
{
    Check check;
    check.code = QStringLiteral("fondo_per_anno");
    check.columns = {{"Colonna", ReportKind::Text},     {"Anno", ReportKind::Text},
                     {"FondoInizio", ReportKind::Amount}, {"Entrate", ReportKind::Amount},
                     {"Spese", ReportKind::Amount},       {"FondoFine", ReportKind::Amount},
                     {"Scostamento", ReportKind::Amount}, {"Esito", ReportKind::Text}};
    struct Year {
        const char* label;
        const char* start;
        const char* revenue;
        QList<const char*> expenditure;
        const char* end;
    };
    // Each period lists row suffixes of 5/1: the fund at the start, the revenue row, the
    // expenditure rows and the fund at the end. The PC_ or CC_ prefix is added below.
    const Year years[] = {{"2015", "3", "5", {"4", "b"}, "7"},
                          {"2016", "8", "10", {"9", "c"}, "12"},
                          {"2017", "13", "15", {"14", "d"}, "17"},
                          {"oltre il 2017", "17", "EE_Oltre", {"UU_Oltre", "e"}, "20"}};
    qint64 total = 0;
    for (const auto& [part, label] : {std::pair{"PC", "Parte corrente"}, std::pair{"CC", "Conto capitale"}}) {
        const QString prefix = QLatin1String(part) + u'_';
        auto in = [&](const char* row) { return cents(f.value(prefix + QLatin1String(row))); };
        for (const Year& y : years) {
            const qint64 start = in(y.start);
            const qint64 revenue = in(y.revenue);
            qint64 expenditure = 0;
            for (const char* row : y.expenditure)
                expenditure += in(row);
            QStringList verdict;
            qint64 gap = 0;
            // Example: start 100, revenue 50 and expenditure 200 give a deficit gap of 50; start
            // 0, revenue 80 and expenditure 30 give a surplus gap of 50.
            if (expenditure > start + revenue) {
                verdict.append(QStringLiteral("disavanzo tecnico"));
                gap = expenditure - start - revenue;
            }
            if (revenue > expenditure) {
                verdict.append(QStringLiteral("avanzo tecnico"));
                // When both verdicts apply, the deficit's gap is kept.
                gap = gap ? gap : revenue - expenditure;
            }
            if (!verdict.isEmpty()) {
                ++check.count;
                total += gap;
            }
            // A zero gap prints as empty rather than 0; the end fund is shown but not tested.
            check.rows.append({QLatin1String(label), QLatin1String(y.label), double(start) / 100.0,
                               double(revenue) / 100.0, double(expenditure) / 100.0,
                               double(in(y.end)) / 100.0, gap ? QVariant(double(gap) / 100.0) : QVariant(),
                               verdict.join(QStringLiteral(", "))});
        }
    }
    check.total = double(total) / 100.0;
    return check;
}

Check controlRows(const AttachmentFigures& f)
{
    Check check;
    check.code = QStringLiteral("righe_di_controllo");
    check.columns = {{"Riga", ReportKind::Text}, {"Valore", ReportKind::Amount}, {"Atteso", ReportKind::Text},
                     {"Esito", ReportKind::Text}};
    qint64 total = 0;
    // Every row is listed, but only a non-empty fault adds to the count and the total.
    auto add = [&](const QString& row, qint64 value, const QString& expected, const QString& fault) {
        if (!fault.isEmpty()) {
            ++check.count;
            total += value;
        }
        check.rows.append({row, double(value) / 100.0, expected,
                           fault.isEmpty() ? QStringLiteral("regolare") : fault});
    };
    for (const auto& [part, label] : {std::pair{"PC", "parte corrente"}, std::pair{"CC", "conto capitale"}}) {
        const qint64 r20 = cents(f.value(QLatin1String(part) + "_20"));
        QString fault;
        // Row 20 of each part must be zero; fundCut decides which of the two explanations the
        // fault gives.
        if (r20 != 0)
            fault = f.fundCut(QLatin1String(part))
                ? QStringLiteral("diverso da zero: le entrate reimputate superano le spese reimputate e "
                                 "il fondo (3) è azzerato")
                : QStringLiteral("diverso da zero: le quote per anno non sommano ai totali reimputati");
        add(QStringLiteral("5/1 (20) %1").arg(QLatin1String(label)), r20, QStringLiteral("zero"), fault);
    }
    const qint64 n = cents(f.value(QStringLiteral("Punto_n")));
    // The only fault here is Punto_n below zero; zero or more is regular.
    add(QStringLiteral("5/2 (n)"), n, QStringLiteral("non negativo"),
        n < 0 ? QStringLiteral("negativo: disavanzo da ripianare nel bilancio di previsione 2015")
              : QString());
    check.total = double(total) / 100.0;
    return check;
}

} // namespace

Check residueCheck(const QString& code, const QList<Column>& extra)
{
    Check check;
    check.code = code;
    // The leading table column is what dataSet groups the residue checks by.
    check.columns = {{"table", ReportKind::Text}, {"Id", ReportKind::Integer}, {"Anno", ReportKind::Integer},
                     {"Numero", ReportKind::Text}, {"Sub", ReportKind::Integer},
                     {"Descrizione", ReportKind::Text}};
    check.columns += extra;
    return check;
}

QList<Check> run(LocalStore& store)
{
    // A local Attachments reads the figures once for all three figure checks.
    Attachments attachments(&store);
    const AttachmentFigures figures = attachments.figures();
    QList<Check> checks{pendingResidues(store), missingCauses(store), outsideGroups(store)};
    // checks[2] is outsideGroups, so reordering the list above changes what reconciliation
    // receives.
    checks << reconciliation(figures, checks[2]) << fundByYear(figures) << controlRows(figures);
    return checks;
}

QByteArray toJson(const QList<Check>& checks)
{
    // Written by hand: QJsonObject sorts its keys, and the order is the list's.
    QByteArray out = "{\"checks\": [";
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const Check& c = checks[i];
        // Each check starts on a new line, and only the later ones are preceded by a comma.
        out += (i ? ",\n  " : "\n  ") + QByteArray("{\"code\": ") + jsonText(c.code)
               + ", \"count\": " + QByteArray::number(c.count) + ", \"total\": " + jsonText(c.total)
               + ", \"rows\": [";
        for (qsizetype r = 0; r < c.rows.size(); ++r) {
            out += r ? ",\n    {" : "\n    {";
            for (qsizetype k = 0; k < c.columns.size(); ++k)
                out += (k ? ", " : "") + jsonText(c.columns[k].name) + ": "
                       + jsonText(reportJsonValue(c.rows[r].value(k), c.columns[k].kind));
            out += '}';
        }
        // An empty rows list closes on the same line as its opening bracket.
        out += c.rows.isEmpty() ? "]}" : "\n  ]}";
    }
    out += checks.isEmpty() ? "]}\n" : "\n]}\n";
    return out;
}

ReportDataSet dataSet(const Check& check)
{
    ReportDataSet rows(check.code, check.columns, check.rows);
    // Residue checks are grouped by table and shown under the kind's label; any table other than
    // the revenue table gets the expenditure label.
    if (check.columns.first().name == u"table") {
        rows.setGroupBy({QStringLiteral("table")}, [](const QVariantList& v) {
            const QString table = v.value(0).toString();
            return table == ResidueKind::Revenue.table() ? ResidueKind::Revenue.label()
                                                         : ResidueKind::Expenditure.label();
        });
    } else if (check.columns.first().name == u"Colonna") {
        // fundByYear rows are grouped by part, and the other checks stay ungrouped.
        rows.setGroupBy({QStringLiteral("Colonna")});
    }
    return rows;
}

void bind(Report& report, const QList<Check>& checks, const QString& templateName,
          const QHash<QString, QString>& extra)
{
    report.loadFromFile(ReportRules::templatePath(templateName));
    report.clearDataSets();
    QList<Column> summaryColumns;
    QVariantList summary;
    // Variables start from extra; a check key with the same name replaces the extra value.
    QHash<QString, QString> variables = extra;
    for (const Check& c : checks) {
        report.addDataSet(dataSet(c));
        // Three summary columns per check, such as "senza_causale_count", "senza_causale_total"
        // and "senza_causale_rilievi", appended in the same order as the values in summary.
        summaryColumns << Column{c.code + "_count", ReportKind::Integer}
                       << Column{c.code + "_total", ReportKind::Amount}
                       << Column{c.code + "_rilievi", ReportKind::Flag};
        summary << c.count << c.total << (c.count > 0);
        // The same as variables: a template that uses them leaves each
        // check's rows at its top level, where they are laid out a few at a
        // time instead of all at once.
        variables.insert(c.code + "_count", reportCount(c.count));
        variables.insert(c.code + "_total", formatReportAmount(c.total));
        variables.insert(c.code + "_rilievi", c.count > 0 ? QStringLiteral("Sì") : QString());
    }
    // One summary row holds the figures of all checks.
    report.addDataSet(ReportDataSet(QStringLiteral("Verifiche"), summaryColumns, {summary}));
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        report.declareVariable(it.key());
    // Looks the name up exactly; an unknown name leaves value untouched.
    report.getValue = [variables](const QString& name, QVariant& value) {
        if (const auto it = variables.constFind(name); it != variables.cend())
            value = *it;
    };
}

} // namespace ostrel::Checks
