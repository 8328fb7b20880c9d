/*
 * Writes the reassessment documents as spreadsheets: the residue lists, the multi-year fund table
 * and the budget variation. Each writer opens an XlsxWriter book, adds a sheet with a page header
 * and the heading from addHeader, writes its body, ends with addSignature and closes the book.
 * Totals and derived rows are written as formulas through Cell::computed, together with the amount
 * worked out in code. writeYearListing reuses YearListing's queries and report bindings, so the
 * sheet has the same rows, groups and subtotals as the printed list. writeFpv first numbers its
 * rows, and later formulas refer back to those rows.
 */
#include "ReportSheets.h"

#include "Authority.h"
#include "XlsxListing.h"
#include "YearDocuments.h"
#include "YearFund.h"
#include "YearListing.h"

#include "core/sectors/Sectors.h"
#include "core/xlsx/XlsxDocument.h"
#include "core/xlsx/XlsxWriter.h"

#include <QHash>

namespace ostrel::ReportSheets {

namespace {

using Cell = XlsxDocument::Cell;
using Column = XlsxListing::Column;
using Kind = XlsxListing::Kind;
using Style = XlsxDocument::Style;
using Document = YearDocuments::Document;

// The authority, the resolution the document goes with, its title, the
// reassessment and whether every sector has signed, as the PDF opens.
void addHeader(XlsxDocument& sheet, LocalStore* store, const Authority& authority, const QString& title,
               const ReassessmentYear& year)
{
    // An unset name or resolution is printed as a blank line to fill in by hand.
    sheet.addLine(authority.name.isEmpty() ? QStringLiteral("Ente ________________________________") : authority.name,
                  Style::Heading);
    sheet.addLine(QStringLiteral("Allegato alla deliberazione ")
                  + (authority.resolution.isEmpty() ? QStringLiteral("n. ________ del ______________")
                                                    : authority.resolution));
    sheet.skipRow();
    sheet.addLine(title, Style::Title);
    sheet.addLine(year.title() + QStringLiteral(" (D.Lgs. 118/2011, art. 3, comma 4)"));
    // The sectors' signing summary is added only when there is a store and the reassessment is an
    // ordinary one.
    if (store && year.isOrdinary())
        sheet.addLine(Sectors::signingSummary(*store, year), Style::Note);
}

// The place, the date of the print and the signature lines, from `column`.
void addSignature(XlsxDocument& sheet, int column, QDate date)
{
    sheet.skipRow();
    // The label goes in `column` and the date in the next cell; the cells before stay empty, so
    // the signature lines up with the chosen column.
    QList<Cell> place(column + 2);
    place[column] = Cell::label(QStringLiteral("Luogo e data: ____________________"));
    place[column + 1].value = date;
    sheet.addRow(place, Style::Line);
    sheet.skipRow();
    for (const QString& line : {QStringLiteral("Il Responsabile del Servizio Finanziario"),
                                QStringLiteral("Nome e cognome ______________________________"),
                                QStringLiteral("Firma ______________________________")}) {
        // Each signature line is a row of its own, also starting at `column`.
        QList<Cell> cells(column + 1);
        cells[column] = Cell::label(line);
        sheet.addRow(cells, Style::Line);
    }
}

// Small builders for columns that read one field, one per kind.
Column amount(const QString& title, const QString& field)
{
    return {title, {field}, Kind::Amount, true};
}

Column integer(const QString& title, const QString& field)
{
    return {title, {field}, Kind::Integer};
}

Column text(const QString& title, const QString& field)
{
    return {title, {field}, Kind::Text};
}

// The columns of a list, as its template prints them.
QList<Column> listColumns(const YearListing& listing, ResidueKind kind)
{
    // For residuesYear 2024 this gives "Residuo al 31/12/2024".
    const QString residue = QStringLiteral("Residuo al 31/12/%1").arg(listing.year().residuesYear());
    const QList<Column> key = {integer("Anno", "Anno"), text("Numero", "Numero"), integer("Sub", "Sub")};
    const QList<Column> chapter = {integer("Cap.", "Cap"), integer("Art.", "Art")};
    const Column described = text("Descrizione", "Descrizione");
    // The field is the amount's name, which reportDataSet aliases to the Importo column.
    const Column listed = amount(listing.amountName(), listing.amountName());
    switch (listing.document()) {
    case Document::Eliminations:
        return key + chapter
               + QList<Column>{described, text("Vincolo", "Vincolo"), amount(residue, "ImportoBak"), listed,
                               Column(QStringLiteral("Causa"), {}, Kind::Part), text("Motivazione", "Motivazione")};
    case Document::Reimputations:
        // A residue re-imputed to several years is on as many rows: its amount is not added up.
        return QList<Column>{text("Classificazione", "Classificazione")} + key + chapter
               + QList<Column>{described, Column(residue, {"ImportoBak"}, Kind::Amount), listed,
                               Column(QStringLiteral("Esercizio di reimputazione"), {}, Kind::Part)};
    case Document::Stralcio:
        return QList<Column>{text("Debitore", "Soggetto")} + key + chapter
               + QList<Column>{described, amount(residue, "ImportoBak"), listed,
                               text("Motivazione", "Motivazione")};
    case Document::ByYear:
    default: {
        QList<Column> columns = chapter + key
                                + QList<Column>{described, text("Classificazione", "Classificazione"),
                                                amount(residue, "ImportoBak"), listed};
        // Only revenue rows carry a real Dubbio value; the expenditure query returns a constant 0.
        if (kind.isRevenue())
            columns.append(Column(QStringLiteral("Dubbio"), {"Dubbio"}, Kind::Flag));
        return columns;
    }
    }
}

QString kindHeading(const YearListing& listing, ResidueKind kind)
{
    // The stralcio list has one sheet, for revenues, so it gets its own heading.
    if (listing.document() == Document::Stralcio)
        return QStringLiteral("Crediti stralciati");
    return kind.isRevenue() ? QStringLiteral("Residui attivi") : QStringLiteral("Residui passivi");
}

// A row of an attachment-like table: its mark, its label, and the figure it
// shows in each part's column, or the rows it is worked out from.
struct Line {
    // The row's number, as printed in brackets and as used in the figures' keys and in terms.
    int mark;
    QString label;
    // Each term adds (+1) or subtracts (-1) the row with that mark; an empty list means the row
    // shows its figure as a plain value.
    QList<std::pair<int, int>> terms = {}; // (sign, mark)
    // Wraps the formula in MAX(0, …). strong prints the row in the subtotal style.
    bool atLeastZero = false;
    bool strong = false;
};

} // namespace

// Writes one sheet for each kind the listing lists, after reopening its queries.
void writeYearListing(YearListing& listing, const QString& path, ReportProgress* progress, QDate date)
{
    listing.open();
    const Authority authority = Authority::read(listing.qEntrate.store());
    const QString title = YearDocuments::title(listing.document(), listing.year().residuesYear());
    const QString rows = listing.document() == Document::Reimputations ? QStringLiteral("quote")
                                                                      : QStringLiteral("residui");
    XlsxWriter book(path);
    for (const ResidueKind kind : listing.kinds()) {
        const QString heading = kindHeading(listing, kind);
        XlsxDocument& sheet = book.addDocument(sheetName(heading));
        sheet.setPageHeader(title, date);
        const QList<Column> columns = listColumns(listing, kind);
        // Stays 0 if there is no Descrizione column. It sets that column's width and where the
        // signature starts.
        int description = 0;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns[i].title == u"Descrizione")
                description = int(i);
            if (columns[i].title == u"Motivazione")
                sheet.setColumn(int(i), 60, true);
            if (columns[i].title == u"Debitore")
                sheet.setColumn(int(i), 40);
        }
        sheet.setColumn(description, 50);
        addHeader(sheet, listing.qEntrate.store(), authority, title, listing.year());
        sheet.addLine(heading, Style::Heading);

