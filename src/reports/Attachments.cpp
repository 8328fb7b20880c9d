/*
 * Builds and runs the two one-row aggregate queries behind attachments 5/1 and 5/2, and binds them
 * to a report together with derived figures and the authority header. The statement of qAll51 is
 * generated from the kAll51 table. Each entry picks a group condition on UEB, an optional Gara
 * filter, a table by kind and a residue term to sum. The constructor sets both statements and
 * declares their columns; FormShow reruns them, figures() reads their first rows, and the
 * bAll51Click/bAll52Click handlers load a template, drop earlier data sets and add the
 * attachment's sets. storeFunds and storeAuthority write the one-row tables tFondiVincoli and
 * tEnte, cancelling the edit on any exception.
 */
#include "Attachments.h"

#include "Authority.h"
#include "ReportRules.h"

#include "core/app/ResidueKind.h"
#include "core/platform/Errors.h"
#include "reportengine/Report.h"

#include <iterator>

namespace ostrel {

namespace {

// The groups of 5/1. The prefix is the part (Pc or Cc) and the suffix the kind, as kindOf maps it:
// E is a revenue group and U an expenditure group.
enum class Group { PcU, CcU, PcE, CcE };
// Which residue amount a column sums: Reimputed adds the four yearly shares, and each other term
// is one share (see termText).
enum class Term { Reimputed, Year1, Year2, Year3, Later };

// One output column of qAll51; its name becomes both the SQL alias and the Real field the
// constructor declares.
struct Column {
    const char* name;
    Group group;
    int gara; // -1: no condition on Gara (revenues have none)
    Term term;
};

// The columns of qAll51 in the order of the statement.
const Column kAll51[] = {
    {"PC_1", Group::PcU, 0, Term::Reimputed},   {"CC_1", Group::CcU, 0, Term::Reimputed},
    {"PC_a", Group::PcU, 1, Term::Reimputed},   {"CC_a", Group::CcU, 1, Term::Reimputed},
    {"PC_2", Group::PcE, -1, Term::Reimputed},  {"CC_2", Group::CcE, -1, Term::Reimputed},
    {"PC_4", Group::PcU, 0, Term::Year1},       {"CC_4", Group::CcU, 0, Term::Year1},
    {"PC_b", Group::PcU, 1, Term::Year1},       {"CC_b", Group::CcU, 1, Term::Year1},
    {"PC_5", Group::PcE, -1, Term::Year1},      {"CC_5", Group::CcE, -1, Term::Year1},
    {"PC_9", Group::PcU, 0, Term::Year2},       {"CC_9", Group::CcU, 0, Term::Year2},
    {"PC_c", Group::PcU, 1, Term::Year2},       {"CC_c", Group::CcU, 1, Term::Year2},
    {"PC_10", Group::PcE, -1, Term::Year2},     {"CC_10", Group::CcE, -1, Term::Year2},
    {"PC_14", Group::PcU, 0, Term::Year3},      {"CC_14", Group::CcU, 0, Term::Year3},
    {"PC_d", Group::PcU, 1, Term::Year3},       {"CC_d", Group::CcU, 1, Term::Year3},
    {"PC_15", Group::PcE, -1, Term::Year3},     {"CC_15", Group::CcE, -1, Term::Year3},
    {"PC_EE_Oltre", Group::PcE, -1, Term::Later}, {"CC_EE_Oltre", Group::CcE, -1, Term::Later},
    {"PC_UU_Oltre", Group::PcU, 0, Term::Later}, {"CC_UU_Oltre", Group::CcU, 0, Term::Later},
};

QString zeroIfNull(const char* column)
{
    // Makes a null read as 0; without it, one null year would make the whole SQL addition null.
    // Example: "ResAnno1" gives "COALESCE(ResAnno1, 0)".
    return QStringLiteral("COALESCE(%1, 0)").arg(QLatin1String(column));
}

QString reimputedTotal()
{
    // The four shares are added inside one expression, so Sum() adds per-row totals rather than
    // summing each column separately.
    return zeroIfNull("ResAnno1") + " + " + zeroIfNull("ResAnno2") + " + "
           + zeroIfNull("ResAnno3") + " + " + zeroIfNull("ResOltre");
}

QString termText(Term term)
{
    switch (term) {
    case Term::Reimputed:
        return reimputedTotal();
    case Term::Year1:
        return zeroIfNull("ResAnno1");
    case Term::Year2:
        return zeroIfNull("ResAnno2");
    case Term::Year3:
        return zeroIfNull("ResAnno3");
    case Term::Later:
        return zeroIfNull("ResOltre");
    }
    // Reached only for a value outside the enum, and then yields an empty expression.
    return {};
}

// Groups by the budget classification, compared as text: the title is the
// first character.
QString conditionOf(Group group)
{
    // UEB is compared as text, character by character. Example: "305" starts with '3' and ends in
    // "05", so it is PcU. CcE instead looks at the second and third characters after a leading
    // '5'.
    switch (group) {
    case Group::PcU:
        return "(substr(UEB, 1, 1) = '1' OR (substr(UEB, 1, 1) = '3' AND substr(UEB, length(UEB) - 1, 2) IN "
               "('03', '04', '05')))";
    case Group::CcU:
        return "substr(UEB, 1, 1) = '2'";
    case Group::PcE:
        return "substr(UEB, 1, 1) IN ('1', '2', '3')";
    case Group::CcE:
        return "(substr(UEB, 1, 1) = '4' OR (substr(UEB, 1, 1) = '5' AND substr(UEB, 2, 2) IN "
               "('03', '04')))";
    }
    return {};
}

QString whereOf(const Column& c)
{
    QString where = conditionOf(c.group);
    // A gara of -1 adds no filter. Otherwise, for example, PC_a yields the PcU condition followed
    // by " AND Gara = 1".
    if (c.gara >= 0)
        where += QStringLiteral(" AND Gara = %1").arg(c.gara);
    return where;
}

ResidueKind kindOf(Group group)
{
    // Both E groups map to the revenue kind and both U groups to expenditure; tableOf takes the
    // table from this kind.
    return group == Group::PcE || group == Group::CcE ? ResidueKind::Revenue : ResidueKind::Expenditure;
}

QString tableOf(const Column& c)
{
    return kindOf(c.group).table();
}

} // namespace

Attachments::Attachments(LocalStore* store)
    : qAll51(QStringLiteral("qAll51"), store), qAll52(QStringLiteral("qAll52"), store),
      tEnte(QStringLiteral("tEnte"), store)
{
    // One row, Riga 1, as tFondiVincoli's.
    tEnte.setSql({QStringLiteral("SELECT * FROM tEnte")});
    tEnte.setSingleRow(QStringLiteral("Riga"));
    qAll51.setSql(qAll51Sql());
    qAll52.setSql(qAll52Sql());
    // Declared: a column that is null in the first row still reads as an amount.
    for (const Column& c : kAll51)
        qAll51.addField(QString::fromLatin1(c.name), FieldType::Real);
    // qAll52's fields are the five computed points followed by the fund columns, the same names
    // qAll52Sql selects.
    for (const QString& name : QStringList{"Punto_b", "Punto_c", "Punto_d", "Punto_e", "Punto_f"})
        qAll52.addField(name, FieldType::Real);
    for (const QString& name : fundColumns())
        qAll52.addField(name, FieldType::Real);
    qAll51.setReadOnly(true);
    qAll52.setReadOnly(true);
}

QStringList Attachments::qAll51Sql()
{
    QStringList lines{QStringLiteral("SELECT")};
    // n counts the table's entries; the last entry gets no trailing comma, so the select list
    // stays valid SQL.
    const int n = int(std::size(kAll51));
    // Example: i = 0 (PC_1) becomes "Sum(...) AS PC_1," over the outer rows, while i = 2 (PC_a)
    // becomes "(SELECT Sum(...) FROM <expenditure table> WHERE <PcU> AND Gara = 1) AS PC_a,". All
    // other columns are such scalar subqueries, so the statement yields one row.
    for (int i = 0; i < n; ++i) {
        const Column& c = kAll51[i];
        const QString comma = i + 1 < n ? QStringLiteral(",") : QString();
        // The first column aggregates the outer rows: expenditures, PC, Gara false.
        if (i == 0)
            lines.append(QStringLiteral("  Sum(%1) AS %2%3").arg(termText(c.term), c.name, comma));
        else
            lines.append(QStringLiteral("  (SELECT Sum(%1) FROM %2 WHERE %3) AS %4%5")
                             .arg(termText(c.term), tableOf(c), whereOf(c), c.name, comma));
    }
    // The outer FROM and WHERE serve only the first column. An aggregate without GROUP BY still
    // returns one row, with PC_1 null when nothing matches.
    lines << QStringLiteral("FROM") << QStringLiteral("  tUscite") << QStringLiteral("WHERE")
          << QStringLiteral("  ") + whereOf(kAll51[0]);
    return lines;
}

QStringList Attachments::qAll52Sql()
{
    QStringList lines{QStringLiteral("SELECT")};
    // Punto_b sums ResEliminato over the outer tEntrate rows; the other points are scalar
    // subqueries over their own tables, so the result is again a single row.
    lines << QStringLiteral("  Sum(%1) AS Punto_b,").arg(zeroIfNull("ResEliminato"))
          << QStringLiteral("  (SELECT Sum(%1 + %2 + %3 + %4) FROM tUscite) AS Punto_c,")
                 .arg(zeroIfNull("AvLibero"), zeroIfNull("AvAccantonato"),
                      zeroIfNull("AvVincolato"), zeroIfNull("AvDestinato"))
          << QStringLiteral("  (SELECT Sum(%1) FROM tEntrate) AS Punto_d,").arg(reimputedTotal())
          << QStringLiteral("  (SELECT Sum(%1) FROM tUscite WHERE Gara = 0) AS Punto_e,")
                 .arg(reimputedTotal())
          << QStringLiteral("  (SELECT Sum(%1) FROM tUscite WHERE Gara = 1) AS Punto_f,")
                 .arg(reimputedTotal());
    // Each fund column is read directly from tFondiVincoli under its own name; with no row there
    // the subquery gives null.
    const QStringList& funds = fundColumns();
    for (int i = 0; i < funds.size(); ++i)
        lines << QStringLiteral("  (SELECT %1 FROM tFondiVincoli) AS %1%2")
                     .arg(funds[i], i + 1 < funds.size() ? "," : "");
    lines << QStringLiteral("FROM") << QStringLiteral("  tEntrate");
    return lines;
}

const QStringList& Attachments::frxDBAll51Names()
{
    static const QStringList names = {
        "PC_1",  "CC_1",  "PC_a",  "CC_a",  "PC_2",  "CC_2",        "PC_4",        "CC_4",
        "PC_b",  "CC_b",  "PC_5",  "CC_5",  "PC_9",  "CC_9",        "PC_c",        "CC_c",
        "PC_10", "CC_10", "PC_14", "CC_d",  "PC_d",  "CC_14",       "PC_15",       "CC_15",
        "PC_EE_Oltre", "CC_EE_Oltre", "PC_UU_Oltre", "CC_UU_Oltre"};
    return names;
}

const QStringList& Attachments::frxDBAll52Names()
{
    static const QStringList names = {"Punto_a",      "Punto_b",      "Punto_c",     "Punto_d",
                                      "Punto_e",      "Punto_f",      "FondoCredito", "FondoAl",
                                      "VincoloLeggi", "VincoloTrasf", "VincoloMutui", "VincoloEnte",
                                      "VincoloAltro", "Punto_m"};
    return names;
}

const QStringList& Attachments::fundColumns()
{
    // Shared by the constructor, qAll52Sql and storeFunds' name check, so a fund listed here is
    // selected, declared and accepted together.
    static const QStringList names = {"Punto_a",      "FondoCredito", "FondoAl",
                                      "VincoloLeggi", "VincoloTrasf", "VincoloMutui",
                                      "VincoloEnte",  "VincoloAltro", "Punto_m"};
    return names;
}

AttachmentFigures Attachments::figures()
{
    // Uses whatever rows the queries hold now: firstRow opens a closed query but does not rerun an
    // open one, so FormShow or DBEditRev1Exit is what recomputes.
    return AttachmentFigures(firstRow(qAll51), firstRow(qAll52));
}

QString Attachments::groupCondition(ResidueKind kind)
{
    // Joins both groups of the kind with OR and adds no Gara term, so a residue passes when any
    // 5/1 group of its kind takes it. Checks negates this to find residues outside every group.
    return kind.isRevenue()
        ? QStringLiteral("(%1 OR %2)").arg(conditionOf(Group::PcE), conditionOf(Group::CcE))
        : QStringLiteral("(%1 OR %2)").arg(conditionOf(Group::PcU), conditionOf(Group::CcU));
}

void Attachments::FormShow()
{
    // Closing before opening makes both statements run again, so they pick up residue changes made
    // since the last show.
    qAll51.close();
    qAll52.close();
    qAll51.open();
    qAll52.open();
    // tEnte is left as it is when already open, so an edit in progress there is kept.
    if (!tEnte.isActive())
        tEnte.open();
}

void Attachments::FormClose()
{
    qAll51.close();
    qAll52.close();
}

void Attachments::DBEditRev1Exit(DataSet& tFondiVincoli)
{
    // Without a pending change, qAll52 is not recomputed.
    if (!tFondiVincoli.isEditing())
        return;
    tFondiVincoli.post();
    // Only qAll52 reads tFondiVincoli, so only it is reopened after the post.
    qAll52.close();
    qAll52.open();
}

void Attachments::EnteExit()
{
    if (tEnte.isEditing())
        tEnte.post();
}

QHash<QString, QVariant> Attachments::firstRow(DataSet& ds)
{
    if (!ds.isActive())
        ds.open();
    QHash<QString, QVariant> row;
    for (const auto& field : ds.fields())
        row.insert(field->name(), ds.valueAt(0, *field));
    return row;
}

ReportDataSet Attachments::frxDBAll51()
{
    QList<ReportAlias> aliases;
    for (const QString& name : frxDBAll51Names())
        aliases.append({name, QString()});
    ReportDataSet binding(QStringLiteral("frxDBAll51"), &qAll51, aliases);
    // A signed attachment writes every amount: an empty group is 0,00.
    binding.setZeroIfEmpty(true);
    return binding;
}

ReportDataSet Attachments::frxDBAll52()
{
    QList<ReportAlias> aliases;
    for (const QString& name : frxDBAll52Names())
        aliases.append({name, QString()});
    ReportDataSet binding(QStringLiteral("frxDBAll52"), &qAll52, aliases);
    binding.setZeroIfEmpty(true);
    return binding;
}

namespace {

ReportDataSet figuresDataSet(const QString& name, const AttachmentFigures::Figures& figures,
                             QList<ReportDataSet::Column> extraColumns = {},
                             QVariantList extraValues = {})
{
    QList<ReportDataSet::Column> columns;
    QVariantList row;
    // Columns and values are built in step, so the value at position k belongs to column k; the
    // extras are appended after the figures in the same order.
    for (const auto& [figure, value] : figures) {
        columns.append({figure, ReportKind::Amount});
        row.append(value);
    }
    columns += extraColumns;
    row += extraValues;
    ReportDataSet binding(name, columns, {row});
    binding.setZeroIfEmpty(true);
    return binding;
}

} // namespace

ReportDataSet Attachments::calcoli51()
{
    return figuresDataSet(QStringLiteral("Calcoli51"), figures().rows51());
}

ReportDataSet Attachments::calcoli52()
{
    // The figures are taken once, so the rows and the Negativo_n flag come from the same data.
    const AttachmentFigures all = figures();
    return figuresDataSet(QStringLiteral("Calcoli52"), all.rows52(),
                          {{QStringLiteral("Negativo_n"), ReportKind::Flag}},
                          {all.value(QStringLiteral("Punto_n")) < 0});
}

void Attachments::bindAuthority(Report& report)
{
    // The two strings are copied out of tEnte now, so the report prints what tEnte held at bind
    // time even if it changes later.
    const Authority authority = Authority::read(tEnte);
    const QString name = authority.name;
    const QString resolution = authority.resolution;
    report.declareVariable(QStringLiteral("ente"));
    report.declareVariable(QStringLiteral("deliberazione"));
    // Assigning replaces any earlier getValue handler. Names match without regard to case, and any
    // other variable leaves value untouched.
    report.getValue = [name, resolution](const QString& variable, QVariant& value) {
        if (variable.compare(u"ente", Qt::CaseInsensitive) == 0)
            value = name;
        else if (variable.compare(u"deliberazione", Qt::CaseInsensitive) == 0)
            value = resolution;
    };
}

void Attachments::bAll51Click(Report& report)
{
    report.loadFromFile(ReportRules::templatePath(QStringLiteral("All-51.html")));
    // Clearing after loading drops the data sets a previous attachment bound, so only this
    // attachment's sets remain.
    report.clearDataSets();
    bindAuthority(report);
    report.addDataSet(frxDBAll51());
    report.addDataSet(calcoli51());
}

void Attachments::bAll52Click(Report& report)
{
    report.loadFromFile(ReportRules::templatePath(QStringLiteral("All-52.html")));
    report.clearDataSets();
    bindAuthority(report);
    report.addDataSet(frxDBAll52());
    report.addDataSet(calcoli52());
}

namespace {

// The single row of a one-row table, created when the table is empty; every
// value written or none.
void storeSingleRow(DataSet& table, const QList<std::pair<QString, QString>>& values)
{
    if (!table.isActive())
        table.open();
    // An empty table gets a new row; otherwise the cursor moves to the first row and edits it, so
    // repeated calls keep a single row.
    if (table.isEmpty()) {
        table.append();
    } else {
        table.first();
        table.edit();
    }
    try {
        for (const auto& [name, value] : values)
            table.fieldByName(name).setAsString(value);
        table.post();
    } catch (...) {
        // Discards the partly written row or edit before the exception reaches the caller.
        table.cancel();
        throw;
    }
}

} // namespace

void storeFunds(DataSet& tFondiVincoli, const QList<std::pair<QString, QString>>& values)
{
    const QStringList& columns = Attachments::fundColumns();
    QList<std::pair<QString, QString>> trimmed;
    // Every name is checked before anything is written, so an unknown one throws with the table
    // untouched. The match ignores case, and the message lists the accepted columns.
    for (const auto& [name, value] : values) {
        if (!columns.contains(name, Qt::CaseInsensitive))
            throw EDatabaseError(
                QStringLiteral("'%1' non è un importo di tFondiVincoli (%2)").arg(name, columns.join(", ")));
        // Values are trimmed, so " 12,5 " is stored as "12,5".
        trimmed.append({name, value.trimmed()});
    }
    storeSingleRow(tFondiVincoli, trimmed);
}

void storeAuthority(DataSet& tEnte, const QString& name, const QString& resolution)
{
    // Both fields are trimmed and then written in one post.
    storeSingleRow(tEnte, {{QStringLiteral("Ente"), name.trimmed()},
                           {QStringLiteral("Deliberazione"), resolution.trimmed()}});
}

} // namespace ostrel
