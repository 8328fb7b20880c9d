/*
 * Lays a report's items (paragraphs, rules and tables of rows) out into pages and draws them. A
 * RecordedFlow stores items and replays them to any Consumer, numbering each with a Position.
 * ColumnWidths must see every row through measure() before settle() or of() fix each table's
 * column edges; tables declared alike share one result. A Paginator, after start() and until
 * finish(), tracks how far down the page it is, the space and page break owed by the last item,
 * and the table in progress. It splits paragraphs and row runs across pages, records page starts
 * in Count mode and otherwise draws onto a Canvas: PainterCanvas paints with a QPainter, and
 * TextCanvas collects the text with character places for find.
 */
#include "Pages.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace ostrel::layout {

namespace {

// Tolerance in points for comparing positions, so that rounding neither turns a page nor drops a
// line that exactly fits.
constexpr qreal kEpsilon = 0.01;
// Borders of border="1": a hairline on paper.
constexpr qreal kBorderWidth = 0.5;
// A wrapping column gives at most this share of its declared width to
// figures of its neighbours.
constexpr qreal kKeptShare = 0.5;

// True only for one word holding a digit: "1.234,50" gives true, "12 kg" (a space) and "abc" give
// false, and empty text gives false.
bool hasFigure(QStringView text)
{
    bool digit = false;
    for (QChar c : text) {
        if (c == u' ' || c == QChar::LineSeparator)
            return false;
        digit = digit || c.isDigit();
    }
    return digit;
}

// Left and any other alignment give 0. With room 100 and width 40, Right gives 60 and Center gives
// 30; width wider than room gives a negative offset.
qreal alignOffset(Align align, qreal room, qreal width)
{
    switch (align) {
    case Align::Right:
        return room - width;
    case Align::Center:
        return (room - width) / 2;
    default:
        return 0;
    }
}

} // namespace

// The column's nowrap flag counts only for non-header cells spanning one column whose column has
// an entry in nowrapColumns.
bool mayNotWrap(const Cell& cell, const Paragraph& paragraph, const Table& table)
{
    return cell.nowrap || paragraph.nowrap
        || (!cell.header && cell.span == 1 && cell.column < table.nowrapColumns.size()
            && table.nowrapColumns[cell.column])
        || hasFigure(paragraph.text);
}

// RecordedFlow

void RecordedFlow::paragraph(const Paragraph& paragraph)
{
    // Each Item carries its own copy of the data its kind needs; the other fields stay default.
    m_items.append({Item::Kind::Paragraph, paragraph, {}, {}, 0, 0});
}

void RecordedFlow::rule(qreal before, qreal after)
{
    m_items.append({Item::Kind::Rule, {}, {}, {}, before, after});
}

void RecordedFlow::tableStart(const Table& table)
{
    m_items.append({Item::Kind::TableStart, {}, table, {}, 0, 0});
}

void RecordedFlow::rows(const Table& table, const QList<Row>& rows)
{
    m_items.append({Item::Kind::Rows, {}, table, rows, 0, 0});
}

void RecordedFlow::tableEnd(const Table& table)
{
    m_items.append({Item::Kind::TableEnd, {}, table, {}, 0, 0});
}

void RecordedFlow::replay(Consumer& consumer) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        // Recorded items are numbered by their index in segment -1, so a page start taken in a
        // replay of this flow can be matched again by offsetFor.
        const Position at{-1, 0, int(i)};
        switch (item.kind) {
        case Item::Kind::Paragraph:
            consumer.paragraph(at, item.paragraph);
            break;
        case Item::Kind::Rule:
            consumer.rule(at, item.before, item.after);
            break;
        case Item::Kind::TableStart:
            consumer.tableStart(at, item.table);
            break;
        case Item::Kind::Rows:
            consumer.rows(at, item.table, item.rows);
            break;
        case Item::Kind::TableEnd:
            consumer.tableEnd(at, item.table);
            break;
        }
    }
}

// Column widths

ColumnWidths::Entry& ColumnWidths::entry(const Table& table)
{
    // Entries are keyed by table id and created on first sight; the stored Table keeps its first
    // properties, except for a column count that only grows.
    auto it = m_tables.find(table.id);
    if (it == m_tables.end())
        it = m_tables.emplace(table.id, Entry{table, {}, {}, {}, {}, false, {}, false}).first;
    Entry& e = it->second;
    const qsizetype columns = std::max<qsizetype>(table.columns, e.table.columns);
    // Growing the column lists clears settled, so widths measured with fewer columns get computed
    // again.
    if (e.fixed.size() < columns) {
        e.table.columns = int(columns);
        e.fixed.resize(columns);
        e.word.resize(columns);
        e.natural.resize(columns);
        e.summaryFixed.resize(columns);
        e.settled = false;
    }
    return e;
}

