/*
 * Prints the auditor's residue sample or writes it as a one-sheet workbook, both from the same
 * header values. variables() collects the authority name, the title, the seed, the sizes, the
 * residues' hash and the command that draws the same sample again. bind declares these values for
 * a template and adds one data set row per sampled item. writeXlsx writes them as heading and note
 * lines above a table with the same columns. Amounts travel as integer cents and are converted
 * only when placed in a cell; the reimputed amount is the sum of the four yearly shares.
 */
#include "AuditSampleReport.h"

#include "Authority.h"
#include "ReportRules.h"

#include "core/platform/Money.h"
#include "core/xlsx/XlsxDocument.h"
#include "core/xlsx/XlsxWriter.h"
#include "reportengine/Report.h"

namespace ostrel::AuditSampleReport {

namespace {

QVariant euros(qint64 cents)
{
    // Example: 12345 cents becomes 123.45.
    return double(cents) / 100.0;
}

QHash<QString, QString> variables(LocalStore& store, const AuditSample::Sample& sample, const ReassessmentYear& year)
{
    // The name is empty when tEnte has no row; read opens its own data set on the store.
    return {{QStringLiteral("ente"), Authority::read(&store).name},
            {QStringLiteral("titolo"), QStringLiteral("Campione di residui per il revisore - residui al 31/12/%1")
                                           .arg(year.residuesYear())},
            {QStringLiteral("riaccertamento"), year.title()},
            {QStringLiteral("seme"), QString::number(sample.seed)},
            {QStringLiteral("dimensione"), QString::number(sample.size)},
            {QStringLiteral("estratti"), QString::number(sample.items.size())},
            {QStringLiteral("popolazione"), QString::number(sample.population)},
            {QStringLiteral("impronta"), sample.residuesHash},
            {QStringLiteral("comando"), QStringLiteral("ostrelctl audit-sample --size %1 --seed %2 --out FILE")
                                            .arg(sample.size)
                                            .arg(sample.seed)}};
}

} // namespace

void bind(Report& report, LocalStore& store, const AuditSample::Sample& sample, const ReassessmentYear& year)
{
    report.loadFromFile(ReportRules::templatePath(QStringLiteral("CampioneRevisore.html")));
    const QHash<QString, QString> v = variables(store, sample, year);
    // Names are sorted because QHash iteration order is unspecified, so the variables are declared
    // in a stable order.
    QStringList names = v.keys();
    names.sort();
    for (const QString& name : names)
        report.declareVariable(name);
    // The lambda holds its own copy of the map; an unknown name leaves value as it was.
    report.getValue = [v](const QString& name, QVariant& value) {
        if (const auto it = v.constFind(name); it != v.cend())
            value = *it;
    };
    using Column = ReportDataSet::Column;
    // The order of these seventeen columns must match the seventeen values appended for each item
    // below.
    const QList<Column> columns = {
        {QStringLiteral("Tipo"), ReportKind::Text},       {QStringLiteral("Anno"), ReportKind::Integer},
        {QStringLiteral("Numero"), ReportKind::Text},     {QStringLiteral("Sub"), ReportKind::Integer},
        {QStringLiteral("CapArt"), ReportKind::Text},     {QStringLiteral("Descrizione"), ReportKind::Text},
        {QStringLiteral("Settore"), ReportKind::Integer}, {QStringLiteral("Importo"), ReportKind::Amount, true},
        {QStringLiteral("Eliminato"), ReportKind::Amount, true}, {QStringLiteral("Causa"), ReportKind::Text},
        {QStringLiteral("Reimputato"), ReportKind::Amount, true}, {QStringLiteral("Mantenuto"), ReportKind::Amount, true},
        {QStringLiteral("Motivazione"), ReportKind::Text}, {QStringLiteral("Selezione"), ReportKind::Text},
        {QStringLiteral("Storia"), ReportKind::Text},     {QStringLiteral("Modifiche"), ReportKind::Text},
        {QStringLiteral("Spunta"), ReportKind::Text}};
    QList<QVariantList> rows;
    for (const AuditSample::Item& i : sample.items)
        rows.append({i.tipo, i.anno, i.numero, i.sub, QStringLiteral("%1/%2").arg(i.cap).arg(i.art), i.descrizione,
                     i.settore, euros(i.importoCents), euros(i.eliminatoCents), i.causa,
                     euros(i.reimputatoCents[0] + i.reimputatoCents[1] + i.reimputatoCents[2] + i.reimputatoCents[3]),
                     euros(i.mantenutoCents), i.motivazione, i.selezione, i.storia.join(QStringLiteral("; ")),
                     i.changeLines().join(QStringLiteral("; ")), i.controllato ? QStringLiteral("[x]") : QStringLiteral("[ ]")});
    report.addDataSet(ReportDataSet(QStringLiteral("Campione"), columns, rows));
}

void writeXlsx(LocalStore& store, const AuditSample::Sample& sample, const ReassessmentYear& year, const QString& path)
{
    using Cell = XlsxDocument::Cell;
    using Style = XlsxDocument::Style;
    const QHash<QString, QString> v = variables(store, sample, year);
    XlsxWriter book(path);
    XlsxDocument& sheet = book.addDocument(QStringLiteral("Campione"));
    // The page header carries the title and the current date.
    sheet.setPageHeader(v.value(QStringLiteral("titolo")), QDate::currentDate());
    sheet.setColumn(5, 50, true);
    sheet.setColumn(14, 50, true);
    sheet.setColumn(15, 60, true);
    // An empty authority name gives a blank line to fill in by hand.
    sheet.addLine(v.value(QStringLiteral("ente")).isEmpty() ? QStringLiteral("Ente ________________________________")
                                                            : v.value(QStringLiteral("ente")),
                  Style::Heading);
    sheet.addLine(v.value(QStringLiteral("titolo")), Style::Title);
    sheet.addLine(QStringLiteral("Seme %1, %2 residui chiesti, %3 estratti su %4; impronta dei residui (SHA-256) %5")
                      .arg(v.value(QStringLiteral("seme")), v.value(QStringLiteral("dimensione")),
                           v.value(QStringLiteral("estratti")), v.value(QStringLiteral("popolazione")),
                           v.value(QStringLiteral("impronta"))),
                  Style::Note);
    sheet.addLine(QStringLiteral("Per estrarre di nuovo lo stesso campione: %1").arg(v.value(QStringLiteral("comando"))),
                  Style::Note);
    // The titles follow the same order as the row cells below, and the item count is passed along
    // with them.
    sheet.addColumnTitles({QStringLiteral("Tipo"), QStringLiteral("Anno"), QStringLiteral("Numero"), QStringLiteral("Sub"),
                           QStringLiteral("Cap/Art."), QStringLiteral("Descrizione"), QStringLiteral("Settore"),
                           QStringLiteral("Importo"), QStringLiteral("Eliminato"), QStringLiteral("Causa"),
                           QStringLiteral("Reimputato"), QStringLiteral("Mantenuto"), QStringLiteral("Motivazione"),
                           QStringLiteral("Selezione"), QStringLiteral("Atti del settore"), QStringLiteral("Modifiche"),
                           QStringLiteral("Controllato")},
                          XlsxDocument::Table::List, int(sample.items.size()));
    // Amounts go into cells as Amount values rather than doubles; the cents are multiplied by 100
    // before being passed to fromUnits.
    const auto amount = [](qint64 cents) { return Cell(XlsxWriter::Value(Amount::fromUnits(cents * 100))); };
    for (const AuditSample::Item& i : sample.items)
        sheet.addRow({Cell(i.tipo), Cell(XlsxWriter::Value(qint64(i.anno))), Cell(i.numero),
                      Cell(XlsxWriter::Value(qint64(i.sub))), Cell(QStringLiteral("%1/%2").arg(i.cap).arg(i.art)),
                      Cell(i.descrizione), Cell(XlsxWriter::Value(qint64(i.settore))), amount(i.importoCents),
                      amount(i.eliminatoCents), Cell(i.causa),
                      amount(i.reimputatoCents[0] + i.reimputatoCents[1] + i.reimputatoCents[2] + i.reimputatoCents[3]),
                      amount(i.mantenutoCents), Cell(i.motivazione), Cell(i.selezione),
                      Cell(i.storia.join(QStringLiteral("; "))), Cell(i.changeLines().join(u'\n')),
                      Cell(i.controllato ? QStringLiteral("sì") : QString())},
                     Style::Data);
    book.close();
}

} // namespace ostrel::AuditSampleReport