        const ReportDataSet binding = listing.reportDataSet(kind);
        XlsxListing table(sheet, binding, columns);
        table.write(XlsxDocument::Table::List, progress);
        // Part subtotals are written from this row on, right under the table; the grand total adds
        // up this range.
        const int firstPart = sheet.nextRow();
        // The years of origin are added up by the Anno column, a number;
        // the other lists' parts have a column of their own.
        int yearColumn = -1;
        // Only the ByYear list sums its parts by the Anno column; for the others yearColumn stays
        // -1 and each part uses sumOfPart.
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (listing.document() == Document::ByYear && columns[i].title == u"Anno")
                yearColumn = int(i);
        const QString partTotal = listing.document() == Document::Eliminations ? QStringLiteral("Totale per causa: %1")
                                                                                 : QStringLiteral("Totale %1");
        for (const auto& [key, part] : table.parts()) {
            const QString label = key;
            // For ByYear a part key ends with the year, as in "anno di provenienza 2022". Its last
            // word, 2022, becomes the SUMIFS criterion on the Anno column over the table's rows.
            table.addTotals(partTotal.arg(label) + QStringLiteral(" (%1 %2)").arg(reportCount(part.count), rows),
                            Style::Subtotal, part.totals, [&](int column) -> QByteArray {
                                if (yearColumn < 0)
                                    return table.sumOfPart(column, label);
                                return "SUMIFS(" + XlsxDocument::rangeName(column, table.firstRow(), table.lastRow())
                                       + ',' + XlsxDocument::rangeName(yearColumn, table.firstRow(), table.lastRow())
                                       + ',' + label.section(u' ', -1).toLatin1() + ')';
                            });
        }
        // Stays below firstPart when there are no parts; in that case the range is not used.
        const int lastPart = sheet.nextRow() - 1;
        const bool parts = !table.parts().empty();
        // An empty table gets no formula. An ungrouped table sums its rows. A grouped one sums the
        // part subtotals between firstPart and lastPart, or gets no formula when it has no parts.
        table.addTotals(QStringLiteral("Totale %1 (%2 %3)").arg(heading.toLower(), reportCount(table.count()), rows),
                        Style::Total, table.totals(), [&](int column) -> QByteArray {
                            if (table.count() == 0)
                                return QByteArray();
                            // Of the rows, unless groups' totals are among them.
                            if (!table.grouped())
                                return table.sumOfRows(column);
                            if (parts)
                                return "SUM(" + XlsxDocument::rangeName(column, firstPart, lastPart) + ')';
                            return QByteArray();
                        });
        // The signature lines start under the description column.
        addSignature(sheet, description, date);
    }
    book.close();
}