void ColumnWidths::measure(const Table& table, const QList<Row>& rows)
{
    Entry& e = entry(table);
    for (const Row& row : rows) {
        // A row whose first cell is a header is a title row; like summary rows, it does not mark
        // the table as having data.
        const bool title = !row.cells.isEmpty() && row.cells.constFirst().header;
        if (!row.summary && !title)
            e.hasData = true;
        // The totals' figures are set smaller where they do not fit the
        // columns the data rows need.
        QList<qreal>& fixed = row.summary ? e.summaryFixed : e.fixed;
        for (const Cell& cell : row.cells) {
            // Cells spanning several columns, or lying past the known columns, add no width needs.
            if (cell.span != 1 || cell.column >= e.fixed.size())
                continue;
            const int c = cell.column;
            for (const Paragraph& p : cell.paragraphs) {
                const Extent extent = layout::measure(p, m_fonts);
                const qreal pad = 2 * table.padding;
                // Text that must stay on one line needs its full natural width; wrapping text
                // records its widest word (the least it can take) and its natural width (what it
                // would like).
                if (mayNotWrap(cell, p, table)) {
                    fixed[c] = std::max(fixed[c], extent.natural + pad);
                } else {
                    e.word[c] = std::max(e.word[c], extent.widestWord + pad);
                    e.natural[c] = std::max(e.natural[c], extent.natural + pad);
                }
            }
        }
    }
}

// With data rows the totals' needs are ignored; otherwise they count. For example fixed 40 and
// summaryFixed 55 give 40 with data rows and 55 without.
QList<qreal> ColumnWidths::fixedOf(const Entry& e)
{
    if (e.hasData)
        return e.fixed;
    QList<qreal> fixed = e.fixed;
    for (qsizetype c = 0; c < fixed.size(); ++c)
        fixed[c] = std::max(fixed[c], e.summaryFixed[c]);
    return fixed;
}

void ColumnWidths::settle()
{
    // Tables laid out alike (the same columns declared the same way), such
    // as an older template's column titles in the page header and the
    // listing under them, share their widths: the widest needs of both.
    auto alike = [](const Entry& a, const Entry& b) {
        // Alike means the same column count and the same declared column and table widths, in the
        // same units.
        return a.fixed.size() == b.fixed.size() && a.table.declared == b.table.declared
            && a.table.declaredPercent == b.table.declaredPercent && a.table.width == b.table.width
            && a.table.widthPercent == b.table.widthPercent;
    };
    for (auto& [id, e] : m_tables) {
        if (e.settled)
            continue;
        std::vector<Entry*> group;
        // The group starts from this entry with its totals already folded in; the inner loop
        // visits this entry too, since it is alike to itself.
        Entry shared = e;
        shared.fixed = fixedOf(e);
        shared.hasData = true;
        for (auto& [otherId, other] : m_tables) {
            if (other.settled || !alike(e, other))
                continue;
            group.push_back(&other);
            const QList<qreal> fixed = fixedOf(other);
            for (qsizetype c = 0; c < shared.fixed.size(); ++c) {
                shared.fixed[c] = std::max(shared.fixed[c], fixed[c]);
                shared.word[c] = std::max(shared.word[c], other.word[c]);
                shared.natural[c] = std::max(shared.natural[c], other.natural[c]);
            }
        }
        // One computation for the whole group, then copied to each member, so alike tables get
        // identical column edges.
        settle(shared);
        for (Entry* member : group) {
            member->columns = shared.columns;
            member->settled = true;
        }
    }
}

