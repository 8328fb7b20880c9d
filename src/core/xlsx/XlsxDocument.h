#pragma once

#include "XlsxWriter.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

struct lxw_worksheet;
struct lxw_format;

namespace ostrel {

// A sheet of an XlsxWriter laid out as a printed document and written top
// to bottom, one row at a time (nothing of it stays in memory): lines of
// text (the authority, the title, notes), tables with their column titles,
// data, group and total rows, and formulas that carry the value they
// compute, so that a program that does not recalculate shows it. Amounts
// are numbers in the format "#,##0.00", dates dates. One table may be the
// sheet's list: its column titles are frozen at the top of the window and
// repeated on every printed page, and a filter runs from them to the list's
// end, which must be known when they are written. Printed landscape on A4, fit to the page's width,
// with the title and the date in the page header and "Pagina N di M" in the footer.
class XlsxDocument {
public:
    using Value = XlsxWriter::Value;

    enum class Style {
        Line,         // a line of text
        Title,        // the document's title
        Heading,      // the authority, a section's heading
        Note,         // the criteria, footnotes
        ColumnTitles, // a table's column titles
        Data,         // a table's row
        Group,        // a group's heading
        Subtotal,     // the totals of a group or of a part
        Total,        // a table's totals
    };

    struct Cell {
        Value value;
        // "SUM(F7:F20)": `value` is what it computes.
        QByteArray formula;
        bool bold = false;
        // A label that runs on over the empty cells after it: it does not
        // widen its column.
        bool runsOn = false;

        Cell() = default;
        Cell(Value v) : value(std::move(v)) {}
        Cell(const QString& text) : value(text) {}
        static Cell label(const QString& text);
        static Cell computed(const QByteArray& formula, Value value);
    };

    XlsxDocument(const XlsxDocument&) = delete;
    XlsxDocument& operator=(const XlsxDocument&) = delete;

    // The widest a column grows to fit its cells, in characters (60 unless
    // set), and whether its texts wrap at that width.
    void setColumn(int column, int maxWidth, bool wrap = false);
    // Printed on one page (a document to sign), not only to the page's width.
    void setOnePage() { m_onePage = true; }
    // The page header: the title on the left, the date on the right.
    void setPageHeader(const QString& title, QDate date);

    // The sheet's row (from 0) the next row goes to.
    int nextRow() const { return m_row; }
    // A line of text in the first column, running on to the right.
    int addLine(const QString& text, Style style = Style::Line);
    // A row of cells from the first column; returns its row. A table's row
    // (ColumnTitles to Total) runs across the columns of the last column
    // titles written.
    int addRow(const QList<Cell>& cells, Style style);
    void skipRow() { ++m_row; }
    enum class Table {
        Plain,
        // The sheet's list: its titles frozen and repeated on every page,
        // a filter on it.
        List,
        // A filter on it only (a sheet has one filter).
        Filtered,
    };
    // A table's column titles. The filter of a List or Filtered table covers
    // the `rows` rows after them (set now: the rows go to the file as they
    // are written).
    int addColumnTitles(const QStringList& titles, Table table = Table::Plain, int rows = 0);

    // "F12" or "$F$12"; rows and columns from 0.
    static QByteArray cellName(int row, int column, bool absolute = false);
    // "F7:F20" or "$F$7:$F$20".
    static QByteArray rangeName(int column, int firstRow, int lastRow, bool absolute = false);

private:
    friend class XlsxWriter;
    XlsxDocument(XlsxWriter::Workbook& book, lxw_worksheet* sheet);
    void finish();

    enum class Kind { Blank, Text, Integer, Amount, Date };
    lxw_format* format(Kind kind, Style style, bool bold, bool wrap, bool sides);
    void write(int column, const Cell& cell, Style style);
    void widen(int column, int width);

    XlsxWriter::Workbook& m_book;
    lxw_worksheet* m_sheet;
    int m_row = 0;
    int m_tableWidth = 0;
    int m_listTitles = -1; // the list's column titles row
    bool m_frozen = false;
    bool m_onePage = false;
    int m_lastRow = -1;
    std::vector<int> m_widths;
    std::map<int, std::pair<int, bool>> m_columns; // widest, wrap
    std::map<int, lxw_format*> m_formats;
    QString m_headerTitle;
    QDate m_headerDate;
};

} // namespace ostrel
