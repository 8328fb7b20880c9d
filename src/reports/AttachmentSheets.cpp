/*
 * Writes attachments 5/1 and 5/2 as one-sheet workbooks. Each writer lays out a header, describes
 * its table as a list of Line records and hands them to addLines. addLines writes inputs as
 * numbers and derived rows as formulas over the rows they come from, each carrying the value
 * AttachmentFigures gives it. It returns the sheet row of every key written so far, and a formula
 * can only point at keys in that map, so a row must come after the rows it uses, and the map is
 * passed on between tables. Notes and a dated signature block follow, and closing the writer
 * finishes the file.
 */
#include "ReportSheets.h"

#include "Attachments.h"
#include "Authority.h"

#include "core/xlsx/XlsxDocument.h"
#include "core/xlsx/XlsxWriter.h"

#include <QHash>
#include <cmath>

namespace ostrel::ReportSheets {

namespace {

using Cell = XlsxDocument::Cell;
using Style = XlsxDocument::Style;

// Rounds to whole cents first, then multiplies by 100 for Amount::fromUnits: 12.34 becomes 1234,
// then 123400.
Amount amountOf(double value)
{
    return Amount::fromUnits(std::llround(value * 100.0) * 100);
}

// A row of an attachment: its mark ("(3)"), its label, and either the
// figure it shows ("1" for PC_1 and CC_1, "Punto_a") or the rows it is
// worked out from, each with its sign, or the first and last of the rows
// it adds up. Rows without a mark are named by their figure.
struct Line {
    QString mark;
    QString label;
    QString figure;
    // In a sum only the first and last keys matter: they bound the range, and their signs go
    // unused.
    QList<std::pair<int, QString>> terms = {};
    bool atLeastZero = false; // MAX(0, ...)
    bool sum = false;         // SUM(first:last)
    bool strong = false;      // printed as a total