void ColumnWidths::settle(Entry& e)
{
    const Table& t = e.table;
    const qsizetype n = e.fixed.size();
    Columns& out = e.columns;
    // A percent width takes its share of the body, e.g. 80% of 500 gives 400; a width in points is
    // capped at the body width.
    const qreal width = t.widthPercent ? m_bodyWidth * t.width / 100 : std::min(t.width, m_bodyWidth);
    QList<qreal> w(n, 0);
    qreal declared = 0;
    qreal wantedByOthers = 0;
    int undeclared = 0;
    for (qsizetype c = 0; c < n; ++c) {
        if (c < t.declared.size() && t.declared[c] > 0) {
            // A declared column width is either a percent of the table's width or points.
            w[c] = t.declaredPercent[c] ? width * t.declared[c] / 100 : t.declared[c];
            declared += w[c];
        } else {
            ++undeclared;
            wantedByOthers += std::max({e.natural[c], e.fixed[c], 1.0});
        }
    }
    // Declared widths beyond the table are scaled down in proportion: 300 and 200 in a table 400
    // wide become 240 and 160.
    if (declared > width && declared > 0) {
        for (qsizetype c = 0; c < n; ++c)
            w[c] *= width / declared;
        declared = width;
    }
    // Columns without a width share what is left by what they hold.
    const qreal rest = std::max<qreal>(0, width - declared);
    for (qsizetype c = 0; c < n; ++c)
        if (!(c < t.declared.size() && t.declared[c] > 0))
            w[c] = undeclared ? rest * std::max({e.natural[c], e.fixed[c], 1.0}) / wantedByOthers : 0;
    // Text that may not wrap, and a word (a column title's), widen their
    // column, taking from the columns with room to spare; what is still
    // missing shrinks the text, or breaks the word.
    qreal deficit = 0;
    qreal room = 0;
    QList<qreal> need(n, 0);
    QList<qreal> spare(n, 0);
    for (qsizetype c = 0; c < n; ++c) {
        // A column needing more than it got records its shortfall; any other keeps at least its
        // fixed text, and otherwise at least half its width or its widest word, and offers the
        // remainder as spare.
        const qreal least = std::max(e.fixed[c], e.word[c]);
        if (least > w[c] + kEpsilon) {
            need[c] = least - w[c];
            deficit += need[c];
        } else {
            const qreal keep = std::max(e.fixed[c], std::min(w[c], std::max(e.word[c], w[c] * kKeptShare)));
            spare[c] = std::max<qreal>(0, w[c] - keep);
            room += spare[c];
        }
    }
    // The amount moved is capped by both totals and spread by each column's share. With widths 100
    // and 100, column 0 needing 130 and column 1 keeping 50: 30 moves, giving 130 and 70.
    if (deficit > 0 && room > 0) {
        const qreal moved = std::min(deficit, room);
        for (qsizetype c = 0; c < n; ++c)
            w[c] += need[c] * moved / deficit - spare[c] * moved / room;
    }
    // Edges accumulate from 0; the last edge is the total width, which falls short of the table
    // width when every column is declared and their sum is less.
    out.x.resize(n + 1);
    qreal x = 0;
    for (qsizetype c = 0; c < n; ++c) {
        out.x[c] = x;
        x += w[c];
    }
    out.x[n] = x;
    e.settled = true;
}

const ColumnWidths::Columns& ColumnWidths::of(const Table& table)
{
    Entry& e = entry(table);
    // A table not yet settled, e.g. met after settle() ran or grown since, is settled on its own
    // with its totals counted in.
    if (!e.settled) {
        e.fixed = fixedOf(e);
        e.hasData = true;
        settle(e);
    }
    return e.columns;
}

// Paginator

qreal Paginator::valignOffset(const LaidRow& row, const LaidCell& cell, qreal padding)
{
    // The free height inside the padding, halved for Middle: row 40, padding 4 and content 20 give
    // 6 for Middle and 12 for Bottom.
    switch (cell.cell->valign) {
    case VAlign::Middle:
        return (row.height - 2 * padding - cell.height) / 2;
    case VAlign::Bottom:
        return row.height - 2 * padding - cell.height;
    default:
        return 0;
    }
}

Paginator::Paginator(const PageFrame& frame, Fonts& fonts, ColumnWidths& widths)
    : m_frame(frame), m_fonts(fonts), m_widths(widths)
{
    TextStyle title;
    title.size = 8;
    title.bold = true;
    // The frame's styles are 8 points, bold for the title and regular for the date and footer.
    m_titleStyle = fonts.intern(title);
    title.bold = false;
    m_frameStyle = fonts.intern(title);
}

// Resets all per-run state; only Count mode records pages, starting with the page given here,
// which lets a later drawing replay start there.
void Paginator::start(const PageStart& at, int page, Mode mode, Canvas* canvas)
{
    m_start = at;
    m_startUsed = false;
    m_page = page;
    m_mode = mode;
    m_canvas = canvas;
    m_pages.clear();
    if (mode == Mode::Count)
        m_pages.push_back(at);
    m_y = 0;
    m_after = 0;
    m_breakOwed = false;
    m_inTable = false;
    m_tableOnPage = false;
    beginPage();
}

void Paginator::finish()
{
    endPage();
}

QString footerText(int page, int pageCount)
{
    // The page is 0-based internally, so page 0 of 3 reads "Pagina 1 di 3".
    return QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pageCount);
}