void writeFpv(LocalStore& store, const FpvChain& chain, const ReassessmentYear& year, const QString& path, QDate date)
{
    const Authority authority = Authority::read(&store);
    const QString title = YearDocuments::title(Document::Fpv, year.residuesYear());
    // The captions of the three years after the residues' year, used in the row labels.
    const QString y1 = year.caption(ReassessmentYear::Slot::FirstYear);
    const QString y2 = year.caption(ReassessmentYear::Slot::SecondYear);
    const QString y3 = year.caption(ReassessmentYear::Slot::ThirdYear);
    const QString n = QString::number(year.residuesYear());
    XlsxWriter book(path);
    XlsxDocument& sheet = book.addDocument(QStringLiteral("Fondo pluriennale"));
    sheet.setPageHeader(title, date);
    // Column 1 holds the long row labels, wrapped.
    sheet.setColumn(1, 95, true);
    sheet.setOnePage();
    addHeader(sheet, &store, authority, title, year);
    sheet.addColumnTitles({QString(), QString(), QStringLiteral("Parte corrente"), QStringLiteral("Conto capitale")});
    // The rows as the template numbers them; fpvFigures gives their values.
    const QList<Line> lines = {
        {1, QStringLiteral("Residui passivi reimputati agli esercizi successivi")},
        {2, QStringLiteral("Residui attivi reimputati agli esercizi successivi")},
        {3,
         QStringLiteral("Fondo pluriennale vincolato di spesa dell'esercizio %1 e di entrata dell'esercizio %2, se "
                        "positivo")
             .arg(n, y1),
         {{1, 1}, {-1, 2}},
         true,
         true},
        {4, QStringLiteral("Residui passivi reimputati all'esercizio %1").arg(y1)},
        {5, QStringLiteral("Residui attivi reimputati all'esercizio %1").arg(y1)},
        {6, QStringLiteral("Differenza tra residui passivi e attivi reimputati all'esercizio %1").arg(y1),
         {{1, 4}, {-1, 5}}, false, true},
        {7, QStringLiteral("Fondo pluriennale vincolato al 31 dicembre %1").arg(y1), {{1, 3}, {-1, 6}}, false, true},
        {8, QStringLiteral("Fondo pluriennale vincolato da iscrivere in entrata dell'esercizio %1").arg(y2), {{1, 7}},
         false, true},
        {9, QStringLiteral("Residui passivi reimputati all'esercizio %1").arg(y2)},
        {10, QStringLiteral("Residui attivi reimputati all'esercizio %1").arg(y2)},
        {11, QStringLiteral("Differenza tra residui passivi e attivi reimputati all'esercizio %1").arg(y2),
         {{1, 9}, {-1, 10}}, false, true},
        {12, QStringLiteral("Fondo pluriennale vincolato al 31 dicembre %1").arg(y2), {{1, 8}, {-1, 11}}, false, true},
        {13, QStringLiteral("Fondo pluriennale vincolato da iscrivere in entrata dell'esercizio %1").arg(y3),
         {{1, 12}}, false, true},
        {14, QStringLiteral("Residui passivi reimputati all'esercizio %1").arg(y3)},
        {15, QStringLiteral("Residui attivi reimputati all'esercizio %1").arg(y3)},
        {16, QStringLiteral("Differenza tra residui passivi e attivi reimputati all'esercizio %1").arg(y3),
         {{1, 14}, {-1, 15}}, false, true},
        {17, QStringLiteral("Fondo pluriennale vincolato al 31 dicembre %1").arg(y3), {{1, 13}, {-1, 16}}, false,
         true},
        {18, QStringLiteral("Residui passivi reimputati agli esercizi successivi al %1").arg(y3)},
        {19, QStringLiteral("Residui attivi reimputati agli esercizi successivi al %1").arg(y3)},
        {20, QStringLiteral("Fondo pluriennale vincolato residuo dopo gli esercizi successivi (deve risultare zero)"),
         {{1, 17}, {-1, 18}, {1, 19}}, false, true},
    };
    // The keys are a prefix plus the mark, such as "PC_3" or "CC_3"; a key that is missing reads
    // as a default Amount.
    QHash<QString, Amount> figures;
    for (const auto& [name, value] : YearFund::fpvFigures(chain))
        figures.insert(name, value);
    // Maps each mark to the sheet row it was written on. It is filled as lines are added, so a
    // term can only refer to a mark listed above it; an unknown mark reads as row 0.
    QHash<int, int> rows;
    for (const Line& line : lines) {
        QList<Cell> cells(4);
        cells[0] = Cell(QStringLiteral("(%1)").arg(line.mark));
        cells[1] = Cell(line.label);
        // Column 2 is the current part (PC_) and column 3 the capital part (CC_).
        for (const auto& [column, prefix] : {std::pair{2, "PC_"}, std::pair{3, "CC_"}}) {
            const Amount value = figures.value(QLatin1String(prefix) + QString::number(line.mark));
            if (line.terms.isEmpty()) {
                cells[column] = Cell(XlsxWriter::Value(value));
                continue;
            }
            QByteArray formula;
            for (const auto& [sign, mark] : line.terms) {
                // A leading positive term gets no sign. Row 20's terms (17), -(18), +(19) give
                // cell17-cell18+cell19; row 3 becomes MAX(0,cell1-cell2).
                if (!formula.isEmpty() || sign < 0)
                    formula += sign < 0 ? '-' : '+';
                formula += XlsxDocument::cellName(rows.value(mark), column);
            }
            if (line.atLeastZero)
                formula = "MAX(0," + formula + ')';
            // The formula is stored with the figure fpvFigures gives for the same key.
            cells[column] = Cell::computed(formula, value);
        }
        // addRow returns the row it wrote, which later terms use.
        rows.insert(line.mark, sheet.addRow(cells, line.strong ? Style::Subtotal : Style::Data));
    }
    sheet.skipRow();
    sheet.addRow({Cell(), Cell(QStringLiteral(
                              "(3) = (1) \u2212 (2), se positivo; (6) = (4) \u2212 (5); (7) = (3) \u2212 (6); (8) = "
                              "(7); (11) = (9) \u2212 (10); (12) = (8) \u2212 (11); (13) = (12); (16) = (14) \u2212 "
                              "(15); (17) = (13) \u2212 (16); (20) = (17) \u2212 (18) + (19)."))},
                 Style::Note);
    // This note appears only when amounts were re-imputed outside the fund on either side.
    if (chain.outsideExpenditure.units() != 0 || chain.outsideRevenue.units() != 0)
        sheet.addRow({Cell(), Cell(QStringLiteral("Quote reimputate di titoli che non si reimputano, escluse dal "
                                                  "fondo: spese %1, entrate %2.")
                                       .arg(formatReportAmount(chain.outsideExpenditure.toDouble()),
                                            formatReportAmount(chain.outsideRevenue.toDouble())))},
                     Style::Heading);

    // The fund year by year, its end worked out from its start.
    sheet.skipRow();
    sheet.addLine(QStringLiteral("Il fondo anno per anno"), Style::Heading);
    // Under the chain's columns: the part and year where its labels are.
    sheet.addColumnTitles({QString(), QStringLiteral("Parte ed esercizio"), QStringLiteral("Fondo iniziale"),
                           QStringLiteral("Spese reimputate"), QStringLiteral("Entrate reimputate"),
                           QStringLiteral("Fondo finale"), QStringLiteral("Esito")});
    // The current part first, then the capital part, with one row for each year of the chain.
    for (const FpvPartChain* c : {&chain.current, &chain.capital}) {
        const QString part = c->part == BudgetPart::Capital ? QStringLiteral("Conto capitale")
                                                            : QStringLiteral("Parte corrente");
        for (const FpvYear& y : c->years) {
            const int row = sheet.nextRow();
            // Final fund = start - re-imputed expenditure + re-imputed revenue. For example 100 -
            // 40 + 10 = 70.
            const QByteArray end = XlsxDocument::cellName(row, 2) + '-' + XlsxDocument::cellName(row, 3) + '+'
                                   + XlsxDocument::cellName(row, 4);
            QString verdict = YearFund::fpvVerdict(y);
            // The verdict is followed by the deficit when that is positive, otherwise by the
            // surplus.
            if (!verdict.isEmpty())
                verdict += QStringLiteral(" di ")
                           + formatReportAmount((y.deficit.units() > 0 ? y.deficit : y.surplus).toDouble());
            Cell outcome(verdict);
            outcome.bold = true;
            sheet.addRow({Cell(), Cell(part + QStringLiteral(", ") + year.caption(y.slot)),
                          Cell(XlsxWriter::Value(y.fundAtStart)),
                          Cell(XlsxWriter::Value(y.expenditure)), Cell(XlsxWriter::Value(y.revenue)),
                          Cell::computed(end, y.fundAtEnd), outcome},
                         Style::Data);
        }
    }
    addSignature(sheet, 1, date);
    book.close();
}

