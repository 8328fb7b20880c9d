/*
 * Writes the detail listing as a one-sheet XLSX workbook from the same query the printed listing
 * uses. writeListing reopens the query of the chosen kind and takes its report data set. It builds
 * the column list from the window's choices, and XlsxListing then writes one row per residue and
 * collects the parts by title. Their subtotals and the grand total are added afterwards as
 * formulas. The header text comes from the same report variables the PDF asks for, and a signature
 * block closes the sheet.
 */
#include "ReportSheets.h"

#include "Authority.h"
#include "DetailListing.h"
#include "XlsxListing.h"

#include "core/xlsx/XlsxDocument.h"
#include "core/xlsx/XlsxWriter.h"

namespace ostrel::ReportSheets {

namespace {

using Column = XlsxListing::Column;
using Kind = XlsxListing::Kind;
using Style = XlsxDocument::Style;

// An amount column. boldWhen is passed on as the column's last member; the "Da assegnare" column
// passes "NonAssegnato" there.
Column amount(const QString& title, const QStringList& fields, const QString& boldWhen = QString())
{
    return {title, fields, Kind::Amount, true, boldWhen};
}

// The columns of the listing's template, one row per residue.
QList<Column> listingColumns(const DetailChoices& c)
{
    const bool revenues = c.kind.isRevenue();
    // Any type but 0 counts as "Tipo 2", as in DetailChoices.
    const bool tipo1 = c.type == 0;
    QList<Column> columns = {{QStringLiteral("Anno"), {"Anno"}, Kind::Integer},
                             {QStringLiteral("Numero"), {"Numero"}, Kind::Text},
                             {QStringLiteral("Sub"), {"Sub"}, Kind::Integer},
                             {QStringLiteral("Cap."), {"Cap"}, Kind::Integer},
                             {QStringLiteral("Art."), {"Art"}, Kind::Integer}};
    if (!tipo1)
        columns.append({QStringLiteral("UEB"), {"UEB"}, Kind::Text});
    columns.append({QStringLiteral("Descrizione"), {"Descrizione"}, Kind::Text});
    columns.append(amount(QStringLiteral("Residuo originario"), {"ImportoBak"}));
    const QStringList eliminated =
        revenues ? QStringList{"ResEliminato"} : QStringList{"AvLibero", "AvAccantonato", "AvVincolato", "AvDestinato"};
    const QStringList reimputed = {"ResAnno1", "ResAnno2", "ResAnno3", "ResOltre"};
    // Tipo 1 gives one column to each whole field list, so for expenditures the four eliminated
    // fields share "Eliminato". Tipo 2 gives each field its own column, and the revenue eliminated
    // amount stays a single column.
    if (tipo1) {
        columns.append(amount(QStringLiteral("Eliminato"), eliminated));
        columns.append(amount(QStringLiteral("Reimputato"), reimputed));
    } else {
        if (revenues) {
            columns.append(amount(QStringLiteral("Eliminato"), eliminated));
        } else {
            const QStringList titles = {"Libero", "Accanton.", "Vincolato", "Destinato"};
            for (int i = 0; i < 4; ++i)
                columns.append(amount(titles[i], {eliminated[i]}));
        }
        const QStringList titles = {"Reimp. 2015", "Reimp. 2016", "Reimp. 2017", "Reimp. Oltre"};
        for (int i = 0; i < 4; ++i)
            columns.append(amount(titles[i], {reimputed[i]}));
    }
    columns.append(amount(QStringLiteral("Mantenuto"), {"ResMantenuto"}));
    columns.append(amount(QStringLiteral("Da assegnare"), {"DaAssegnare"}, "NonAssegnato"));
    // Only "Con dettagli" adds the responsible and the three causes, all as text.
    if (c.details) {
        columns.append({QStringLiteral("Responsabile"), {"Responsabile"}, Kind::Text});
        columns.append({QStringLiteral("Causale eliminazione"), {"Causale1"}, Kind::Text});
        columns.append({QStringLiteral("Causale reimputazione"), {"Causale2"}, Kind::Text});
        columns.append({QStringLiteral("Causale conservazione"), {"Causale3"}, Kind::Text});
    }
    // The title the residue's totals count in, by which they add up.
    columns.append({QStringLiteral("Titolo"), {}, Kind::Part});
    // Tipo 1 revenues without details give 12 columns: Anno to Descrizione, then five amounts,
    // then Titolo. Tipo 2 expenditures with details give 23.
    return columns;
}

// Asks the listing's report callback for a variable. A name it does not answer leaves the QVariant
// null, so the result is an empty string.
QString variable(const DetailChoices& c, const char* name)
{
    QVariant value;
    DetailListing::frxReport1GetValue(c, QLatin1String(name), value);
    return value.toString();
}

} // namespace

// Each of the seven characters a worksheet name cannot hold becomes "-". A title that ends up
// empty, such as one of only spaces or apostrophes, becomes "Foglio1".
QString sheetName(const QString& title)
{
    QString name = title.trimmed();
    for (QChar& ch : name)
        if (QStringView(u"[]:*?/\\").contains(ch))
            ch = u'-';
    // A name may not start or end with an apostrophe either.
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    // Leading apostrophes were removed before this cut to 31 characters and trailing ones are
    // removed after it, so the cut cannot leave one at the end.
    name = name.left(31);
    while (name.endsWith(u'\''))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Foglio1") : name;
}

void writeListing(DetailListing& listing, const QString& path, ReportProgress* progress, QDate date)
{
    const DetailChoices& c = listing.choices;
    // Both queries are closed and only the chosen kind's is opened, so the data set below reads
    // fresh rows of that kind alone.
    listing.qDettaglioE.close();
    listing.qDettaglioU.close();
    listing.query(c.kind).open();
    const ReportDataSet binding = listing.reportDataSet(c.kind);
    // The authority is read through the revenue query's store, whatever the kind.
    const QString authority = Authority::read(listing.qDettaglioE.store()).name;
    const QString title = variable(c, "titolo");

    XlsxWriter book(path);
    XlsxDocument& sheet = book.addDocument(sheetName(QStringLiteral("Dettaglio ") + c.kind.label().toLower()));
    sheet.setPageHeader(title, date);
    const QList<Column> columns = listingColumns(c);
    // Index of the "Descrizione" column, which listingColumns always includes; the widths and the
    // signature block below are placed by it.
    int description = 0;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].title == u"Descrizione")
            description = int(i);
    sheet.setColumn(description, 50);
    // The text columns after the description are the responsible and the causes, present only with
    // "Con dettagli".
    for (qsizetype i = description + 1; i < columns.size(); ++i)
        if (columns[i].kind == Kind::Text)
            sheet.setColumn(int(i), 40);

    // An authority with no name gets a blank line to fill in by hand.
    sheet.addLine(authority.isEmpty() ? QStringLiteral("Ente ________________________________") : authority,
                  Style::Heading);
    sheet.addLine(c.kind.isRevenue()
                      ? QStringLiteral("Elenco dei residui attivi al 31 dicembre 2014 oggetto del riaccertamento")
                      : QStringLiteral("Elenco dei residui passivi al 31 dicembre 2014 oggetto del riaccertamento"),
                  Style::Title);
    sheet.addLine(QStringLiteral("Riaccertamento straordinario dei residui al 1° gennaio 2015 (D.Lgs. 118/2011, "
                                 "art. 3, comma 7)"));
    sheet.addLine(title + QStringLiteral(" \u2014 ") + variable(c, "criteri"), Style::Note);

    XlsxListing table(sheet, binding, columns);
    table.write(XlsxDocument::Table::List, progress);

    // The totals by title, then the grand total: of the rows when there
    // are no groups' totals among them, else of the titles' totals.
    const int firstPart = sheet.nextRow();
    for (const auto& [key, part] : table.parts()) {
        const QString label = key;
        table.addTotals(QStringLiteral("Totale %1 (%2 residui)").arg(label, reportCount(part.count)), Style::Subtotal,
                        part.totals, [&](int column) { return table.sumOfPart(column, label); });
    }
    const int lastPart = sheet.nextRow() - 1;
    table.addTotals(QStringLiteral("Totale generale (%1 residui)").arg(reportCount(table.count())), Style::Total,
                    table.totals(), [&](int column) -> QByteArray {
                        // With no residues the grand total gets no formula.
                        if (table.count() == 0)
                            return QByteArray();
                        if (!table.grouped())
                            return table.sumOfRows(column);
                        return "SUM(" + XlsxDocument::rangeName(column, firstPart, lastPart) + ')';
                    });

    // The signature block under the description, the date where an amount goes.
    sheet.skipRow();
    // The row holds description + 2 cells, so the date lands in the column right after the
    // description, "Residuo originario".
    QList<XlsxDocument::Cell> place(description + 2);
    place[description] = XlsxDocument::Cell::label(QStringLiteral("Luogo e data: ____________________"));
    place[description + 1].value = date;
    sheet.addRow(place, Style::Line);
    sheet.skipRow();
    for (const QString& line : {QStringLiteral("Il Responsabile del Servizio Finanziario"),
                                QStringLiteral("Nome e cognome ______________________________"),
                                QStringLiteral("Firma ______________________________")}) {
        QList<XlsxDocument::Cell> cells(description + 1);
        cells[description] = XlsxDocument::Cell::label(line);
        sheet.addRow(cells, Style::Line);
    }
    book.close();
}

} // namespace ostrel::ReportSheets