PageFrame PageFrame::headerFrame() const
{
    PageFrame frame;
    frame.paper = paper;
    // The body begins headerHeight above the report body and is so tall that the header never
    // reaches its bottom; undecorated, it turns no page and draws no title or footer.
    frame.body = QRectF(body.left(), body.top() - headerHeight, body.width(), 1e9);
    frame.decorated = false;
    return frame;
}

void Paginator::beginPage()
{
    m_borders.clear();
    if (!m_canvas || !m_frame.header)
        return;
    // The page header in the room kept for it above the body.
    Paginator header(m_frame.headerFrame(), m_fonts, m_widths);
    header.start(PageStart(), 0, Mode::DrawAll, m_canvas);
    m_frame.header->replay(header);
    header.finish();
}

void Paginator::endPage()
{
    // Borders are drawn last, one call per colour, so they lie over the page's fills and text.
    if (m_canvas) {
        for (auto it = m_borders.cbegin(); it != m_borders.cend(); ++it)
            m_canvas->lines(*it, QColor::fromRgba(it.key()), kBorderWidth);
        m_borders.clear();
    }
    if (m_canvas && m_frame.decorated) {
        const QRectF& body = m_frame.body;
        const qreal left = body.left();
        const qreal right = body.right();
        // The frame sits above the header room: title and date share a baseline 9 points down, a
        // rule runs 15 points down, and the footer is centred 14 points below the body.
        const qreal top = body.top() - m_frame.headerHeight - kHeaderPoints;
        const qreal baseline = top + 9;
        m_canvas->text(left, baseline, m_frame.title, m_titleStyle, 1);
        const qreal dateWidth = m_fonts.width(m_frameStyle, m_frame.date);
        m_canvas->text(right - dateWidth, baseline, m_frame.date, m_frameStyle, 1);
        m_canvas->lines({QLineF(left, top + 15, right, top + 15)}, Qt::black, kBorderWidth);
        const QString footer = footerText(m_page, m_frame.pageCount);
        const qreal footerWidth = m_fonts.width(m_frameStyle, footer);
        m_canvas->text(left + (right - left - footerWidth) / 2, body.bottom() + 14, footer, m_frameStyle, 1);
    }
    if (pageDone)
        pageDone(m_page);
}

void Paginator::newPage(const Position& at, qreal offset)
{
    if (!m_frame.decorated)
        return; // the page header: one block, never a page of its own
    // The page is closed before the number grows, so its footer shows its own number.
    endPage();
    if (m_mode == Mode::DrawOne)
        throw PageComplete{};
    ++m_page;
    if (m_mode == Mode::Count)
        m_pages.push_back({at, offset});
    else if (m_canvas)
        m_canvas->newPage();
    m_y = 0;
    m_after = 0;
    m_breakOwed = false;
    m_tableOnPage = false;
    beginPage();
}

qreal Paginator::offsetFor(const Position& at)
{
    // Only the first item handed over after start() may continue from the recorded offset, and
    // only if it is the page-start item; every other item starts from its top.
    if (m_startUsed)
        return 0;
    m_startUsed = true;
    return at == m_start.at ? m_start.offset : 0;
}

void Paginator::paragraph(const Position& at, const Paragraph& p)
{
    qreal from = offsetFor(at);
    // An item continued from the previous page (from > 0) must not break again, and a page with
    // nothing on it yet needs no break.
    if ((m_breakOwed || p.breakBefore) && m_y > 0 && from == 0)
        newPage(at, 0);
    const qreal width = m_frame.body.width();
    const QList<Line> lines = breakLines(p, width, m_fonts);
    qreal height = 0;
    for (const Line& l : lines)
        height += l.height();
    // Spacing collapses: the larger of the previous item's space after and this one's space
    // before, and none at the top of a page.
    qreal gap = m_y > 0 ? std::max(m_after, p.spaceBefore) : 0;
    // A paragraph that does not fit below earlier items moves whole to a new page; only one taller
    // than a page is split below.
    if (from == 0 && m_y > 0 && m_y + gap + height > m_frame.body.height() + kEpsilon) {
        newPage(at, 0);
        gap = 0;
    }
    while (true) {
        // Whole lines only: the first line always goes, so that a page holds something.
        const qreal room = m_frame.body.height() - m_y - gap;
        qreal to = from;
        qreal y = 0;
        for (const Line& l : lines) {
            const qreal bottom = y + l.height();
            // Lines from the offset on are taken while they fit the room; the first taken line
            // always goes. With 12-point lines, room 30 and from 0, to becomes 24.
            if (y >= from - kEpsilon && (bottom - from <= room + kEpsilon || to == from))
                to = bottom;
            else if (y >= from - kEpsilon)
                break;
            y = bottom;
        }
        // The top is shifted up by from, so the first line drawn lands at the current position.
        drawLines(m_frame.body.left(), width, m_frame.body.top() + m_y + gap - from, p, lines, from, to);
        m_y += gap + (to - from);
        if (to >= height - kEpsilon)
            break;
        newPage(at, to);
        gap = 0;
        from = to;
    }
    m_after = p.spaceAfter;
    m_breakOwed = p.breakAfter;
}

