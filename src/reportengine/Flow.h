#pragma once

#include "Html.h"
#include "TextLines.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace ostrel::layout {

enum class VAlign { Top, Middle, Bottom };

struct Cell {
    int column = 0;
    int span = 1;
    QList<Paragraph> paragraphs;
    VAlign valign = VAlign::Top;
    QColor background;
    bool nowrap = false; // marked so in the template
    bool header = false; // a row of the table's header
    bool marksColumn = false; // <th nowrap>: the column's cells may not wrap
    // Declared width: a percentage of the table or points; 0 when none.
    qreal width = 0;
    bool widthPercent = false;
};

struct Row {
    QList<Cell> cells;
    QColor background;
    bool breakBefore = false;
    // Not a data row: printed outside a band or by a group's first or last
    // row ({{#group_start}}, {{#group_end}}): headings and totals. Its
    // figures do not widen their column when the table has data rows.
    bool summary = false;
};

// A table as the template declares it. Tables that come from the same place
// of the template (the band's table, or a table repeated in every row of a
// band) have the same id and share their column widths.
struct Table {
    int id = 0;
    qreal width = 100;
    bool widthPercent = true;
    qreal border = 0;
    QColor borderColor = Qt::black;
    qreal padding = 1;
    qreal spaceBefore = 0;
    qreal spaceAfter = 0;
    bool breakBefore = false;
    int columns = 0;
    QList<Row> header; // repeated at the top of every page the table continues on
    // Per column, from the first row that gives widths: points or a
    // percentage of the table, 0 where none is given.
    QList<qreal> declared;
    QList<bool> declaredPercent;
    QList<bool> nowrapColumns; // marked on a cell of the header
};

// What the builder makes of the HTML, in reading order. A table's rows come
// in units: the rows of one band row (its group header, detail and totals
// lines), or one row each outside a band; a unit is kept on one page.
class FlowSink {
public:
    virtual ~FlowSink() = default;
    virtual void paragraph(const Paragraph& paragraph) = 0;
    virtual void rule(qreal spaceBefore, qreal spaceAfter) = 0;
    virtual void tableStart(const Table& table) = 0;
    virtual void rows(const Table& table, const QList<Row>& rows) = 0;
    virtual void tableEnd(const Table& table) = 0;
};

// The look an element gives its content.
struct TextFrame {
    QString tag;
    TextStyle style;
    int styleId = 0;
    Align align = Align::Left;
    bool nowrap = false;
};

// What an element's attributes and style say beyond the look of its text.
struct BoxStyle {
    QColor background;
    qreal width = 0;
    bool widthPercent = false;
    bool breakBefore = false;
    bool breakAfter = false;
    std::optional<VAlign> valign;
    QColor borderColor;
};

// Tags and their styles read once for a report: it repeats the same few in
// every row.
struct FlowCache {
    html::TagCache tags;
    QHash<std::pair<const html::Tag*, int>, TextFrame> frames; // by tag and parent's look
    QHash<std::pair<const html::Tag*, int>, BoxStyle> boxes;   // by tag and font size
};

// Turns HTML, fed in pieces, into paragraphs, rules and table rows for a
// sink.
class FlowBuilder : private html::Handler {
public:
    FlowBuilder(Fonts& fonts, FlowCache& cache);

    void setSink(FlowSink* sink) { m_sink = sink; }
    // Where what lies between <!--page-header--> and <!--/page-header-->
    // goes; nowhere by default.
    void setPageHeaderSink(FlowSink* sink) { m_headerSink = sink; }
    // Tables opened while reading this piece are numbered from source.
    void feed(QStringView html, int source);
    // A table left open by the piece read is started now: its header goes
    // out before the rows that follow in other pieces.
    void startOpenTables();
    // Between these the rows of the current table go out as one unit: a
    // band's row.
    void beginUnit();
    void endUnit();
    // <!--group-rows-->…<!--/group-rows-->: what a band's row prints for its
    // group (the renderer marks it so).
    static constexpr QStringView kGroupRows = u"group-rows";
    // The end of the report: what is open is closed.
    void finish();

    // What has been read but not closed. Every band row starts from the
    // state of the band's start, so that any row can be read first.
    struct State;
    State state() const;
    void restore(const State& state);

private:
    using Frame = TextFrame;
    struct OpenTable {
        Table table;
        Row row;
        QList<Row> pending; // rows of the unit being read
        bool started = false;
        bool pageHeader = false;
        bool inHead = false;
        bool inRow = false;
        bool inCell = false;
        bool widthsKnown = false;
    };

public:
    struct State {
        QList<Frame> frames;
        Paragraph paragraph;
        bool inParagraph = false;
        QList<OpenTable> tables;
        int nestedTables = 0; // tables inside a cell: read as text
        bool inHead = false;
        bool inTitle = false;
        bool inPageHeader = false;
        int unitTable = -1; // the table whose rows make one unit, -1 for none
        bool inBandRow = false;
        bool inGroupRows = false;
    };
    // The id of the innermost table open in a state, -1 for none.
    static int openTableId(const State& state);

private:
    void tag(const html::Tag& tag) override;
    void text(QStringView text) override;
    void comment(QStringView text) override;

    void push(const html::Tag& tag);
    TextFrame frameFor(const html::Tag& tag, const Frame& parent);
    void popTo(QStringView name);
    const Frame& top() const { return m_s.frames.constLast(); }
    void startParagraph(qreal before, qreal after, bool breakBefore);
    void endParagraph(bool keepEmpty = false);
    Paragraph* paragraph();
    void appendText(QStringView text, bool raw = false);

    bool inCellContext() const;
    void openTable(const html::Tag& tag);
    void closeTable();
    void openRow(const html::Tag& tag);
    void closeRow();
    void openCell(const html::Tag& tag);
    void closeCell();
    void flushUnit(OpenTable& t);
    void startTable(OpenTable& t);
    // A row's columns, and the widths and marks it declares.
    static void takeColumns(Table& table, const Row& row, bool header, bool& widthsKnown);

    BoxStyle boxOf(const html::Tag& tag);

    Fonts& m_fonts;
    FlowCache& m_cache;
    FlowSink* sinkFor(bool pageHeader) const { return pageHeader ? m_headerSink : m_sink; }

    FlowSink* m_sink = nullptr;
    FlowSink* m_headerSink = nullptr;
    int m_source = 0;
    int m_tableOrdinal = 0;
    State m_s;
};

} // namespace ostrel::layout
