/*
 * Builds the read-only queries behind the four yearly reassessment lists, and tells the report
 * engine how to read them. There is one DataSet per residue kind. The constructor gives each query
 * its SQL from sql(), declares the fields that SQL returns and hooks calcFields, which fills three
 * display fields from each row and from m_year. bind() reopens the queries for kinds(), replaces
 * the report's data sets with one reportDataSet() per kind, and hands variables() to the template.
 * The stralcio list is revenue-only, so its expenditure query stays closed.
 */
#include "YearListing.h"

#include "core/ordinary/Classification.h"
#include "core/ordinary/EliminationCause.h"
#include "core/workspace/Reassessment.h"
#include "reportengine/Report.h"

namespace ostrel {

namespace {

using Document = YearDocuments::Document;

// Half a cent, as a registration rounds an amount.
QString nonZero(const QString& column)
{
    // COALESCE makes a NULL amount count as zero, so the row is dropped. ABS keeps negative
    // amounts too: 0.004 is left out, while -0.01 is listed.
    return QStringLiteral("ABS(COALESCE(%1, 0)) >= 0.005").arg(column);
}

// The columns every list reads, then the amount it lists and the year's slot.
QString columns(ResidueKind kind, const QString& amount, int slot)
{
    // Only revenue tables supply Dubbio; expenditure gets a constant 0, so both kinds return the
    // same columns and one declareFields fits both. The two-argument arg() fills %1 and %2, and
    // the following arg(slot) fills %3. Lists without year columns pass slot 0.
    return QStringLiteral("Id, Anno, Numero, Sub, Cap, Art, Oggetto, Descrizione, CodResp, Responsabile, "
                          "Classificazione, Soggetto, Vincolo, ImportoBak, %1 AS Importo, Causa, Motivazione, "
                          "%2 AS Dubbio, %3 AS Slot")
        .arg(amount, kind.isRevenue() ? QStringLiteral("Dubbio") : QStringLiteral("0"))
        .arg(slot);
}

// A sector left empty sorts last, on either kind of store.
const QString kSectorOrder = QStringLiteral("CASE WHEN CodResp IS NULL THEN 1 ELSE 0 END, CodResp");

// The common tail of the sort keys, after each list's own leading keys; the ByYear query writes
// its own ORDER BY with Cap and Art between year and number.
QString residueOrder()
{
    return QStringLiteral("Anno, %1, Sub").arg(Reassessment::numberOrder());
}

// Index slot - 1 maps slots 1 to 4 to these columns, in the same order as ReassessmentYear::kSlots
// in reimputedYearLabel.
const QStringList kSlotColumns = {"ResAnno1", "ResAnno2", "ResAnno3", "ResOltre"};

} // namespace

QString reimputedYearLabel(const ReassessmentYear& year, int slot)
{
    // Rows of the lists other than re-imputations carry slot 0, so they get an empty label, and
    // kSlots is never indexed outside its four entries.
    if (slot < 1 || slot > 4)
        return QString();
    return year.caption(ReassessmentYear::kSlots[slot - 1]);
}

// Returns the statement as separate lines, one clause per entry.
QStringList YearListing::sql(Document document, ResidueKind kind)
{
    const QString table = kind.table();
    switch (document) {
    case Document::Eliminations:
        return {QStringLiteral("SELECT ") + columns(kind, QStringLiteral("ResEliminato"), 0),
                QStringLiteral("FROM ") + table,
                QStringLiteral("WHERE ") + nonZero(QStringLiteral("ResEliminato")),
                QStringLiteral("ORDER BY ") + kSectorOrder + QStringLiteral(", ") + residueOrder()};
    case Document::Reimputations: {
        // One branch per slot column: a residue re-imputed to three years yields three rows. UNION
        // ALL keeps such rows even when their columns coincide. The derived table lets ORDER BY
        // use the Slot alias across the whole union.
        QStringList lines{QStringLiteral("SELECT * FROM (")};
        for (int slot = 1; slot <= 4; ++slot) {
            const QString& column = kSlotColumns[slot - 1];
            lines.append(QStringLiteral("  SELECT ") + columns(kind, column, slot) + QStringLiteral(" FROM ") + table
                         + QStringLiteral(" WHERE ") + nonZero(column) + (slot < 4 ? " UNION ALL" : ""));
        }
        // Sorting by Slot first keeps the rows in the order reportDataSet groups them: year
        // re-imputed to, then sector. COALESCE sorts a NULL classification together with empty
        // ones.
        lines << QStringLiteral(") r")
              << QStringLiteral("ORDER BY Slot, ") + kSectorOrder + QStringLiteral(", COALESCE(Classificazione, ''), ")
                     + residueOrder();
        return lines;
    }
    case Document::Stralcio:
        // Stralcio lists the eliminated amount, but only for rows whose Causa is exactly
        // 'stralcio', ordered by debtor.
        return {QStringLiteral("SELECT ") + columns(kind, QStringLiteral("ResEliminato"), 0),
                QStringLiteral("FROM ") + table,
                QStringLiteral("WHERE Causa = 'stralcio' AND ") + nonZero(QStringLiteral("ResEliminato")),
                QStringLiteral("ORDER BY COALESCE(Soggetto, ''), ") + residueOrder()};
    case Document::ByYear:
    default:
        // Any other document value, including ones this class has no list for, falls back to the
        // kept-residues query. Anno, Cap, Art is the same order as the ByYear grouping.
        return {QStringLiteral("SELECT ") + columns(kind, QStringLiteral("ResMantenuto"), 0),
                QStringLiteral("FROM ") + table,
                QStringLiteral("WHERE ") + nonZero(QStringLiteral("ResMantenuto")),
                QStringLiteral("ORDER BY Anno, Cap, Art, %1, Sub").arg(Reassessment::numberOrder())};
    }
}

YearListing::YearListing(LocalStore* store, const ReassessmentYear& year, Document document)
    : qEntrate(QStringLiteral("qAnnoE"), store), qUscite(QStringLiteral("qAnnoU"), store), m_year(year),
      m_document(document)
{
    // Both kinds are configured even for Stralcio; open() decides which are read. The lambda
    // captures this to reach m_year, and the DataSets are members of the same object.
    for (const ResidueKind kind : ResidueKind::both()) {
        DataSet& ds = query(kind);
        ds.setSql(sql(document, kind));
        ds.setReadOnly(true);
        ds.setUpdateTable(kind.table());
        // These names and types must match columns(). The last three are calculated and filled by
        // calcFields for each row.
        declareFields(ds);
        ds.calcFields = [this, kind](DataSet& d) { calcFields(d, kind); };
    }
}

QList<ResidueKind> YearListing::kinds() const
{
    if (m_document == Document::Stralcio)
        return {ResidueKind::Revenue};
    return {ResidueKind::Revenue, ResidueKind::Expenditure};
}

// The same name is the report alias for Importo and the field that listColumns reads for the
// amount column.
QString YearListing::amountName() const
{
    switch (m_document) {
    case Document::Eliminations:
        return QStringLiteral("Eliminato");
    case Document::Reimputations:
        return QStringLiteral("Reimputato");
    case Document::Stralcio:
        return QStringLiteral("Stralciato");
    default:
        return QStringLiteral("Mantenuto");
    }
}

void YearListing::declareFields(DataSet& ds)
{
    ds.addField("Id", FieldType::Int4);
    ds.addField("Anno", FieldType::Int2);
    ds.addField("Numero", FieldType::Text, 8);
    ds.addField("Sub", FieldType::Int2);
    ds.addField("Cap", FieldType::Int4);
    ds.addField("Art", FieldType::Int2);
    ds.addField("Oggetto", FieldType::Text, 255);
    ds.addField("Descrizione", FieldType::Text, 255);
    ds.addField("CodResp", FieldType::Int2);
    ds.addField("Responsabile", FieldType::Text, 255);
    ds.addField("Classificazione", FieldType::Text, 7);
    ds.addField("Soggetto", FieldType::Text, 255);
    ds.addField("Vincolo", FieldType::Text, 1);
    ds.addField("ImportoBak", FieldType::Real);
    ds.addField("Importo", FieldType::Real);
    ds.addField("Causa", FieldType::Text, 20);
    ds.addField("Motivazione", FieldType::Text, 1000);
    ds.addField("Dubbio", FieldType::Bool);
    ds.addField("Slot", FieldType::Int2);
    // Nine characters fit a formatted code such as "01.03.103".
    ds.addCalculatedField("Codice", FieldType::Text, 9);
    ds.addCalculatedField("CausaVoce", FieldType::Text, 40);
    ds.addCalculatedField("Esercizio", FieldType::Text, 20);
}

void YearListing::calcFields(DataSet& ds, ResidueKind kind)
{
    // The classification as it is written ("01.03.103"); a code that does
    // not read as one is printed as stored.
    const QString digits = ds.fieldByName(QStringLiteral("Classificazione")).asString();
    const auto classification = Classification::parse(kind, digits);
    ds.fieldByName(QStringLiteral("Codice")).setValue(classification ? classification->code() : digits);
    const QString cause = ds.fieldByName(QStringLiteral("Causa")).asString();
    // A cause text that EliminationCauses does not recognise is shown as stored.
    const auto known = EliminationCauses::fromText(kind, cause);
    ds.fieldByName(QStringLiteral("CausaVoce")).setValue(known ? EliminationCauses::label(*known) : cause);
    // Rows with slot 0 get an empty Esercizio (see reimputedYearLabel).
    ds.fieldByName(QStringLiteral("Esercizio"))
        .setValue(reimputedYearLabel(m_year, ds.fieldByName(QStringLiteral("Slot")).asInteger()));
}

ReportDataSet YearListing::reportDataSet(ResidueKind kind)
{
    // Each pair gives the name the report uses and the DataSet field it reads, where the two
    // differ. The report's Classificazione reads the formatted Codice, the amount name reads
    // Importo, and Causa reads the cause's label.
    const QList<ReportAlias> aliases = {
        {"Id", ""},           {"Anno", ""},          {"Numero", ""},           {"Sub", ""},
        {"Cap", ""},          {"Art", ""},           {"Oggetto", ""},          {"Descrizione", ""},
        {"CodResp", ""},      {"Responsabile", ""},  {"Classificazione", "Codice"}, {"Soggetto", ""},
        {"Vincolo", ""},      {"ImportoBak", ""},    {amountName(), "Importo"}, {"Causa", "CausaVoce"},
        {"Motivazione", ""},  {"Dubbio", ""},        {"Esercizio", ""}};
    ReportDataSet binding(kind.isRevenue() ? QStringLiteral("Entrate") : QStringLiteral("Uscite"), &query(kind),
                          aliases);
    // A NULL or empty sector code becomes "Settore non indicato"; code 3 gives "Settore 3".
    const auto sector = [](const QVariant& code) {
        return code.isNull() || code.toString().isEmpty() ? QStringLiteral("Settore non indicato")
                                                          : QStringLiteral("Settore ") + code.toString();
    };
    switch (m_document) {
    case Document::ByYear:
        // Chapters within each year, with their totals; the years' totals after the list.
        binding.setGroupBy(
            {QStringLiteral("Anno"), QStringLiteral("Cap"), QStringLiteral("Art")},
            [](const QVariantList& v) {
                // For example "Anno 2022 · Cap/Art. 1010/1", with the description taken from
                // Oggetto.
                return QStringLiteral("Anno %1 \u00b7 Cap/Art. %2/%3")
                    .arg(v.value(0).toString(), v.value(1).toString(), v.value(2).toString());
            },
            {QStringLiteral("Oggetto")});
        binding.setSubtotalsBy(QStringLiteral("Anno"), [](const QVariant& year) {
            return QStringLiteral("anno di provenienza ") + year.toString();
        });
        break;
    case Document::Eliminations:
        binding.setGroupBy(
            {QStringLiteral("CodResp")}, [sector](const QVariantList& v) { return sector(v.value(0)); },
            {QStringLiteral("Responsabile")});
        // Causes that are blank or only spaces share a single "non indicata" subtotal.
        binding.setSubtotalsBy(QStringLiteral("Causa"), [](const QVariant& cause) {
            const QString label = cause.toString().trimmed();
            return label.isEmpty() ? QStringLiteral("non indicata") : label;
        });
        break;
    case Document::Reimputations: {
        // "esercizio 2025" ... "oltre il 2027": in this order as texts too.
        const auto year = [](const QVariant& label) {
            const QString text = label.toString();
            return text.startsWith(u'o') ? text : QStringLiteral("esercizio ") + text;
        };
        binding.setGroupBy(
            {QStringLiteral("Esercizio"), QStringLiteral("CodResp")},
            [year, sector](const QVariantList& v) {
                QString label = year(v.value(0));
                // The label is never empty, because it is either prefixed or starts with 'o'. The
                // capital gives "Esercizio 2025 · Settore 3" for the group heading, while
                // subtotals keep the lowercase form.
                label[0] = label[0].toUpper();
                return label + QStringLiteral(" \u00b7 ") + sector(v.value(1));
            },
            {QStringLiteral("Responsabile")});
        binding.setSubtotalsBy(QStringLiteral("Esercizio"), year);
        break;
    }
    case Document::Stralcio:
    default:
        // The stralcio list is flat, with no groups or subtotals.
        break;
    }
    return binding;
}

void YearListing::open()
{
    // Closing both first leaves a kind outside kinds() closed, so variables() reports it as having
    // no rows. Reopening re-reads the store.
    for (const ResidueKind kind : ResidueKind::both())
        query(kind).close();
    for (const ResidueKind kind : kinds())
        query(kind).open();
}

void YearListing::close()
{
    qEntrate.close();
    qUscite.close();
}

QHash<QString, QString> YearListing::variables()
{
    // The header fields come from YearDocuments; only the two row flags are added here.
    QHash<QString, QString> v = YearDocuments::headerVariables(qEntrate.store(), m_document, m_year);
    for (const ResidueKind kind : ResidueKind::both()) {
        const DataSet& ds = query(kind);
        // "Sì" only for an open query with rows; otherwise an empty string.
        v.insert(kind.isRevenue() ? QStringLiteral("entrate_righe") : QStringLiteral("uscite_righe"),
                 ds.isActive() && !ds.isEmpty() ? QStringLiteral("Sì") : QString());
    }
    return v;
}

void YearListing::bind(Report& report)
{
    // open() must come first, so that variables() sees the fresh rows when it sets the row flags.
    open();
    report.clearDataSets();
    for (const ResidueKind kind : kinds())
        report.addDataSet(reportDataSet(kind));
    YearDocuments::bindTemplate(report, m_document, variables());
}

} // namespace ostrel