// A rule is a hairline adding kBorderWidth to the height; it honours an owed break but not a break
// before.
void Paginator::rule(const Position& at, qreal before, qreal after)
{
    if (offsetFor(at) == 0 && m_breakOwed && m_y > 0)
        newPage(at, 0);
    qreal gap = m_y > 0 ? std::max(m_after, before) : 0;
    if (m_y > 0 && m_y + gap + kBorderWidth > m_frame.body.height()) {
        newPage(at, 0);
        gap = 0;
    }
    m_y += gap;
    const qreal y = m_frame.body.top() + m_y;
    m_borders[QColor(Qt::black).rgba()].append(QLineF(m_frame.body.left(), y, m_frame.body.right(), y));
    m_y += kBorderWidth;
    m_after = after;
    m_breakOwed = false;
}

// The header rows are laid out once and repeated at the top of each page the table continues on.
void Paginator::enterTable(const Table& table)
{
    m_inTable = true;
    m_table = table;
    m_header = layRows(m_table, m_table.header);
    m_headerHeight = 0;
    for (const LaidRow& r : m_header)
        m_headerHeight += r.height;
    m_tableOnPage = false;
    m_tablePlaced = false;
}

void Paginator::tableStart(const Position& at, const Table& table)
{
    // Called for its side effect: a page starting at this item uses up the start offset.
    offsetFor(at);
    if ((m_breakOwed || table.breakBefore) && m_y > 0)
        newPage(at, 0);
    enterTable(table);
}

void Paginator::rows(const Position& at, const Table& table, const QList<Row>& rows)
{
    qreal from = offsetFor(at);
    // Rows of a table not entered (e.g. a replay starting inside it) set the table up here.
    if (!m_inTable || table.id != m_table.id)
        enterTable(table);
    const QList<LaidRow> laid = layRows(table, rows);
    qreal height = 0;
    for (const LaidRow& r : laid)
        height += r.height;
    const bool breakBefore = m_breakOwed || (!rows.isEmpty() && rows.first().breakBefore);
    if (breakBefore && m_y > 0 && from == 0)
        newPage(at, 0);
    qreal gap = !m_tableOnPage && m_y > 0 ? std::max(m_after, table.spaceBefore) : 0;
    const qreal header = m_tableOnPage ? 0 : m_headerHeight;
    // Following rows apply only to the next rows of the same table and only once, so a band's last
    // row moves to a new page together with the totals after it.
    const qreal following = m_followingTable == table.id ? m_following : 0;
    m_followingTable = -1;
    // The unit, with the column titles if the table is not yet on this page, goes whole to a new
    // page when it would overflow a page that already holds something.
    if (from == 0 && m_y > 0 && m_y + gap + header + height + following > m_frame.body.height() + kEpsilon) {
        newPage(at, 0);
        gap = 0;
    }
    while (true) {
        // True after newPage clears m_tableOnPage, so the column titles repeat on each page the
        // table continues on.
        if (!m_tableOnPage) {
            m_y += gap;
            drawRows(m_table, m_header, m_frame.body.top() + m_y, 0, m_headerHeight);
            m_y += m_headerHeight;
            m_tableOnPage = true;
            gap = 0;
        }
        // A header taller than the page leaves at least a line's room.
        const qreal room = std::max<qreal>(m_frame.body.height() - m_y, 12);
        // The rest fits, or is cut at the lowest row boundary or line gap within the room.
        qreal to = height - from <= room + kEpsilon ? height : cutAt(table, laid, from, from + room);
        if (to <= from + kEpsilon)
            to = std::min(height, from + room); // nothing fits whole: cut it
        drawRows(table, laid, m_frame.body.top() + m_y - from, from, to);
        m_y += to - from;
        if (to >= height - kEpsilon)
            break;
        newPage(at, to);
        from = to;
    }
    m_tablePlaced = true;
    // Space after is owed only at tableEnd; consecutive row runs of one table sit flush.
    m_after = 0;
    m_breakOwed = false;
}

void Paginator::keepWithFollowing(const Table& table, const QList<Row>& rows)
{
    m_followingTable = table.id;
    m_following = 0;
    // Lays the rows out just to sum their heights for the next rows call.
    for (const LaidRow& r : layRows(table, rows))
        m_following += r.height;
}

