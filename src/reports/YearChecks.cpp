/*
 * Runs the year's consistency checks on the local store and binds them to the checks report. Each
 * check fills a Check with its code, columns, rows, count and total. Totals are summed in integer
 * cents and turned back into euros at the end, so float errors do not build up. The residue checks
 * query both residue tables with SQL built from shared fragments and a shared order. The other
 * checks draw on YearFund's reimputations and fund chain and on the sectors' standings.
 */
#include "YearChecks.h"

#include "YearDocuments.h"
#include "YearFund.h"

#include "core/app/ResidueKind.h"
#include "core/platform/LocalStore.h"
#include "core/sectors/Sectors.h"
#include "core/workspace/Reassessment.h"
#include "reportengine/Report.h"

#include <cmath>
#include <cstdlib>

namespace ostrel::YearChecks {

namespace {

using Check = Checks::Check;
using Checks::residueCheck;
using Column = ReportDataSet::Column;

// llround takes halves away from zero, the same rounding XlsxListing::cents uses.
qint64 cents(double amount)
{
    return std::llround(amount * 100.0);
}

qint64 cents(Amount amount)
{
    return cents(amount.toDouble());
}

// Half a cent, as a registration rounds an amount.
QString nonZero(const QString& column)
{
    // A NULL counts as 0, and an amount below half a cent in size counts as zero.
    return QStringLiteral("ABS(COALESCE(%1, 0)) >= 0.005").arg(column);
}

QString blank(const QString& column)
{
    // NULL and whitespace-only text both count as blank.
    return QStringLiteral("TRIM(COALESCE(%1, '')) = ''").arg(column);
}

// The parts of a residue's outcome in a store of year N.
const QStringList kParts = {"ResEliminato", "ResAnno1", "ResAnno2", "ResAnno3", "ResOltre", "ResMantenuto"};

// Id comes last, so residues with the same year, number and sub keep a fixed order.
const QString kResidueOrder = QStringLiteral(" ORDER BY Anno, %1, Sub, Id").arg(Reassessment::numberOrder());

// The rows of a statement that selects the check's columns after "table",
// in order; the total adds up its last amount column.
void addResidues(LocalStore& store, ResidueKind kind, const QString& sql, const QVariantList& values, Check& check)
{
    // Column 0 of each row holds the table name, so query column c - 1 fills check column c. The
    // check must have at least one Amount column; the last one is the one summed.
    qsizetype at = -1;
    for (qsizetype c = 0; c < check.columns.size(); ++c)
        if (check.columns[c].kind == ReportKind::Amount)
            at = c;
    // Starts from the check's current total, so the calls for each residue kind add up into one
    // total.
    qint64 total = cents(check.total);
    StoreRows q = store.exec(sql, values);
    while (q.next()) {
        QVariantList row{kind.table()};
        for (qsizetype c = 1; c < check.columns.size(); ++c)
            row.append(q.value(int(c - 1)));
        total += cents(row[at].toDouble());
        check.rows.append(row);
    }
    // The count covers every row added so far, across both kinds.
    check.count = int(check.rows.size());
    check.total = double(total) / 100.0;
}

// A residue is still pending unless its remainder reads zero and some part holds an amount. For
// example, Importo 0.003 with ResAnno1 100 counts as done, while Importo 0 with every part zero
// stays pending.
Check pending(LocalStore& store)
{
    Check check = residueCheck(QStringLiteral("da_riaccertare"),
                               {{"ImportoBak", ReportKind::Amount}, {"Importo", ReportKind::Amount}});
    QStringList assigned;
    for (const QString& part : kParts)
        assigned.append(QStringLiteral("COALESCE(%1, 0) <> 0").arg(part));
    // The main window's rule: the remainder reads zero and a part holds an amount.
    const QString condition = QStringLiteral("NOT (ABS(COALESCE(Importo, 0)) < 0.005 AND (%1))")
                                  .arg(assigned.join(QStringLiteral(" OR ")));
    for (const ResidueKind kind : ResidueKind::both())
        addResidues(store, kind,
                    QStringLiteral("SELECT Id, Anno, Numero, Sub, Descrizione, ImportoBak, Importo FROM %1 WHERE %2")
                            .arg(kind.table(), condition)
                        + kResidueOrder,
                    {}, check);
    return check;
}

Check eliminations(LocalStore& store)
{
    Check check = residueCheck(QStringLiteral("eliminazioni_senza_motivazione"),
                               {{"Mancante", ReportKind::Text}, {"Eliminato", ReportKind::Amount}});
    // Lists only residues whose eliminated amount is at least half a cent and whose cause or
    // motivation is blank; Mancante names which of the two is missing.
    for (const ResidueKind kind : ResidueKind::both())
        addResidues(store, kind,
                    QStringLiteral("SELECT Id, Anno, Numero, Sub, Descrizione, CASE WHEN %1 AND %2 THEN 'causa e "
                                   "motivazione' WHEN %1 THEN 'causa' ELSE 'motivazione' END, ResEliminato FROM %3 "
                                   "WHERE %4 AND (%1 OR %2)")
                            .arg(blank(QStringLiteral("Causa")), blank(QStringLiteral("Motivazione")),
                                 kind.table(), nonZero(QStringLiteral("ResEliminato")))
                        + kResidueOrder,
                    {}, check);
    return check;
}

Check oldKept(LocalStore& store, const ReassessmentYear& year)
{
    Check check = residueCheck(QStringLiteral("mantenuti_senza_motivazione"), {{"Mantenuto", ReportKind::Amount}});
    // For residues year N, lists kept amounts with no motivation on residues of year N − 5 or
    // earlier.
    for (const ResidueKind kind : ResidueKind::both())
        addResidues(store, kind,
                    QStringLiteral("SELECT Id, Anno, Numero, Sub, Descrizione, ResMantenuto FROM %1 "
                                   "WHERE %2 AND Anno <= ? AND %3")
                            .arg(kind.table(), nonZero(QStringLiteral("ResMantenuto")),
                                 blank(QStringLiteral("Motivazione")))
                        + kResidueOrder,
                    {year.residuesYear() - 5}, check);
    return check;
}

Check refusedReimputations(LocalStore& store, const ReassessmentYear& year)
{
    Check check = residueCheck(QStringLiteral("reimputazioni_non_ammesse"),
                               {{"Classificazione", ReportKind::Text}, {"Motivo", ReportKind::Text},
                                {"Reimputato", ReportKind::Amount}});
    qint64 total = 0;
    // A reimputed item may collect several reasons, joined with "; ". Only items with at least one
    // reason are listed.
    for (const YearFund::Reimputed& r : YearFund::read(store)) {
        QStringList why;
        if (r.anno != year.residuesYear())
            why.append(QStringLiteral("anno di provenienza %1: si reimputano solo i residui del %2")
                           .arg(r.anno)
                           .arg(year.residuesYear()));
        // The classification tests form an else-if chain, so each item gets at most one
        // classification reason.
        if (r.classificazione.trimmed().isEmpty())
            why.append(QStringLiteral("classificazione mancante: la quota resta fuori dal fondo pluriennale"));
        else if (!r.classification)
            why.append(QStringLiteral("classificazione \"%1\" non valida: la quota resta fuori dal fondo pluriennale")
                           .arg(r.classificazione));
        else if (const QString refusal = r.classification->reimputationRefusal(); !refusal.isEmpty())
            why.append(refusal);
        if (why.isEmpty())
            continue;
        const qint64 amount = cents(r.total());
        total += amount;
        // Shows the parsed classification's code when there is one, otherwise the text as entered.
        check.rows.append({r.kind.table(), r.id, r.anno, r.numero, r.sub, r.descrizione,
                           r.classification ? r.classification->code() : r.classificazione,
                           why.join(QStringLiteral("; ")), double(amount) / 100.0});
    }
    check.count = int(check.rows.size());
    check.total = double(total) / 100.0;
    return check;
}

Check remainder(LocalStore& store, const ReassessmentYear& year)
{
    Check check;
    check.code = QStringLiteral("fondo_residuo");
    check.columns = {{"Parte", ReportKind::Text},       {"FondoIniziale", ReportKind::Amount},
                     {"Spese", ReportKind::Amount},     {"Entrate", ReportKind::Amount},
                     {"Residuo", ReportKind::Amount},   {"Esito", ReportKind::Text}};
    const FpvChain chain = YearFund::chain(store, year);
    qint64 total = 0;
    // Always writes two rows, current part then capital. The count covers only parts whose
    // remainder is not zero in cents. The total adds absolute values, so remainders of opposite
    // sign do not cancel out.
    for (const FpvPartChain* c : {&chain.current, &chain.capital}) {
        const qint64 rest = cents(c->remainder);
        QString verdict = QStringLiteral("regolare");
        if (rest != 0) {
            ++check.count;
            total += std::abs(rest);
            // The fund entered is never below zero: only revenue above spending leaves one.
            verdict = QStringLiteral("diverso da zero: le entrate reimputate superano le spese reimputate e il "
                                     "fondo iniziale è azzerato");
        }
        check.rows.append({c->part == BudgetPart::Capital ? QStringLiteral("Conto capitale")
                                                          : QStringLiteral("Parte corrente"),
                           double(cents(c->initialFund)) / 100.0, double(cents(c->totalExpenditure())) / 100.0,
                           double(cents(c->totalRevenue())) / 100.0, double(rest) / 100.0, verdict});
    }
    check.total = double(total) / 100.0;
    return check;
}

// The sectors whose act does not close them yet: the Giunta approves the
// whole once every sector has signed.
Check unsignedSectors(LocalStore& store, const ReassessmentYear& year)
{
    // The count and total cover only sectors with no signed act; amountCents is already in cents.
    Check check;
    check.code = QStringLiteral("settori_non_firmati");
    check.columns = {{"Settore", ReportKind::Integer},      {"Nome", ReportKind::Text},
                     {"Responsabile", ReportKind::Text},   {"Residui", ReportKind::Integer},
                     {"DaRiaccertare", ReportKind::Integer}, {"Importo", ReportKind::Amount}};
    qint64 total = 0;
    for (const Sectors::Standing& s : Sectors::standings(store, year)) {
        if (s.signedAct)
            continue;
        check.rows.append({s.sector.code, s.sector.name, s.sector.head, s.residues, s.todo,
                           double(s.amountCents) / 100.0});
        total += s.amountCents;
    }
    check.count = int(check.rows.size());
    check.total = double(total) / 100.0;
    return check;
}

} // namespace

// The braced list is evaluated left to right, so the checks run and appear in this order.
QList<Check> run(LocalStore& store, const ReassessmentYear& year)
{
    return {pending(store), eliminations(store), oldKept(store, year), refusedReimputations(store, year),
            remainder(store, year), unsignedSectors(store, year)};
}

void bind(Report& report, LocalStore& store, const QList<Check>& checks, const ReassessmentYear& year)
{
    QHash<QString, QString> variables = YearDocuments::headerVariables(&store, YearDocuments::Document::Checks, year);
    // The template gets the same N − 5 year that oldKept uses as its limit.
    variables.insert(QStringLiteral("esercizio_meno_5"), QString::number(year.residuesYear() - 5));
    Checks::bind(report, checks, YearDocuments::templateName(YearDocuments::Document::Checks), variables);
}

} // namespace ostrel::YearChecks
