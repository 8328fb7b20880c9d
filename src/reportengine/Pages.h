#pragma once

#include "Flow.h"

#include <QHash>
#include <QLineF>
#include <QRectF>
#include <compare>
#include <functional>
#include <map>
#include <vector>

class QPainter;

namespace ostrel::layout {

// Where an item is in the report: the template's piece (a static part or a
// band), the band's row, the item's number within that piece or row.
struct Position {
    int segment = 0;
    int row = 0;
    int item = 0;
    auto operator<=>(const Position&) const = default;
};

// Where a page starts: an item, and how far into it when a row or
// paragraph taller than a page continues there.
struct PageStart {
    Position at;
    qreal offset = 0;
};

// The items of the report as a replay hands them out. A replay that starts
// in the middle hands out the tables open there with enterTable first.
class Consumer {
public:
    virtual ~Consumer() = default;
    virtual void enterTable(const Table& /*table*/) {}
    virtual void leaveTable(const Table& /*table*/) {}
    virtual void paragraph(const Position& at, const Paragraph& paragraph) = 0;
    virtual void rule(const Position& at, qreal before, qreal after) = 0;
    virtual void tableStart(const Position& at, const Table& table) = 0;
    virtual void rows(const Position& at, const Table& table, const QList<Row>& rows) = 0;
    virtual void tableEnd(const Position& at, const Table& table) = 0;
    // The next unit of this table is kept on one page with these rows, which
    // follow it (a band's last row and the totals after it).
    virtual void keepWithFollowing(const Table& /*table*/, const QList<Row>& /*rows*/) {}
};

// A piece of flow kept whole: the page header, drawn on every page.
class RecordedFlow : public FlowSink {
public:
    void paragraph(const Paragraph& paragraph) override;
    void rule(qreal before, qreal after) override;
    void tableStart(const Table& table) override;
    void rows(const Table& table, const QList<Row>& rows) override;
    void tableEnd(const Table& table) override;

    bool isEmpty() const { return m_items.isEmpty(); }
    void replay(Consumer& consumer) const;

private:
    struct Item {
        enum class Kind { Paragraph, Rule, TableStart, Rows, TableEnd };
        Kind kind;
        Paragraph paragraph;
        Table table;
        QList<Row> rows;
        qreal before = 0;
        qreal after = 0;
    };
    QList<Item> m_items;
};

// The column widths of every table, from the needs of all its cells.
class ColumnWidths {
public:
    ColumnWidths(const Fonts& fonts, qreal bodyWidth) : m_fonts(fonts), m_bodyWidth(bodyWidth) {}

    // What one table's rows need: called for every row of the report.
    void measure(const Table& table, const QList<Row>& rows);
    // After every row is measured.
    void settle();

    struct Columns {
        QList<qreal> x; // left edge of each column, then the right edge
    };
    const Columns& of(const Table& table);

private:
    struct Entry {
        Table table;
        QList<qreal> fixed;   // widest text that may not wrap, of the data rows and titles
        QList<qreal> word;    // widest word of text that may wrap
        QList<qreal> natural; // widest unbroken text
        QList<qreal> summaryFixed; // of the other rows: counted only without data rows
        bool hasData = false;
        Columns columns;
        bool settled = false;
    };
    static QList<qreal> fixedOf(const Entry& e);
    Entry& entry(const Table& table);
    void settle(Entry& e);

    const Fonts& m_fonts;
    qreal m_bodyWidth;
    std::map<int, Entry> m_tables;
};

// A cell that may not wrap: marked so, in a column marked so, or holding
// one figure (a word with a digit: amounts, numbers, codes).
bool mayNotWrap(const Cell& cell, const Paragraph& paragraph, const Table& table);

// What a page is drawn on: the preview, the printer, the PDF, or a
// collector of the text for find. Coordinates are points from the page's
// top left corner.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void text(qreal x, qreal baseline, QStringView text, int style, qreal scale) = 0;
    virtual void fill(const QRectF& rect, const QColor& color) = 0;
    virtual void lines(const QList<QLineF>& lines, const QColor& color, qreal width) = 0;
    // The next page of a document drawn whole.
    virtual void newPage() {}
    // The next text goes on with the same paragraph on its next line;
    // space: the line was broken at a space.
    virtual void lineBreak(bool /*space*/) {}
};

// The room of the paint rectangle above the body for the title and the date,
// and below it for the page number.
constexpr qreal kHeaderPoints = 26;
constexpr qreal kFooterPoints = 20;

// "Pagina N di M", N counted from 1.
QString footerText(int page, int pageCount);

// The same page on every page: the title and the date above, "Pagina N di
// M" below, the report in between, under the page header if there is one.
struct PageFrame {
    QRectF paper;
    QRectF body;
    QString title;
    QString date;
    int pageCount = 0;
    const RecordedFlow* header = nullptr;
    qreal headerHeight = 0;
    bool decorated = true; // title, date and page number drawn

    // Where the page header is laid out: from the top of the room kept for
    // it, undecorated, and tall enough never to turn a page.
    PageFrame headerFrame() const;
};

// Lays the items out into pages. Without a canvas it records where each
// page starts; with one it draws, either every page from the one it is
// started on, or that page only (the replay ends at its end).
class Paginator : public Consumer {
public:
    Paginator(const PageFrame& frame, Fonts& fonts, ColumnWidths& widths);