void Paginator::tableEnd(const Position& at, const Table& table)
{
    offsetFor(at);
    if (!m_inTable || table.id != m_table.id)
        enterTable(table);
    // m_tablePlaced is set only by rows(), so it is false here only when no rows were placed.
    if (!m_tablePlaced && !m_header.isEmpty()) {
        // A table without rows still shows its column titles.
        qreal gap = m_y > 0 ? std::max(m_after, table.spaceBefore) : 0;
        if (m_y > 0 && m_y + gap + m_headerHeight > m_frame.body.height() + kEpsilon) {
            newPage(at, 0);
            gap = 0;
        }
        m_y += gap;
        drawRows(m_table, m_header, m_frame.body.top() + m_y, 0, m_headerHeight);
        m_y += m_headerHeight;
    }
    m_inTable = false;
    // The break owed is left as it was; only the space after is set.
    m_after = table.spaceAfter;
}

QList<Paginator::LaidRow> Paginator::layRows(const Table& table, const QList<Row>& rows)
{
    const ColumnWidths::Columns& columns = m_widths.of(table);
    const qsizetype n = columns.x.size() - 1;
    QList<LaidRow> out;
    out.reserve(rows.size());
    for (const Row& row : rows) {
        LaidRow laid{&row, 2 * table.padding, {}};
        laid.cells.reserve(row.cells.size());
        for (const Cell& cell : row.cells) {
            if (cell.column >= n)
                continue;
            // A span is clipped to the table's columns; cells starting past the last column are
            // skipped.
            const qsizetype end = std::min<qsizetype>(cell.column + cell.span, n);
            LaidCell c{&cell, columns.x[cell.column], columns.x[end] - columns.x[cell.column], {}, 0};
            // The text room is at least 1 point, even for columns narrower than their padding.
            const qreal room = std::max<qreal>(1, c.width - 2 * table.padding);
            for (const Paragraph& p : cell.paragraphs) {
                QList<Line> lines;
                // Text that must stay on one line is broken as nowrap, so it stays one line at
                // this width.
                if (!p.nowrap && mayNotWrap(cell, p, table)) {
                    Paragraph single = p;
                    single.nowrap = true;
                    lines = breakLines(single, room, m_fonts);
                } else {
                    lines = breakLines(p, room, m_fonts);
                }
                for (const Line& l : lines)
                    c.height += l.height();
                c.paragraphs.append({&p, std::move(lines)});
            }
            // A row is as tall as its tallest cell plus padding, and 2 * padding when it has no
            // cells: padding 3 with cells 12 and 24 tall gives 30.
            laid.height = std::max(laid.height, c.height + 2 * table.padding);
            laid.cells.append(std::move(c));
        }
        out.append(std::move(laid));
    }
    return out;
}

qreal Paginator::cutAt(const Table& table, const QList<LaidRow>& rows, qreal from, qreal to) const
{
    // Between rows first, so that rows stay whole where they can.
    qreal y = 0;
    // The lowest row boundary inside (from, to] wins: rows 20, 20, 20 with from 0 and to 50 give
    // 40.
    qreal best = from;
    for (const LaidRow& r : rows) {
        y += r.height;
        if (y <= to + kEpsilon && y > from + kEpsilon)
            best = y;
    }
    if (best > from)
        return best;
    // One row taller than the page: between its lines.
    QList<std::pair<qreal, qreal>> boxes;
    y = 0;
    for (const LaidRow& r : rows) {
        for (const LaidCell& c : r.cells) {
            // Line boxes are placed as drawRows places them, vertical alignment included.
            qreal top = y + table.padding + valignOffset(r, c, table.padding);
            for (const auto& paragraph : c.paragraphs) {
                for (const Line& l : paragraph.second) {
                    boxes.append({top, top + l.height()});
                    top += l.height();
                }
            }
        }
        y += r.height;
    }
    qreal cut = to;
    // Raising the cut to a straddling line's top may put it inside another cell's line, so passes
    // repeat until no box straddles it. The result may be at or below from; rows() handles that.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [top, bottom] : boxes) {
            if (top < cut - kEpsilon && bottom > cut + kEpsilon) {
                cut = top;
                moved = true;
            }
        }
    }
    return cut;
}