void writeVariation(LocalStore& store, const BudgetVariation& variation, const ReassessmentYear& year,
                    const QString& path, QDate date)
{
    const Authority authority = Authority::read(&store);
    const QString title = YearDocuments::title(Document::Variation, year.residuesYear());
    XlsxWriter book(path);
    XlsxDocument& sheet = book.addDocument(QStringLiteral("Variazione"));
    sheet.setPageHeader(title, date);
    sheet.setColumn(1, 70, true);
    sheet.setColumn(3, 40, true);
    addHeader(sheet, &store, authority, title, year);
    sheet.addColumnTitles({QStringLiteral("Codice"), QStringLiteral("Voce"), QStringLiteral("Importo"),
                           QStringLiteral("Esito")});
    // One block for each year of the variation: revenues, expenditures, then their difference.
    for (const VariationYear& y : variation.years) {
        sheet.addRow({Cell::label(QStringLiteral("Esercizio %1").arg(y.year))}, Style::Group);
        // A side's lines and their total, a SUM of them; the total's row.
        const auto side = [&](const QString& heading, const QList<VariationLine>& lines, const QString& label,
                              Amount total) {
            sheet.addRow({Cell(), Cell::label(heading)}, Style::Heading);
            const int first = sheet.nextRow();
            for (const VariationLine& line : lines)
                sheet.addRow(
                    {Cell(YearFund::printedCode(line)), Cell(line.label), Cell(XlsxWriter::Value(line.amount))},
                    Style::Data);
            const int last = sheet.nextRow() - 1;
            // A side with no lines gets the formula 0, because a SUM range from first to last
            // would be inverted.
            const QByteArray formula = lines.isEmpty() ? QByteArray("0")
                                                       : "SUM(" + XlsxDocument::rangeName(2, first, last) + ')';
            return sheet.addRow({Cell(), Cell(label), Cell::computed(formula, total)}, Style::Subtotal);
        };
        const int revenue = side(QStringLiteral("Entrate"), y.revenue, QStringLiteral("Totale entrate"),
                                 y.revenueTotal());
        const int spending = side(QStringLiteral("Spese"), y.expenditure, QStringLiteral("Totale spese"),
                                  y.expenditureTotal());
        Cell verdict(y.balanced() ? QStringLiteral("in pareggio")
                                  : QStringLiteral("non in pareggio: le entrate reimputate superano le spese "
                                                   "reimputate"));
        // Bold only when the year is not balanced.
        verdict.bold = !y.balanced();
        // The difference refers to the two total rows, revenues minus expenditures, in column 2.
        sheet.addRow({Cell(), Cell(QStringLiteral("Differenza tra entrate e spese")),
                      Cell::computed(XlsxDocument::cellName(revenue, 2) + '-' + XlsxDocument::cellName(spending, 2),
                                     y.imbalance()),
                      verdict},
                     Style::Total);
        sheet.skipRow();
    }
    addSignature(sheet, 1, date);
    book.close();
}

} // namespace ostrel::ReportSheets
