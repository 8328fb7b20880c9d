/*
 * Writes one worksheet row by row on top of libxlsxwriter. addLine, addRow and addColumnTitles
 * each write at the current row and advance it. write picks each cell's format from its kind, the
 * row's style and the column settings, and records the widest content per column. Formats are made
 * once per combination and cached. Column settings are read as rows are written, so setColumn must
 * come before the rows it should affect. finish, after the last row, applies the widths, frozen
 * titles, page setup, header, footer and ignored errors.
 */
#include "XlsxDocument.h"

#include "XlsxWorkbook.h"

#include <algorithm>

namespace ostrel {

namespace {

// The width cap for a column that setColumn never set.
constexpr int kDefaultMaxWidth = 60;
// Excel's limit for a cell's text.
constexpr int kMaxText = 32767;

// Relies on the enum order: ColumnTitles and every style declared after it are table rows, with
// borders and padded width.
bool isTableRow(XlsxDocument::Style style)
{
    return style >= XlsxDocument::Style::ColumnTitles;
}

// A text as a cell can hold it: XML has no place for control characters.
QByteArray cellText(const QString& text)
{
    // left counts UTF-16 units, so the limit is in those units; then control characters other than
    // newline and tab become spaces.
    QString clean = text.left(kMaxText);
    for (QChar& c : clean)
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
            c = u' ';
    return clean.toUtf8();
}

// E.g. "ab\ncdef" gives 4, the width a wrapped cell needs.
int longestLine(const QString& text)
{
    int longest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        longest = std::max(longest, int(line.size()));
    return longest;
}

// Page header and footer text: "&" starts a code there.
QString headerText(const QString& text)
{
    // Truncated to 180 characters, then each "&" is doubled so that "A&B" prints as written.
    QString out = text.left(180);
    return out.replace(u'&', QStringLiteral("&&"));
}

} // namespace

// A label runs on over the empty cells after it: no wrapping, no side borders and no part in the
// column widths.
XlsxDocument::Cell XlsxDocument::Cell::label(const QString& text)
{
    Cell c(text);
    c.runsOn = true;
    return c;
}

// The value is written as the formula's cached result, shown until the formula is recalculated.
XlsxDocument::Cell XlsxDocument::Cell::computed(const QByteArray& formula, Value value)
{
    Cell c(std::move(value));
    c.formula = formula;
    return c;
}

XlsxDocument::XlsxDocument(XlsxWriter::Workbook& book, lxw_worksheet* sheet) : m_book(book), m_sheet(sheet) {}

void XlsxDocument::setColumn(int column, int maxWidth, bool wrap)
{
    m_columns[column] = {maxWidth, wrap};
}

void XlsxDocument::setPageHeader(const QString& title, QDate date)
{
    m_headerTitle = title;
    m_headerDate = date;
}

// The row is 0-based and the name 1-based, so row 4 ends in "5"; absolute puts "$" before both the
// column and the row.
QByteArray XlsxDocument::cellName(int row, int column, bool absolute)
{
    const QByteArray dollar = absolute ? "$" : "";
    return dollar + xlsx::columnName(column) + dollar + QByteArray::number(row + 1);
}

QByteArray XlsxDocument::rangeName(int column, int firstRow, int lastRow, bool absolute)
{
    return cellName(firstRow, column, absolute) + ':' + cellName(lastRow, column, absolute);
}

lxw_format* XlsxDocument::format(Kind kind, Style style, bool bold, bool wrap, bool sides)
{
    // Asked for every cell: found by a number before the workbook's own names.
    const int code = int(kind) | int(style) << 3 | int(bold) << 7 | int(wrap) << 8 | int(sides) << 9;
    if (const auto it = m_formats.find(code); it != m_formats.end())
        return it->second;
    // Made once per code, under a name built from it, then cached in m_formats.
    lxw_format* made = m_book.format(QStringLiteral("document %1").arg(code), [&](lxw_format* f) {
        switch (kind) {
        case Kind::Integer:
            format_set_num_format(f, "0");
            break;
        case Kind::Amount:
            format_set_num_format(f, xlsx::kAmountFormat);
            break;
        case Kind::Date:
            format_set_num_format(f, xlsx::kDateFormat);
            // A date in a line reads as text does, from the left.
            if (!isTableRow(style))
                format_set_align(f, LXW_ALIGN_LEFT);
            break;
        default:
            break;
        }
        const bool table = isTableRow(style);
        if (table) {
            format_set_top(f, LXW_BORDER_THIN);
            // A total row is closed by a double line.
            format_set_bottom(f, style == Style::Total ? LXW_BORDER_DOUBLE : LXW_BORDER_THIN);
            if (sides) {
                format_set_left(f, LXW_BORDER_THIN);
                format_set_right(f, LXW_BORDER_THIN);
            }
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        }
        switch (style) {
        case Style::Title:
            format_set_bold(f);
            format_set_font_size(f, 13);
            break;
        case Style::Heading:
            format_set_bold(f);
            break;
        case Style::Note:
            format_set_italic(f);
            break;
        case Style::ColumnTitles:
            format_set_bold(f);
            format_set_bg_color(f, 0xE0E0E0);
            format_set_text_wrap(f);
            format_set_align(f, LXW_ALIGN_CENTER);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            break;
        case Style::Group:
        case Style::Subtotal:
            format_set_bold(f);
            format_set_bg_color(f, 0xF2F2F2);
            break;
        case Style::Total:
            format_set_bold(f);
            format_set_bg_color(f, 0xE0E0E0);
            break;
        default:
            break;
        }
        // Cell-level bold and wrap add to what the style sets.
        if (bold)
            format_set_bold(f);
        if (wrap)
            format_set_text_wrap(f);
    });
    m_formats.emplace(code, made);
    return made;
}

void XlsxDocument::widen(int column, int width)
{
    // New columns start at width 0, and a column keeps its widest value.
    if (column >= int(m_widths.size()))
        m_widths.resize(size_t(column) + 1, 0);
    m_widths[size_t(column)] = std::max(m_widths[size_t(column)], width);
}

void XlsxDocument::write(int column, const Cell& cell, Style style)
{
    const lxw_row_t row = lxw_row_t(m_row);
    const lxw_col_t col = lxw_col_t(column);
    const bool table = isTableRow(style);
    const auto setting = m_columns.find(column);
    // Wrapping applies only in a column set to wrap, never on the titles row or to a label that
    // runs on.
    const bool wrap =
        style != Style::ColumnTitles && !cell.runsOn && setting != m_columns.end() && setting->second.second;
    // A label and the empty cells it runs over have no border between them.
    const bool totals = style == Style::Group || style == Style::Subtotal || style == Style::Total;
    // Besides running labels, group rows have no side borders at all, and subtotal and total rows
    // have them only around numbers.
    const bool sides =
        !cell.runsOn &&
        !(totals && !std::holds_alternative<Amount>(cell.value) && !std::holds_alternative<qint64>(cell.value)) &&
        style != Style::Group;
    const Value& value = cell.value;
    // An empty text falls through and is written as a blank.
    if (const QString* text = std::get_if<QString>(&value); text && !text->isEmpty()) {
        m_book.check(worksheet_write_string(m_sheet, row, col, cellText(*text).constData(),
                                            format(Kind::Text, style, cell.bold, wrap, sides)));
        if (table && !cell.runsOn)
            widen(column, style == Style::ColumnTitles ? 0 : longestLine(*text));
        return;
    }
    if (const Amount* amount = std::get_if<Amount>(&value)) {
        // Numbers always take side borders and never wrap.
        lxw_format* f = format(Kind::Amount, style, cell.bold, false, true);
        if (cell.formula.isEmpty())
            m_book.check(worksheet_write_number(m_sheet, row, col, amount->toDouble(), f));
        else
            m_book.check(
                worksheet_write_formula_num(m_sheet, row, col, cell.formula.constData(), f, amount->toDouble()));
        if (table)
            widen(column, xlsx::amountWidth(*amount));
        return;
    }
    if (const qint64* number = std::get_if<qint64>(&value)) {
        lxw_format* f = format(Kind::Integer, style, cell.bold, false, true);
        if (cell.formula.isEmpty())
            m_book.check(worksheet_write_number(m_sheet, row, col, double(*number), f));
        else
            m_book.check(worksheet_write_formula_num(m_sheet, row, col, cell.formula.constData(), f, double(*number)));
        if (table)
            widen(column, int(QString::number(*number).size()));
        return;
    }
    // An invalid date is treated as empty.
    if (const QDate* date = std::get_if<QDate>(&value); date && date->isValid()) {
        lxw_datetime d{date->year(), date->month(), date->day(), 0, 0, 0};
        m_book.check(
            worksheet_write_datetime(m_sheet, row, col, &d, format(Kind::Date, style, cell.bold, false, true)));
        if (table)
            widen(column, 10);
        return;
    }
    // Empty: only a table's cell is written, for its borders and fill.
    if (table)
        m_book.check(worksheet_write_blank(m_sheet, row, col, format(Kind::Blank, style, false, false, sides)));
}

int XlsxDocument::addLine(const QString& text, Style style)
{
    return addRow({Cell::label(text)}, style);
}

int XlsxDocument::addRow(const QList<Cell>& cells, Style style)
{
    // Returns the 0-based index of the row written.
    const int row = m_row;
    // Wrapped texts get the lines they need: not every program sizes the
    // row itself.
    int lines = 1;
    for (qsizetype c = 0; style != Style::ColumnTitles && c < cells.size(); ++c) {
        const auto setting = m_columns.find(int(c));
        const QString* text = std::get_if<QString>(&cells[c].value);
        if (!text || cells[c].runsOn || setting == m_columns.end() || !setting->second.second)
            continue;
        // A column's unit is a digit's width; letters are narrower on
        // average, more so than the room lost where lines break.
        const int perLine = std::max(setting->second.first * 115 / 100, 8);
        // Ceiling division: a column of width 40 fits 46 characters a line, so 100 characters need
        // (100 + 45) / 46 = 3 lines, a height of 45.
        lines = std::max(lines, int(text->size() + perLine - 1) / perLine);
    }
    // A height is set only for more than one line or for a title, at least 18 points; otherwise a
    // height set earlier, as addColumnTitles does, stays.
    if (lines > 1 || style == Style::Title)
        m_book.check(
            worksheet_set_row(m_sheet, lxw_row_t(row), std::max(15 * lines, style == Style::Title ? 18 : 0), nullptr));
    // Table rows are padded with empty cells up to the titles' count, so borders and fill run
    // across the whole table.
    const int width = isTableRow(style) ? std::max(m_tableWidth, int(cells.size())) : int(cells.size());
    for (int c = 0; c < width; ++c)
        write(c, c < cells.size() ? cells[c] : Cell(), style);
    // Kept for finish's range of ignored errors.
    m_lastRow = row;
    ++m_row;
    return row;
}

int XlsxDocument::addColumnTitles(const QStringList& titles, Table table, int rows)
{
    // Set before addRow, so the titles and every later table row pad to this width.
    m_tableWidth = int(titles.size());
    bool twoLines = false;
    QList<Cell> cells;
    for (qsizetype c = 0; c < titles.size(); ++c) {
        cells.append(Cell(titles[c]));
        // Each word whole, on at most two lines.
        int longestWord = 0;
        for (const QString& word : titles[c].split(u' ', Qt::SkipEmptyParts))
            longestWord = std::max(longestWord, int(word.size()));
        // At least the longest word, and at least half the title plus one so it fits on two lines:
        // "Importo residuo" gives max(7, 16 / 2 + 1) = 9.
        widen(int(c), std::max(longestWord, int(titles[c].size() + 1) / 2 + 1));
        twoLines = twoLines || titles[c].contains(u' ');
    }
    if (twoLines)
        m_book.check(worksheet_set_row(m_sheet, lxw_row_t(m_row), 30, nullptr));
    const int row = addRow(cells, Style::ColumnTitles);
    // Only the first titles row of a table that is not Plain gets the autofilter, and it is frozen
    // only for Table::List.
    if (table != Table::Plain && m_listTitles < 0 && !titles.isEmpty()) {
        m_listTitles = row;
        m_frozen = table == Table::List;
        // While the titles' row is the one being written: rows that have
        // gone to the file are out of its reach.
        m_book.check(worksheet_autofilter(m_sheet, lxw_row_t(row), 0, lxw_row_t(row + std::max(rows, 1)),
                                          lxw_col_t(titles.size() - 1)));
    }
    return row;
}

void XlsxDocument::finish()
{
    for (int c = 0; c < int(m_widths.size()); ++c) {
        const auto setting = m_columns.find(c);
        const int widest = setting == m_columns.end() ? kDefaultMaxWidth : setting->second.first;
        // Room for the filter's button and a margin.
        const double width = std::clamp(m_widths[size_t(c)], 4, std::max(widest, 4)) + 2;
        m_book.check(worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr));
    }
    if (m_frozen) {
        // The rows down to the titles stay in view, and the titles repeat on every printed page.
        worksheet_freeze_panes(m_sheet, lxw_row_t(m_listTitles + 1), 0);
        m_book.check(worksheet_repeat_rows(m_sheet, lxw_row_t(m_listTitles), lxw_row_t(m_listTitles)));
    }
    worksheet_set_landscape(m_sheet);
    worksheet_set_paper(m_sheet, xlsx::kPaperA4);
    // One page wide; one page tall only when m_onePage is set, otherwise as many pages as needed.
    worksheet_fit_to_pages(m_sheet, 1, m_onePage ? 1 : 0);
    worksheet_set_margins(m_sheet, 0.4, 0.4, 0.7, 0.6);
    const QString date = m_headerDate.isValid() ? m_headerDate.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    // A space after the size: "&8" followed by the date's digits would be another size.
    const QByteArray header =
        (QStringLiteral("&L&8 ") + headerText(m_headerTitle) + QStringLiteral("&R&8 ") + date).toUtf8();
    m_book.check(worksheet_set_header(m_sheet, header.constData()));
    // A centred "Pagina X di Y", with the page number and the total.
    m_book.check(worksheet_set_footer(m_sheet, "&C&8Pagina &P di &N"));
    // Numbers of residues ("12", "0034") are texts: not a slip to point at.
    if (m_lastRow >= 0 && !m_widths.empty()) {
        // From A1 to the last written row and the last column that has a width.
        const QByteArray used = "A1:" + cellName(m_lastRow, int(m_widths.size()) - 1);
        m_book.check(worksheet_ignore_errors(m_sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, used.constData()));
    }
}

} // namespace ostrel