// from and to are measured from the paragraph's top, which lies at top; only lines wholly inside
// them are drawn.
void Paginator::drawLines(qreal x, qreal width, qreal top, const Paragraph& p, const QList<Line>& lines,
                          qreal from, qreal to)
{
    if (!m_canvas)
        return;
    qreal y = 0;
    const Line* drawn = nullptr;
    for (const Line& l : lines) {
        const qreal bottom = y + l.height();
        if (y >= from - kEpsilon && bottom <= to + kEpsilon) {
            if (drawn && !drawn->pieces.isEmpty() && !l.pieces.isEmpty()) {
                const Piece& end = drawn->pieces.constLast();
                // A gap in the text between the two lines means a character (the space broken at)
                // was left out: pieces "ab" (0, 2) and "cd" starting at 3 give true.
                m_canvas->lineBreak(l.pieces.constFirst().start > end.start + end.length);
            }
            drawn = &l;
            const qreal dx = x + alignOffset(p.align, width, l.width);
            const qreal baseline = top + y + l.ascent;
            for (const Piece& piece : l.pieces)
                m_canvas->text(dx + piece.x, baseline, QStringView(p.text).mid(piece.start, piece.length),
                               piece.style, l.scale);
        }
        y = bottom;
    }
}

void Paginator::drawRows(const Table& table, const QList<LaidRow>& rows, qreal top, qreal from, qreal to)
{
    if (!m_canvas)
        return;
    const qreal left = m_frame.body.left();
    const qreal pad = table.padding;
    // With borders, lines go to the page's list for this colour and are drawn at endPage.
    QList<QLineF>* borders = table.border > 0 ? &m_borders[table.borderColor.rgba()] : nullptr;
    qreal y = 0;
    for (const LaidRow& r : rows) {
        const qreal rowTop = y;
        const qreal rowBottom = y + r.height;
        y = rowBottom;
        // Only the part of each row inside [from, to] is drawn, so a row cut across pages gets its
        // fills and a closed box on both pages.
        const qreal visibleTop = std::max(rowTop, from);
        const qreal visibleBottom = std::min(rowBottom, to);
        if (visibleBottom <= visibleTop + kEpsilon || r.cells.isEmpty())
            continue;
        const qreal y0 = top + visibleTop;
        const qreal y1 = top + visibleBottom;
        const qreal x0 = left + r.cells.constFirst().x;
        // The row's extent runs from its first cell's left edge to its last cell's right edge.
        const qreal x1 = left + r.cells.constLast().x + r.cells.constLast().width;
        if (r.row->background.isValid())
            m_canvas->fill(QRectF(x0, y0, x1 - x0, y1 - y0), r.row->background);
        for (const LaidCell& c : r.cells) {
            if (c.cell->background.isValid())
                m_canvas->fill(QRectF(left + c.x, y0, c.width, y1 - y0), c.cell->background);
            qreal lineTop = rowTop + pad + valignOffset(r, c, pad);
            for (const auto& [p, lines] : c.paragraphs) {
                qreal h = 0;
                for (const Line& l : lines)
                    h += l.height();
                // The paragraph's own from and to are shifted so only its lines inside the row's
                // visible part are drawn.
                drawLines(left + c.x + pad, c.width - 2 * pad, top + lineTop, *p, lines, from - lineTop,
                          to - lineTop);
                lineTop += h;
            }
            if (borders)
                borders->append(QLineF(left + c.x, y0, left + c.x, y1));
        }
        if (borders) {
            borders->append(QLineF(x1, y0, x1, y1));
            borders->append(QLineF(x0, y0, x1, y0));
            borders->append(QLineF(x0, y1, x1, y1));
        }
    }
}

// PainterCanvas

PainterCanvas::PainterCanvas(QPainter& painter, const Fonts& fonts, qreal dpi, bool pdf)
    : m_painter(painter), m_fonts(fonts), m_dpi(dpi), m_pdf(pdf)
{
}

void PainterCanvas::text(qreal x, qreal baseline, QStringView text, int style, qreal scale)
{
    if (text.isEmpty())
        return;
    const QFont font = m_fonts.font(style, scale, m_dpi);
    const QColor color = QColor::fromRgba(m_fonts.style(style).color);
    if (m_pdf) {
        // Font and pen are set only when style or scale changes; lines() and newPage() reset
        // m_font to force them again.
        if (style != m_font || scale != m_scale) {
            m_painter.setFont(font);
            m_painter.setPen(color);
            m_font = style;
            m_scale = scale;
        }
        m_painter.drawText(QPointF(x, baseline), text.toString());
        return;
    }
    // Without wrapping, the layout is drawn from its line's top, hence the baseline minus the
    // ascent.
    QTextLayout layout(text.toString(), font, m_painter.device());
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    m_painter.setPen(color);
    layout.draw(&m_painter, QPointF(x, baseline - line.ascent()));
}