    // The name formulas use for this row: "(3)" for a marked row, or the figure itself, such as
    // "FondoCredito", for an unmarked one.
    QString key() const { return mark.isEmpty() ? figure : mark; }
    // Sum rows have terms too, so they count as derived and get a formula.
    bool derived() const { return !terms.isEmpty(); }
};

Line input(const QString& mark, const QString& label, const QString& figure)
{
    // Without terms or flags, addLines writes this row's figure as a plain number in the Data
    // style.
    return {mark, label, figure};
}

Line derived(const QString& mark, const QString& label, const QString& figure,
             const QList<std::pair<int, QString>>& terms, bool atLeastZero = false)
{
    // Every derived row is strong and printed as a Subtotal unless the caller clears it.
    return {mark, label, figure, terms, atLeastZero, false, true};
}

Line sumOf(const QString& mark, const QString& label, const QString& figure, const QString& first, const QString& last)
{
    // addLines turns these two keys into a range covering every row written between them.
    return {mark, label, figure, {{1, first}, {1, last}}, false, true, true};
}

// The header both attachments share: the authority on the left, the
// attachment and the resolution on the right.
void addHeader(XlsxDocument& sheet, const Authority& authority, const QString& attachment, int right,
               const QString& title, const QString& subtitle)
{
    // Each row is right + 1 cells wide, so the attachment's name and the resolution land in column
    // right. A missing name or resolution prints a blank to fill in by hand.
    QList<Cell> first(right + 1);
    first[0] = Cell::label(authority.name.isEmpty() ? QStringLiteral("Ente ________________________________")
                                                    : authority.name);
    first[right] = Cell::label(attachment);
    sheet.addRow(first, Style::Heading);
    QList<Cell> second(right + 1);
    second[right] = Cell::label(
        QStringLiteral("alla deliberazione ") +
        (authority.resolution.isEmpty() ? QStringLiteral("n. ________ del ______________") : authority.resolution));
    sheet.addRow(second, Style::Line);
    sheet.skipRow();
    sheet.addLine(title, Style::Title);
    if (!subtitle.isEmpty())
        sheet.addLine(subtitle);
}

// A note under the table, in the labels' column and wrapped there.
void addNote(XlsxDocument& sheet, const QString& text, Style style = Style::Note)
{
    // Column 0 holds the marks, so the note goes into column 1 with the labels.
    sheet.addRow({Cell(), Cell(text)}, style);
}

void addSignature(XlsxDocument& sheet, int column, QDate date)
{
    // Each row has a single filled cell, in column: the title, a line to sign on, then the date as
    // a raw value.
    sheet.skipRow();
    QList<Cell> cells(column + 1);
    cells[column] = Cell::label(QStringLiteral("Il Responsabile del Servizio Finanziario"));
    sheet.addRow(cells, Style::Line);
    sheet.skipRow();
    // The cell list is reused, so only this one cell changes from the previous row.
    cells[column] = Cell::label(QStringLiteral("________________________________"));
    sheet.addRow(cells, Style::Line);
    QList<Cell> dated(column + 1);
    dated[column].value = date;
    sheet.addRow(dated, Style::Line);
}

// Writes the rows of a table: figures as numbers, derived rows as formulas
// of the rows they come from, with the value the figures give them. The
// amounts go into `valueColumns`, each with the prefix of its figures
// ("PC_", "CC_"; none for 5/2); `signs` go beside the label. Returns the
// sheet row of every row written so far, by key.
QHash<QString, int> addLines(XlsxDocument& sheet, const QList<Line>& lines,
                             const QList<std::pair<int, QString>>& valueColumns, const AttachmentFigures& figures,
                             QHash<QString, int> rows = {}, const QHash<QString, QString>& signs = {})
{
    for (const Line& line : lines) {
        // Each row is as wide as the last value column, so valueColumns must end with its largest
        // column.
        QList<Cell> cells(valueColumns.last().first + 1);
        cells[0] = Cell(line.mark);
        cells[1] = Cell(line.label);
        if (signs.contains(line.mark))
            cells[2] = Cell(signs.value(line.mark));
        for (const auto& [column, prefix] : valueColumns) {
            // The figure is looked up as prefix plus figure, so "PC_" and "3" read PC_3. An input
            // gets this value as is; a derived row gets it as the cached result of its formula.
            const Amount value = amountOf(figures.value(prefix + line.figure));
            if (!line.derived()) {
                cells[column] = Cell(XlsxWriter::Value(value));
                continue;
            }
            QByteArray formula;
            // The range runs down this column from the first term's row to the last term's.
            if (line.sum) {
                formula = "SUM(" +
                          XlsxDocument::rangeName(column, rows.value(line.terms.first().second),
                                                  rows.value(line.terms.last().second)) +
                          ')';
            } else {
                // Terms are joined with + and −, and only a negative first term gets a leading
                // sign. For (3) in column 2 this gives the cell of (1) plus (a) minus (2), then
                // wrapped in MAX(0,...). Every key must already be in rows.
                for (const auto& [sign, key] : line.terms) {
                    if (!formula.isEmpty() || sign < 0)
                        formula += sign < 0 ? '-' : '+';
                    formula += XlsxDocument::cellName(rows.value(key), column);
                }
            }
            if (line.atLeastZero)
                formula = "MAX(0," + formula + ')';
            cells[column] = Cell::computed(formula, value);
        }
        // The row number addRow returns is stored under the line's key, and later formulas, in
        // this call or a later one, find the row through it.
        rows.insert(line.key(), sheet.addRow(cells, line.strong ? Style::Subtotal : Style::Data));
    }
    return rows;
}

} // namespace

// Builds attachment 5/1 at path with both parts side by side; date goes into the page header and
// the signature.
void writeAttachment51(Attachments& attachments, const QString& path, QDate date)
{
    const AttachmentFigures figures = attachments.figures();
    const Authority authority = Authority::read(attachments.tEnte);
    const QString title = QStringLiteral("Allegato 5/1 - Determinazione del fondo pluriennale vincolato");
    XlsxWriter book(path);
    XlsxDocument& sheet = book.addDocument(QStringLiteral("Allegato 5-1"));
    sheet.setPageHeader(title, date);
    sheet.setColumn(1, 95, true);
    sheet.setOnePage();
    addHeader(sheet, authority, QStringLiteral("Allegato 5/1"), 3,
              QStringLiteral("Determinazione del fondo pluriennale vincolato da iscrivere in entrata del bilancio "
                             "dell'esercizio 2015"),
              QStringLiteral("Riaccertamento straordinario dei residui al 1° gennaio 2015 (D.Lgs. 118/2011, art. 3, "
                             "comma 7)"));
    sheet.addColumnTitles({QString(), QString(), QStringLiteral("Parte corrente"), QStringLiteral("Conto capitale")});
    // Each figure is the suffix of an AttachmentFigures name, so with the prefixes below "3" reads
    // PC_3 and CC_3; (18) and (19) read query columns such as PC_UU_Oltre.
    const QList<Line> lines = {
        input("(1)", "Residui passivi cancellati e reimputati agli esercizi successivi", "1"),
        input("(a)", "Residui passivi cancellati e reimputati relativi a gare formalmente indette", "a"),
        input("(2)", "Residui attivi cancellati e reimputati agli esercizi successivi", "2"),
        derived("(3)", "Fondo pluriennale vincolato al 1° gennaio 2015, se positivo", "3",
                {{1, "(1)"}, {1, "(a)"}, {-1, "(2)"}}, true),
        input("(4)", "Residui passivi reimputati all'esercizio 2015", "4"),
        input("(b)",
              "Residui passivi relativi a gare formalmente indette reimputati all'esercizio 2015 "
              "(in aggiunta)",
              "b"),
        input("(5)", "Residui attivi reimputati all'esercizio 2015", "5"),
        derived("(6)", "Differenza tra residui passivi e attivi reimputati all'esercizio 2015", "6",
                {{1, "(4)"}, {1, "(b)"}, {-1, "(5)"}}),
        derived("(7)", "Fondo pluriennale vincolato al 31 dicembre 2015", "7", {{1, "(3)"}, {-1, "(6)"}}),
        derived("(8)", "Fondo pluriennale vincolato da iscrivere in entrata dell'esercizio 2016", "8", {{1, "(7)"}}),
        input("(9)", "Residui passivi reimputati all'esercizio 2016", "9"),
        input("(c)",
              "Residui passivi relativi a gare formalmente indette reimputati all'esercizio 2016 "
              "(in aggiunta)",
              "c"),
        input("(10)", "Residui attivi reimputati all'esercizio 2016", "10"),
        derived("(11)", "Differenza tra residui passivi e attivi reimputati all'esercizio 2016", "11",
                {{1, "(9)"}, {1, "(c)"}, {-1, "(10)"}}),
        derived("(12)", "Fondo pluriennale vincolato al 31 dicembre 2016", "12", {{1, "(8)"}, {-1, "(11)"}}),
        derived("(13)", "Fondo pluriennale vincolato da iscrivere in entrata dell'esercizio 2017", "13", {{1, "(12)"}}),
        input("(14)", "Residui passivi reimputati all'esercizio 2017", "14"),
        input("(d)",
              "Residui passivi relativi a gare formalmente indette reimputati all'esercizio 2017 "
              "(in aggiunta)",
              "d"),
        input("(15)", "Residui attivi reimputati all'esercizio 2017", "15"),
        derived("(16)", "Differenza tra residui passivi e attivi reimputati all'esercizio 2017", "16",
                {{1, "(14)"}, {1, "(d)"}, {-1, "(15)"}}),
        derived("(17)", "Fondo pluriennale vincolato al 31 dicembre 2017", "17", {{1, "(13)"}, {-1, "(16)"}}),
        input("(18)", "Residui passivi reimputati agli esercizi successivi al 2017", "UU_Oltre"),
        derived("(e)",
                "Residui passivi relativi a gare formalmente indette reimputati agli esercizi "
                "successivi al 2017 (in "
                "aggiunta)",
                "e", {{1, "(a)"}, {-1, "(b)"}, {-1, "(c)"}, {-1, "(d)"}}),
        input("(19)", "Residui attivi reimputati agli esercizi successivi al 2017", "EE_Oltre"),
        derived("(20)",
                "Fondo pluriennale vincolato residuo dopo gli esercizi successivi (deve risultare "
                "zero)",
                "20", {{1, "(17)"}, {-1, "(18)"}, {-1, "(e)"}, {1, "(19)"}}),
    };
    // A copy, because lines is const and the strong flags must change.
    QList<Line> rows51 = lines;
    // (e) is worked out, not a total: printed as the rows beside it.
    for (Line& line : rows51)
        line.strong = line.strong && line.mark != u"(e)";
    // Parte corrente goes in column 2 and conto capitale in column 3, each with the prefix its
    // figures carry.
    addLines(sheet, rows51, {{2, QStringLiteral("PC_")}, {3, QStringLiteral("CC_")}}, figures);
    sheet.skipRow();
    addNote(sheet,
            QStringLiteral("(3) = (1) + (a) \u2212 (2), se positivo; (6) = (4) + (b) \u2212 (5); (7) = (3) \u2212 "
                           "(6); (8) = (7); (11) = (9) + (c) \u2212 (10); (12) = (8) \u2212 (11); (13) = (12); "
                           "(16) = (14) + (d) \u2212 (15); (17) = (13) \u2212 (16); (e) = (a) \u2212 (b) \u2212 "
                           "(c) \u2212 (d); (20) = (17) \u2212 (18) \u2212 (e) + (19)."));
    // The signature block goes in the first amount column.
    addSignature(sheet, 2, date);
    book.close();
}

// Builds attachment 5/2: the result table, then its composition in groups, with each addLines call
// extending the same row map.
void writeAttachment52(Attachments& attachments, const QString& path, QDate date)
{
    const AttachmentFigures figures = attachments.figures();
    const Authority authority = Authority::read(attachments.tEnte);
    const QString title =
        QStringLiteral("Allegato 5/2 - Risultato di amministrazione dopo il riaccertamento straordinario");
    XlsxWriter book(path);
    XlsxDocument& sheet = book.addDocument(QStringLiteral("Allegato 5-2"));
    sheet.setPageHeader(title, date);
    sheet.setColumn(1, 95, true);
    sheet.setOnePage();
    addHeader(sheet, authority, QStringLiteral("Allegato 5/2"), 3,
              QStringLiteral("Risultato di amministrazione al 1° gennaio 2015 a seguito del riaccertamento "
                             "straordinario dei residui"),
              QString());
    sheet.addColumnTitles({QString(), QString(), QString(), QStringLiteral("Importo")});
    // A single amount column, column 3, with no prefix, so figures are read under their full
    // names, such as "Punto_a".
    const QList<std::pair<int, QString>> amount = {{3, QString()}};
    // (g) is an input here: its value is Punto_g, the sum of PC_3 and CC_3, written as a number,
    // since 5/1 is a separate workbook.
    const QList<Line> result = {
        input("(a)", "Risultato di amministrazione al 31 dicembre 2014 (rendiconto 2014)", "Punto_a"),
        input("(b)",
              "Residui attivi cancellati in quanto non correlati ad obbligazioni giuridiche "
              "perfezionate",
              "Punto_b"),
        input("(c)",
              "Residui passivi cancellati in quanto non correlati ad obbligazioni giuridiche "
              "perfezionate",
              "Punto_c"),
        input("(d)", "Residui attivi cancellati in quanto reimputati agli esercizi in cui sono esigibili", "Punto_d"),
        input("(e)", "Residui passivi cancellati in quanto reimputati agli esercizi in cui sono esigibili", "Punto_e"),
        input("(f)", "Residui passivi cancellati e reimputati relativi a gare formalmente indette", "Punto_f"),
        input("(g)", "Fondo pluriennale vincolato al 1° gennaio 2015", "Punto_g"),
        derived("(h)",
                "Risultato di amministrazione al 1° gennaio 2015 dopo il riaccertamento "
                "straordinario dei residui",
                "Punto_h", {{1, "(a)"}, {-1, "(b)"}, {1, "(c)"}, {-1, "(d)"}, {1, "(e)"}, {1, "(f)"}, {-1, "(g)"}}),
    };
    // The sign column beside (b) to (g), as the attachment prints it.
    const QHash<QString, QString> signs = {{"(b)", "(\u2212)"}, {"(c)", "(+)"}, {"(d)", "(\u2212)"},
                                           {"(e)", "(+)"},      {"(f)", "(+)"}, {"(g)", "(\u2212)"}};
    // The row map is kept so that (n) further down can refer to (h).
    QHash<QString, int> rows = addLines(sheet, result, amount, figures, {}, signs);

    sheet.skipRow();
    sheet.addLine(QStringLiteral("Composizione del risultato di amministrazione al 1° gennaio 2015 dopo il "
                                 "riaccertamento straordinario dei residui"),
                  Style::Heading);
    sheet.addRow({Cell(), Cell::label(QStringLiteral("Parte accantonata (1)"))}, Style::Group);
    // The unmarked rows are keyed by their figures, and the sum (i) names its first and last rows
    // by those keys.
    rows = addLines(sheet,
                    {input("", "Fondo crediti di dubbia e difficile esazione", "FondoCredito"),
                     input("", "Fondo al 31/12/2014", "FondoAl"),
                     sumOf("(i)", "Totale parte accantonata", "Punto_i", "FondoCredito", "FondoAl")},
                    amount, figures, rows);
    sheet.addRow({Cell(), Cell::label(QStringLiteral("Parte vincolata"))}, Style::Group);
    Line invested = input("(m)", "Totale parte destinata agli investimenti", "Punto_m");
    // (m) is a figure read from the query, not a formula, yet it is printed as a total.
    invested.strong = true;
    // (n) refers to (h) from the first table and to (i) from the group before, through the row map
    // carried over from those calls.
    rows = addLines(
        sheet,
        {input("", "Vincoli derivanti da leggi e dai principi contabili", "VincoloLeggi"),
         input("", "Vincoli derivanti da trasferimenti", "VincoloTrasf"),
         input("", "Vincoli derivanti dalla contrazione di mutui", "VincoloMutui"),
         input("", "Vincoli formalmente attribuiti dall'ente", "VincoloEnte"),
         input("", "Altri vincoli da specificare", "VincoloAltro"),
         sumOf("(l)", "Totale parte vincolata", "Punto_l", "VincoloLeggi", "VincoloAltro"), invested,
         derived("(n)", "Totale parte disponibile", "Punto_n", {{1, "(h)"}, {-1, "(i)"}, {-1, "(l)"}, {-1, "(m)"}})},
        amount, figures, rows);
    sheet.skipRow();
    addNote(sheet, QStringLiteral("(1) Non comprende il fondo pluriennale vincolato"));
    // The deficit note is added only when (n) is below zero.
    if (figures.value(QStringLiteral("Punto_n")) < 0)
        addNote(sheet,
                QStringLiteral("Se (n) è negativo, tale importo è iscritto tra le spese del "
                               "bilancio di previsione "
                               "2015 come disavanzo da ripianare"),
                Style::Heading);
    addNote(sheet, QStringLiteral("(g) = (3) parte corrente + (3) conto capitale dell'allegato 5/1, ciascuno se "
                                  "positivo; (h) = (a) \u2212 (b) + (c) \u2212 (d) + (e) + (f) \u2212 (g); (i), (l): "
                                  "somme delle voci; (n) = (h) \u2212 (i) \u2212 (l) \u2212 (m)."));
    // The signature block goes in the label column here.
    addSignature(sheet, 1, date);
    book.close();
}

} // namespace ostrel::ReportSheets
