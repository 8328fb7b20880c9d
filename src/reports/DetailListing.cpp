/*
 * Builds and runs the detail listing of residues for revenues or for expenditures, then binds it
 * to a report. Two read-only DataSets, one per ResidueKind, start from the SQL of initialSql. Each
 * time one opens, beforeOpen rewrites the fixed slots after WHERE and the sort line after ORDER BY
 * from the current DetailChoices. calcFields then fills short-named calculated fields with the
 * amounts the choices let through, and with the unassigned remainder. reportDataSet exposes those
 * calculated fields under the stored columns' names, grouped by the chosen order, and
 * bbStampaClick reopens the chosen query, loads the template and answers the report's variables.
 */
#include "DetailListing.h"

#include "Authority.h"
#include "ReportRules.h"

#include "core/platform/QueryText.h"
#include "core/platform/SqlStatement.h"
#include "core/workspace/Reassessment.h"
#include "reportengine/Report.h"

#include <cmath>

namespace ostrel {

// Clears only the filters; the order, kind, type and details choices keep their values.
void DetailChoices::resetFilters()
{
    year.clear();
    number.clear();
    chapter.clear();
    ueb.clear();
    responsible.clear();
    amounts = Amounts::Tutti;
    reimputed = Reimputed::Tutti;
}

namespace {

// Revenue select list. "1 AS FlCopN" selects the constant 1 under each flag's name instead of a
// stored column, so calcFields reads every revenue period as covered.
const QStringList kColumnsE = {
    "Id", "Anno", "Numero", "Sub", "Descrizione", "CodResp", "Responsabile", "Cap", "Art",
    "Oggetto", "UEB", "ImportoBak", "ResEliminato", "Causale1", "ResAnno1", "1 AS FlCop1",
    "ResAnno2", "1 AS FlCop2", "ResAnno3", "1 AS FlCop3", "ResOltre", "1 AS FlCopOltre",
    "Causale2", "ResMantenuto", "Causale3"};

// Expenditure select list: four eliminated amounts in place of ResEliminato, and the stored FlCopN
// flags.
const QStringList kColumnsU = {
    "Id", "Anno", "Numero", "Sub", "Descrizione", "CodResp", "Responsabile", "Cap", "Art",
    "Oggetto", "UEB", "ImportoBak", "AvLibero", "AvAccantonato", "AvVincolato", "AvDestinato",
    "Causale1", "ResAnno1", "FlCop1", "ResAnno2", "FlCop2", "ResAnno3", "FlCop3", "ResOltre",
    "FlCopOltre", "Causale2", "ResMantenuto", "Causale3"};

// Makes a NULL count as 0 in sums and comparisons, e.g. "COALESCE(ResAnno1, 0)".
QString zeroIfNull(const QString& column)
{
    return QStringLiteral("COALESCE(%1, 0)").arg(column);
}

// The amount reimputed over the four periods, each NULL taken as 0; used inside the SenzaEliminati
// conditions.
QString reimputedSum()
{
    return QStringLiteral("(%1 + %2 + %3 + %4)")
        .arg(zeroIfNull("ResAnno1"), zeroIfNull("ResAnno2"), zeroIfNull("ResAnno3"),
             zeroIfNull("ResOltre"));
}

// Builds the WHERE line for the coverage filter: the sum of the reimputed amounts whose flag
// equals `flag` must be above 0. With flag 1, a row with FlCop2 = 1 and ResAnno2 = 300 passes even
// if its other periods are uncovered. A row whose only reimputed amount is uncovered does not
// pass.
QString flaggedSum(int flag)
{
    const QStringList periods = {"1", "2", "3", "Oltre"};
    const QStringList amounts = {"ResAnno1", "ResAnno2", "ResAnno3", "ResOltre"};
    QStringList terms;
    for (int i = 0; i < 4; ++i)
        terms.append(QStringLiteral("CASE WHEN FlCop%1 = %2 THEN %3 ELSE 0 END")
                         .arg(periods[i])
                         .arg(flag)
                         .arg(zeroIfNull(amounts[i])));
    return QStringLiteral("  AND ") + terms.join(QStringLiteral(" + ")) + QStringLiteral(" > 0");
}

// Pairs the name a report reads with the data-set field behind it; an empty field is passed to
// ReportDataSet as it stands.
struct Alias {
    const char* exposed;
    const char* field;
};

// Revenue aliases. The stored amount names read the calculated copies (ResAnno1 reads RA1), so the
// report sees the amounts as calcFields filtered them.
const QList<Alias> kAliasesE = {
    {"Id", ""}, {"Anno", ""}, {"Numero", ""}, {"Sub", ""}, {"Descrizione", ""}, {"CodResp", ""},
    {"Responsabile", ""}, {"Cap", ""}, {"Art", ""}, {"Oggetto", ""}, {"UEB", ""},
    {"ImportoBak", ""}, {"Causale1", ""}, {"Causale2", ""}, {"Causale3", ""},
    {"ResEliminato", "RE"}, {"ResAnno1", "RA1"}, {"ResAnno2", "RA2"}, {"ResAnno3", "RA3"},
    {"ResOltre", "ROltre"}, {"ResMantenuto", "RM"}, {"DaAssegnare", ""}, {"NonAssegnato", ""}};

// Expenditure aliases, on the same scheme, adding the four eliminated amounts AL, AA, AV and AD.
const QList<Alias> kAliasesU = {
    {"Id", ""}, {"Anno", ""}, {"Numero", ""}, {"Sub", ""}, {"Descrizione", ""}, {"CodResp", ""},
    {"Responsabile", ""}, {"Cap", ""}, {"Art", ""}, {"Oggetto", ""}, {"UEB", ""},
    {"ImportoBak", ""}, {"Causale1", ""}, {"Causale2", ""}, {"Causale3", ""},
    {"AvLibero", "AL"}, {"AvAccantonato", "AA"}, {"AvVincolato", "AV"}, {"AvDestinato", "AD"},
    {"ResAnno1", "RA1"}, {"ResAnno2", "RA2"}, {"ResAnno3", "RA3"}, {"ResOltre", "ROltre"},
    {"ResMantenuto", "RM"}, {"DaAssegnare", ""}, {"NonAssegnato", ""}};

} // namespace

// Lays out the SQL that buildQuery edits in place: one column per line, "1=1" after WHERE, six
// empty lines, then the sort on the line after ORDER BY.
QStringList DetailListing::initialSql(ResidueKind kind)
{
    const QStringList& columns = kind.isRevenue() ? kColumnsE : kColumnsU;
    QStringList lines{QStringLiteral("SELECT")};
    for (int i = 0; i < columns.size(); ++i)
        lines.append(QStringLiteral("  ") + columns[i] + (i + 1 < columns.size() ? "," : ""));
    lines << QStringLiteral("FROM")
          << QStringLiteral("  ") + kind.table()
          << QStringLiteral("WHERE") << QStringLiteral("  1=1");
    // With "1=1", these make the seven slots after WHERE that buildQuery overwrites as w+1 to w+7;
    // the count must stay in step with it.
    for (int i = 0; i < 6; ++i)
        lines << QString();
    lines << QStringLiteral("ORDER BY") << QStringLiteral("  Anno, %1, Sub").arg(Reassessment::numberOrder());
    return lines;
}

// Overwrites every slot on each call instead of appending, so the same lines can be rebuilt at
// every open with no filter left over from the previous one. The text filters match by prefix,
// except Responsabile, which matches anywhere in the upper-cased name.
void DetailListing::buildQuery(QStringList& lines, ResidueKind kind, const DetailChoices& c)
{
    const bool revenues = kind.isRevenue();
    const int w = QueryText::CercaRiga(QStringLiteral("WHERE"), lines);
    // Anno || '' turns the year into text so that a partial year matches by prefix; the number is
    // used as typed, without trimming.
    lines[w + 1] = QStringLiteral("  Anno || '' like '") + sqlText(c.year.trimmed())
                   + QStringLiteral("%' AND Numero like '") + sqlText(c.number) + QStringLiteral("%'");
    lines[w + 2] = QStringLiteral("  AND Cap like '") + sqlText(c.chapter.trimmed()) + "%'";
    lines[w + 3] = QStringLiteral("  AND Ueb like '") + sqlText(c.ueb.trimmed()) + "%'";
    lines[w + 4] = QStringLiteral("  AND UPPER(Responsabile) like '%")
                   + sqlText(c.responsible.trimmed()) + "%'";
    // Slots w+5 and w+6 carry the amounts filter, and each case sets both.
    switch (c.amounts) {
    case DetailChoices::Amounts::Tutti:
        lines[w + 5] = QString();
        lines[w + 6] = QString();
        break;
    case DetailChoices::Amounts::SoloEliminati:
        lines[w + 5] = revenues ? QStringLiteral("  AND ResEliminato > 0")
                                : QStringLiteral("  AND (AvLibero > 0 OR AvAccantonato > 0 OR "
                                                 "AvVincolato > 0 OR AvDestinato > 0)");
        lines[w + 6] = QString();
        break;
    case DetailChoices::Amounts::SenzaEliminati:
        // Revenues keep rows with nothing eliminated, or with some amount reimputed even if part
        // was eliminated.
        if (revenues) {
            lines[w + 5] = QStringLiteral("  AND (%1 = 0 OR %2 > 0)")
                               .arg(zeroIfNull("ResEliminato"), reimputedSum());
            lines[w + 6] = QString();
        } else {
            // The parenthesis opened here closes on w+6, so the two lines must be written
            // together. Together they keep rows with nothing eliminated, or with something
            // reimputed.
            lines[w + 5] = QStringLiteral("  AND (%1 = 0 AND %2 = 0 AND %3 = 0 AND %4 = 0")
                               .arg(zeroIfNull("AvLibero"), zeroIfNull("AvAccantonato"),
                                    zeroIfNull("AvVincolato"), zeroIfNull("AvDestinato"));
            lines[w + 6] = QStringLiteral("  OR %1 > 0)").arg(reimputedSum());
        }
        break;
    }
    // Coverage applies only to expenditures, because the revenue flags are constants. Coperti asks
    // for flag 1 and NonCoperti for flag 0.
    if (revenues || c.reimputed == DetailChoices::Reimputed::Tutti)
        lines[w + 7] = QString();
    else
        lines[w + 7] = flaggedSum(c.reimputed == DetailChoices::Reimputed::Coperti ? 1 : 0);

    // The line after ORDER BY holds the whole sort; UEB alone sets no order among rows of the same
    // UEB.
    const int o = QueryText::lineAfter(QStringLiteral("ORDER BY"), lines);
    switch (c.order) {
    case DetailChoices::Order::AnnoNumero:
        lines[o] = QStringLiteral("Anno, %1, Sub").arg(Reassessment::numberOrder());
        break;
    case DetailChoices::Order::CapArt:
        lines[o] = QStringLiteral("Cap, Art, Anno, ") + Reassessment::numberOrder();
        break;
    case DetailChoices::Order::Ueb:
        lines[o] = QStringLiteral("UEB");
        break;
    case DetailChoices::Order::Responsabile:
        lines[o] = QStringLiteral("TRIM(Responsabile), Anno, ") + Reassessment::numberOrder();
        break;
    }
}

// Both queries share the store; each gets its SQL template, read-only access, its fields, and
// hooks bound to this object.
DetailListing::DetailListing(LocalStore* store)
    : qDettaglioE(ResidueKind::Revenue.detailQuery(), store),
      qDettaglioU(ResidueKind::Expenditure.detailQuery(), store)
{
    for (const ResidueKind kind : ResidueKind::both()) {
        DataSet& ds = query(kind);
        ds.setSql(initialSql(kind));
        ds.setReadOnly(true);
        declareFields(ds, kind);
        ds.beforeOpen = [this](DataSet& d) { qDettaglioBeforeOpen(d); };
        ds.calcFields = [this](DataSet& d) { qDettaglioCalcFields(d); };
    }
}

// Declares the stored fields in the order of the select lists, then the calculated ones that
// calcFields fills.
void DetailListing::declareFields(DataSet& ds, ResidueKind kind)
{
    const bool revenues = kind.isRevenue();
    ds.addField("Id", FieldType::Int4);
    ds.addField("Anno", FieldType::Int2);
    ds.addField("Numero", FieldType::Text, 8);
    ds.addField("Sub", FieldType::Int2);
    ds.addField("Descrizione", FieldType::Text, 255);
    ds.addField("CodResp", FieldType::Int2);
    ds.addField("Responsabile", FieldType::Text, 255);
    ds.addField("Cap", FieldType::Int4);
    ds.addField("Art", FieldType::Int2);
    ds.addField("Oggetto", FieldType::Text, 255);
    ds.addField("UEB", FieldType::Text, 7);
    ds.addField("ImportoBak", FieldType::Real);
    const QStringList eliminated = revenues
        ? QStringList{"ResEliminato"}
        : QStringList{"AvLibero", "AvAccantonato", "AvVincolato", "AvDestinato"};
    for (const QString& name : eliminated)
        ds.addField(name, FieldType::Real);
    ds.addField("Causale1", FieldType::Text, 255);
    for (const QString& period : QStringList{"1", "2", "3", "Oltre"}) {
        ds.addField(period == u"Oltre" ? "ResOltre" : "ResAnno" + period, FieldType::Real);
        // Revenues select a constant under the flags' names.
        Field& flag = ds.addField("FlCop" + period, revenues ? FieldType::Int2 : FieldType::Bool);
        // Read-only for revenues, where the value is the selected constant.
        flag.setReadOnly(revenues);
    }
    ds.addField("Causale2", FieldType::Text, 255);
    ds.addField("ResMantenuto", FieldType::Real);
    ds.addField("Causale3", FieldType::Text, 255);
    // The short-named copies that calcFields fills and the report's aliases read.
    const QStringList calculated = revenues
        ? QStringList{"RE", "RA1", "RA2", "RA3", "ROltre", "RM"}
        : QStringList{"AL", "AA", "AV", "AD", "RA1", "RA2", "RA3", "ROltre", "RM"};
    for (const QString& name : calculated)
        ds.addCalculatedField(name, FieldType::Real);
    ds.addCalculatedField("DaAssegnare", FieldType::Real);
    ds.addCalculatedField("NonAssegnato", FieldType::Bool);
}

// Runs before each open. It takes the current SQL, fills its slots from `choices` and sets it
// back, so the query reflects the choices at the moment it opens.
void DetailListing::qDettaglioBeforeOpen(DataSet& DataSet)
{
    const ResidueKind kind = kindOf(DataSet);
    QStringList lines = DataSet.sql();
    buildQuery(lines, kind, choices);
    DataSet.setSql(lines);
}

// Runs for each row. The stored amounts stay as read; each short-named calculated field gets
// either a copy or zero, according to the choices.
void DetailListing::qDettaglioCalcFields(DataSet& DataSet)
{
    const bool revenues = kindOf(DataSet).isRevenue();
    auto copy = [&](const char* from, const char* to) {
        DataSet.fieldByName(to).setValue(DataSet.fieldByName(from).value());
    };
    auto zero = [&](const char* name) { DataSet.fieldByName(name).setValue(0.0); };
    if (revenues) {
        copy("ResEliminato", "RE");
    } else {
        copy("AvLibero", "AL");
        copy("AvAccantonato", "AA");
        copy("AvVincolato", "AV");
        copy("AvDestinato", "AD");
    }
    // A revenue listing always runs with "Tutti": its flags are constants.
    const auto reimputed = revenues ? DetailChoices::Reimputed::Tutti : choices.reimputed;
    const char* amounts[] = {"ResAnno1", "ResAnno2", "ResAnno3", "ResOltre"};
    const char* flags[] = {"FlCop1", "FlCop2", "FlCop3", "FlCopOltre"};
    const char* targets[] = {"RA1", "RA2", "RA3", "ROltre"};
    // A period is copied when the choice is Tutti or its flag agrees with the choice. With
    // NonCoperti, FlCop2 true sets RA2 to 0, while an uncovered ResAnno3 is copied to RA3.
    for (int p = 0; p < 4; ++p) {
        const bool covered = DataSet.fieldByName(flags[p]).asBoolean();
        if (reimputed == DetailChoices::Reimputed::Tutti
            || (reimputed == DetailChoices::Reimputed::Coperti) == covered)
            copy(amounts[p], targets[p]);
        else
            zero(targets[p]);
    }
    copy("ResMantenuto", "RM");
    // The residue's own remainder, whatever amounts this listing shows.
    double unassigned = DataSet.fieldByName("ImportoBak").asFloat();
    // Subtracts each destination field that Reassessment lists for this kind. ImportoBak 1000 with
    // destinations summing to 999.996 leaves 0.004: DaAssegnare shows 0 and NonAssegnato is false.
    // A remainder of 0.006 would show 0.01 and set the flag.
    for (const QString& name : Reassessment::destinations(kindOf(DataSet)))
        unassigned -= DataSet.fieldByName(name).asFloat();
    // + 0.0: no "-0" for a remainder that rounds to nothing.
    DataSet.fieldByName("DaAssegnare").setValue(std::round(unassigned * 100.0) / 100.0 + 0.0);
    // Half a cent, as a registration rounds the remainder.
    DataSet.fieldByName("NonAssegnato").setValue(std::abs(unassigned) >= 0.005);
    // Applied after DaAssegnare, so zeroing the amounts shown never changes the remainder.
    // SoloEliminati zeroes the reimputed and kept amounts, and SenzaEliminati zeroes the
    // eliminated ones.
    if (choices.amounts == DetailChoices::Amounts::SoloEliminati) {
        for (const char* name : {"RA1", "RA2", "RA3", "ROltre", "RM"})
            zero(name);
    } else if (choices.amounts == DetailChoices::Amounts::SenzaEliminati) {
        if (revenues)
            zero("RE");
        else
            for (const char* name : {"AL", "AA", "AV", "AD"})
                zero(name);
    }
}

// Answers three report variables by name, ignoring case; any other name leaves Value unchanged.
void DetailListing::frxReport1GetValue(const DetailChoices& c, const QString& VarName,
                                       QVariant& Value)
{
    if (VarName.compare(u"titolo", Qt::CaseInsensitive) == 0) {
        // Names the kind and the amounts choice, e.g. "STAMPA DETTAGLIO USCITE - SOLO ELIMINATI".
        QString title = c.kind.isRevenue() ? QStringLiteral("STAMPA DETTAGLIO ENTRATE")
                                                : QStringLiteral("STAMPA DETTAGLIO USCITE");
        switch (c.amounts) {
        case DetailChoices::Amounts::Tutti:
            title += QStringLiteral(" - TUTTI GLI IMPORTI");
            break;
        case DetailChoices::Amounts::SoloEliminati:
            title += QStringLiteral(" - SOLO ELIMINATI");
            break;
        case DetailChoices::Amounts::SenzaEliminati:
            title += QStringLiteral(" - SENZA ELIMINATI");
            break;
        }
        Value = title;
    } else if (VarName.compare(u"dettaglio", Qt::CaseInsensitive) == 0) {
        // "s" when details are requested, otherwise empty, for the template to test.
        Value = c.details ? QStringLiteral("s") : QString();
    } else if (VarName.compare(u"criteri", Qt::CaseInsensitive) == 0) {
        Value = criteria(c);
    }
}

// Sums up the choices on one line, joined by a middle dot; the amounts choice is left to the
// title.
QString DetailListing::criteria(const DetailChoices& c)
{
    // Indexed by the order's int value; the labels follow AnnoNumero, CapArt, Ueb, Responsabile.
    static const QString orders[] = {QStringLiteral("Anno - Acc/Imp."), QStringLiteral("Cap/Art."),
                                     QStringLiteral("UEB"), QStringLiteral("Responsabile")};
    QStringList parts{QStringLiteral("Ordinato per ") + orders[int(c.order)]};
    const QString year = c.year.trimmed();
    // A year of four digits is the year itself; fewer are its beginning.
    if (year.size() == 4)
        parts.append(QStringLiteral("Anno ") + year);
    else if (!year.isEmpty())
        parts.append(QStringLiteral("Anno inizia con ") + year);
    if (!c.number.isEmpty())
        parts.append(QStringLiteral("Acc/imp. inizia con ") + c.number);
    if (!c.chapter.trimmed().isEmpty())
        parts.append(QStringLiteral("Capitolo inizia con ") + c.chapter.trimmed());
    if (!c.ueb.trimmed().isEmpty())
        parts.append(QStringLiteral("UEB inizia con ") + c.ueb.trimmed());
    if (!c.responsible.trimmed().isEmpty())
        parts.append(QStringLiteral("Responsabile contiene ") + c.responsible.trimmed());
    // Coverage is reported only for expenditures, the only kind whose SQL buildQuery filters by
    // coverage.
    if (c.kind.isExpenditure() && c.reimputed == DetailChoices::Reimputed::Coperti)
        parts.append(QStringLiteral("Importi reimputati: coperti da fondo"));
    else if (c.kind.isExpenditure() && c.reimputed == DetailChoices::Reimputed::NonCoperti)
        parts.append(QStringLiteral("Importi reimputati: non coperti da fondo"));
    // Only the order was added, so no filter is in force.
    if (parts.size() == 1)
        parts.append(QStringLiteral("Nessun filtro"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Type 0 picks the first layout and any other value the "2" layout, for each kind.
QString DetailListing::templateName(const DetailChoices& c)
{
    const bool tipo1 = c.type == 0;
    if (c.kind.isRevenue())
        return tipo1 ? QStringLiteral("dettaglioE.html") : QStringLiteral("dettaglioE2.html");
    return tipo1 ? QStringLiteral("dettaglioU.html") : QStringLiteral("dettaglioU2.html");
}

// Exposes the chosen kind's query through the aliases. It groups by the chosen order (no grouping
// for AnnoNumero) and always adds subtotals by title.
ReportDataSet DetailListing::reportDataSet(ResidueKind kind)
{
    QList<ReportAlias> aliases;
    for (const Alias& a : kind.isRevenue() ? kAliasesE : kAliasesU)
        aliases.append({QString::fromLatin1(a.exposed), QString::fromLatin1(a.field)});
    ReportDataSet binding(kind.detailDataSet(), &query(kind), aliases);
    switch (choices.order) {
    case DetailChoices::Order::AnnoNumero:
        break;
    case DetailChoices::Order::CapArt:
        // The heading describes the chapter.
        binding.setGroupBy(
            {"Cap", "Art"},
            [](const QVariantList& v) {
                return QStringLiteral("Cap/Art. %1/%2").arg(v.value(0).toString(), v.value(1).toString());
            },
            {"Oggetto"});
        break;
    case DetailChoices::Order::Ueb:
        binding.setGroupBy({"UEB"}, [](const QVariantList& v) {
            return QStringLiteral("UEB %1").arg(v.value(0).toString());
        });
        break;
    case DetailChoices::Order::Responsabile:
        binding.setGroupBy({"Responsabile"}, [](const QVariantList& v) {
            return QStringLiteral("Responsabile: %1").arg(v.value(0).toString());
        });
        break;
    }
    // Totals by title, the UEB's first figure, whatever the order.
    binding.setSubtotalsBy(QStringLiteral("UEB"), [](const QVariant& ueb) {
        // The title is the first character of the trimmed UEB: "2010100" gives "Titolo 2", and an
        // empty or blank UEB gives "Titolo non indicato".
        const QString title = ueb.toString().trimmed().left(1);
        return title.isEmpty() ? QStringLiteral("Titolo non indicato") : QStringLiteral("Titolo ") + title;
    });
    return binding;
}

void DetailListing::loadTemplate(Report& report) const
{
    report.loadFromFile(ReportRules::templatePath(templateName(choices)));
}

// Closing both queries means the chosen one opens afresh, so beforeOpen rebuilds its SQL from the
// current choices; the other stays closed. The data sets are then replaced by this one alone. The
// callback captures this, so the listing must outlive the report's use of it.
void DetailListing::bbStampaClick(Report& report)
{
    qDettaglioE.close();
    qDettaglioU.close();
    query(choices.kind).open();
    loadTemplate(report);
    report.clearDataSets();
    report.addDataSet(reportDataSet(choices.kind));
    report.declareVariable(QStringLiteral("titolo"));
    report.declareVariable(QStringLiteral("dettaglio"));
    report.declareVariable(QStringLiteral("criteri"));
    report.declareVariable(QStringLiteral("ente"));
    const QString authority = Authority::read(qDettaglioE.store()).name;
    // Every variable goes through frxReport1GetValue first; "ente" is then set from the name read
    // once above.
    report.getValue = [this, authority](const QString& name, QVariant& value) {
        frxReport1GetValue(choices, name, value);
        if (name.compare(u"ente", Qt::CaseInsensitive) == 0)
            value = authority;
    };
}

// Closes both queries, whichever one was open.
void DetailListing::FormClose()
{
    qDettaglioE.close();
    qDettaglioU.close();
}

} // namespace ostrel