void PainterCanvas::fill(const QRectF& rect, const QColor& color)
{
    m_painter.fillRect(rect, color);
}

void PainterCanvas::lines(const QList<QLineF>& lines, const QColor& color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::SquareCap);
    m_painter.setPen(pen);
    m_painter.drawLines(lines);
    // The pen now draws lines, so the next text must set its own again.
    m_font = -1;
}

void PainterCanvas::newPage()
{
    m_font = -1;
    if (onNewPage)
        onNewPage();
}

// TextCanvas

void TextCanvas::text(qreal x, qreal baseline, QStringView text, int style, qreal scale)
{
    Run* run = nullptr;
    // Text continues the last run only when no line break is pending and it starts at that run's
    // right edge on the same baseline.
    if (!m_runs.isEmpty() && m_joinNext < 0) {
        Run& last = m_runs.last();
        if (std::abs(last.baseline - baseline) < kEpsilon && std::abs(last.left.constLast() - x) < kEpsilon)
            run = &last;
    }
    const qreal ascent = m_fonts.ascent(style) * scale;
    const qreal descent = m_fonts.descent(style) * scale;
    if (!run) {
        // A new run takes the pending join and clears it; left starts with x, the first right
        // edge.
        m_runs.append({QString(), {x}, baseline - ascent, baseline + descent, baseline, m_joinNext});
        run = &m_runs.last();
        m_joinNext = -1;
    }
    run->top = std::min(run->top, baseline - ascent);
    run->bottom = std::max(run->bottom, baseline + descent);
    // The run's right edge is removed and re-added once the new characters are placed.
    qreal right = run->left.takeLast();
    for (qsizetype i = 0; i < text.size(); ++i) {
        run->left.append(right);
        qsizetype last = i;
        // One advance may cover several characters up to last; those after the first get the
        // cluster's right edge as their left.
        right += m_fonts.advance(style, text, last) * scale;
        for (; i < last; ++i)
            run->left.append(right);
    }
    run->left.append(right);
    run->text += text;
}

void TextCanvas::lineBreak(bool space)
{
    // A break before any run is ignored; 1 marks a joint with a space, 0 a direct joint.
    if (!m_runs.isEmpty())
        m_joinNext = space ? 1 : 0;
}

QList<TextCanvas::Joined> TextCanvas::paragraphs() const
{
    QList<Joined> out;
    for (qsizetype r = 0; r < m_runs.size(); ++r) {
        const Run& run = m_runs[r];
        // A run with no join starts a new paragraph; a space joint adds ' ' marked run -1, so a
        // search can match across the break.
        if (run.joined < 0 || out.isEmpty()) {
            out.append(Joined());
        } else if (run.joined > 0) {
            out.last().text += u' ';
            out.last().at.append(std::pair<qsizetype, qsizetype>(-1, 0));
        }
        Joined& p = out.last();
        p.text += run.text;
        for (qsizetype i = 0; i < run.text.size(); ++i)
            p.at.append(std::pair<qsizetype, qsizetype>(r, i));
    }
    return out;
}

QList<QRectF> TextCanvas::find(const QString& text) const
{
    QList<QRectF> found;
    if (text.isEmpty())
        return found;
    for (const Joined& p : paragraphs()) {
        qsizetype from = 0;
        // Matches do not overlap; each search resumes at the end of the previous match.
        while ((from = p.text.indexOf(text, from, Qt::CaseInsensitive)) >= 0) {
            const qsizetype to = from + text.size();
            // One rectangle for the part of the match on each line.
            qsizetype i = from;
            while (i < to) {
                // Joint spaces have no place and are skipped.
                if (p.at[i].first < 0) {
                    ++i;
                    continue;
                }
                const qsizetype r = p.at[i].first;
                qsizetype j = i;
                while (j < to && p.at[j].first == r)
                    ++j;
                const Run& run = m_runs[r];
                // A rectangle per run: from the left of the first matched character to the right
                // edge of the last, over the run's full height.
                found.append(QRectF(QPointF(run.left[p.at[i].second], run.top),
                                    QPointF(run.left[p.at[j - 1].second + 1], run.bottom)));
                i = j;
            }
            from = to;
        }
    }
    return found;
}

bool TextCanvas::contains(const QString& text) const
{
    // Runs are joined as for find, so text wrapped across lines is matched too.
    for (const Joined& p : paragraphs())
        if (p.text.contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

QStringList TextCanvas::text() const
{
    QStringList out;
    // One entry per run, without joining lines.
    for (const Run& run : m_runs)
        out.append(run.text);
    return out;
}

} // namespace ostrel::layout