    enum class Mode { Count, DrawAll, DrawOne };
    void start(const PageStart& at, int page, Mode mode, Canvas* canvas = nullptr);
    // The end of the report: the last page is closed.
    void finish();
    const std::vector<PageStart>& pages() const { return m_pages; }
    // How far down the page the items went.
    qreal height() const { return m_y; }
    // Told when a page is complete.
    std::function<void(int page)> pageDone;

    // Thrown to end a replay once its one page is drawn.
    struct PageComplete {};

    void enterTable(const Table& table) override;
    void leaveTable(const Table&) override { m_inTable = false; }
    void paragraph(const Position& at, const Paragraph& paragraph) override;
    void rule(const Position& at, qreal before, qreal after) override;
    void tableStart(const Position& at, const Table& table) override;
    void rows(const Position& at, const Table& table, const QList<Row>& rows) override;
    void tableEnd(const Position& at, const Table& table) override;
    void keepWithFollowing(const Table& table, const QList<Row>& rows) override;

private:
    struct LaidCell {
        const Cell* cell;
        qreal x;
        qreal width;
        QList<std::pair<const Paragraph*, QList<Line>>> paragraphs;
        qreal height;
    };
    struct LaidRow {
        const Row* row;
        qreal height;
        QList<LaidCell> cells;
    };
    QList<LaidRow> layRows(const Table& table, const QList<Row>& rows);
    qreal offsetFor(const Position& at);
    void newPage(const Position& at, qreal offset);
    void beginPage();
    void endPage();
    void space(qreal before);
    void drawRows(const Table& table, const QList<LaidRow>& rows, qreal top, qreal from, qreal to);
    void drawLines(qreal x, qreal width, qreal top, const Paragraph& p, const QList<Line>& lines,
                   qreal from, qreal to);
    qreal cutAt(const Table& table, const QList<LaidRow>& rows, qreal from, qreal to) const;
    static qreal valignOffset(const LaidRow& row, const LaidCell& cell, qreal padding);

    PageFrame m_frame;
    Fonts& m_fonts;
    int m_titleStyle;
    int m_frameStyle;
    ColumnWidths& m_widths;
    Mode m_mode = Mode::Count;
    Canvas* m_canvas = nullptr;
    std::vector<PageStart> m_pages;
    int m_page = 0;
    PageStart m_start;
    bool m_startUsed = false;
    qreal m_y = 0;
    qreal m_after = 0; // space owed after the last item
    bool m_breakOwed = false;
    // The table being laid out, its header laid out once, whether the table
    // is on this page yet and whether any of it is placed.
    bool m_inTable = false;
    Table m_table;
    QList<LaidRow> m_header;
    qreal m_headerHeight = 0;
    bool m_tableOnPage = false;
    bool m_tablePlaced = false;
    // The height of the rows the next unit of this table is kept with.
    int m_followingTable = -1;
    qreal m_following = 0;
    // Borders are drawn per page, all at once, by colour.
    QHash<QRgb, QList<QLineF>> m_borders;
};

// Draws on a painter whose unit is the point. PDF text is drawn as it is
// measured; other devices lay each run out with the font's design metrics,
// so that the screen shows the same places.
class PainterCanvas : public Canvas {
public:
    PainterCanvas(QPainter& painter, const Fonts& fonts, qreal dpi, bool pdf);
    void text(qreal x, qreal baseline, QStringView text, int style, qreal scale) override;
    void fill(const QRectF& rect, const QColor& color) override;
    void lines(const QList<QLineF>& lines, const QColor& color, qreal width) override;
    std::function<void()> onNewPage;
    void newPage() override;

private:
    QPainter& m_painter;
    const Fonts& m_fonts;
    qreal m_dpi;
    bool m_pdf;
    int m_font = -1;
    qreal m_scale = 0;
};

// The text of a page, line by line with each character's place, for find.
class TextCanvas : public Canvas {
public:
    explicit TextCanvas(const Fonts& fonts) : m_fonts(fonts) {}
    void text(qreal x, qreal baseline, QStringView text, int style, qreal scale) override;
    void fill(const QRectF&, const QColor&) override {}
    void lines(const QList<QLineF>&, const QColor&, qreal) override {}
    void lineBreak(bool space) override;

    void clear() { m_runs.clear(); }
    // Case-insensitive matches of text, one rectangle each for every line a
    // match is on: text that wraps in its cell is found across its lines.
    QList<QRectF> find(const QString& text) const;
    bool contains(const QString& text) const;
    // Every line's text, top to bottom, for tests and find.
    QStringList text() const;

private:
    struct Run {
        QString text;
        QList<qreal> left; // per character, then the right edge
        qreal top;
        qreal bottom;
        qreal baseline;
        // What joins it to the run before, the paragraph's line before:
        // -1 nothing (a new paragraph), else the characters between.
        int joined = -1;
    };
    // Runs joined into the paragraphs' text, with where each character is.
    struct Joined {
        QString text;
        QList<std::pair<qsizetype, qsizetype>> at; // run and character; run -1 for a joint
    };
    QList<Joined> paragraphs() const;
    const Fonts& m_fonts;
    QList<Run> m_runs;
    int m_joinNext = -1;
};

} // namespace ostrel::layout
