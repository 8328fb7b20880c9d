/*
 * Turns a parsed HTML stream into a flow of paragraphs, rules and tables handed to FlowSink
 * objects, acting as the callback target of html::read through tag(), comment() and text(). A
 * stack of frames carries the inherited text style, alignment and wrapping; each pushed frame is
 * derived from its parent, and the result is cached per lasting tag. Text collects into the
 * current paragraph, or into the last cell of the innermost open table, and is sent out when a
 * block ends. Table rows are buffered per table and flushed either one by one or, between
 * beginUnit() and endUnit(), as one unit. All mutable parsing state sits in m_s, so state() and
 * restore() can snapshot and rewind it; finish() must be called last to close open tables and the
 * final paragraph.
 */
#include "Flow.h"

#include <QRegularExpression>

namespace ostrel::layout {

namespace {

// HTML's pixel: a 96th of an inch.
constexpr qreal kPixel = 0.75;

// Tags that end the current paragraph and start a new one.
bool isBlock(QStringView name)
{
    static const QStringList blocks = {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "center",
                                       "blockquote", "ul", "ol", "li", "pre", "address"};
    return blocks.contains(name);
}

// Tags that never have content; tag() ignores them, except br and hr, which it handles before this
// check.
bool isVoid(QStringView name)
{
    static const QStringList empty = {"br", "hr", "img", "meta", "link", "input", "col", "wbr", "base"};
    return empty.contains(name);
}

// A length in points: "7pt", "9px", "1.2em" (of `em`), a bare number in
// pixels; percent is told apart.
std::optional<qreal> length(QStringView text, qreal em, bool* percent = nullptr)
{
    // Accepts one non-negative number with an optional unit, in any case, and surrounding spaces;
    // signs, exponents and other units do not match.
    static const QRegularExpression number(QStringLiteral("^\\s*([0-9]*\\.?[0-9]+)\\s*(pt|px|em|%|mm|cm)?\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = number.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const qreal value = m.captured(1).toDouble();
    const QString unit = m.captured(2).toLower();
    // The flag is set only when the caller asked for it. The same pointer also chooses how percent
    // is returned below.
    if (percent)
        *percent = unit == u"%";
    if (unit == u"pt")
        return value;
    if (unit == u"em")
        return value * em;
    // With a flag the raw percentage comes back (50% gives 50) so the caller can resolve it;
    // without one it is taken of em, so 50% of 10pt gives 5pt.
    if (unit == u"%")
        return percent ? value : value * em / 100;
    // 25.4mm gives 72pt; 1cm gives about 28.35pt.
    if (unit == u"mm")
        return value * 72 / 25.4;
    if (unit == u"cm")
        return value * 72 / 2.54;
    return value * kPixel;
}

// "justify" and "start" both fall back to left alignment; unknown words give no value, so callers
// keep what they inherited.
std::optional<Align> alignment(QStringView text)
{
    const QString a = text.trimmed().toString().toLower();
    if (a == u"left" || a == u"justify" || a == u"start")
        return Align::Left;
    if (a == u"center")
        return Align::Center;
    if (a == u"right" || a == u"end")
        return Align::Right;
    return std::nullopt;
}

std::optional<VAlign> verticalAlignment(QStringView text)
{
    const QString a = text.trimmed().toString().toLower();
    if (a == u"top")
        return VAlign::Top;
    if (a == u"middle" || a == u"center")
        return VAlign::Middle;
    if (a == u"bottom")
        return VAlign::Bottom;
    return std::nullopt;
}

QColor color(QStringView text)
{
    // An unparsable color gives an invalid QColor, which callers test with isValid() before using
    // it.
    QColor c = QColor::fromString(text.trimmed());
    return c.isValid() ? c : QColor();
}

// The declarations of a style attribute, names lower case.
QList<std::pair<QString, QString>> declarations(QStringView style)
{
    QList<std::pair<QString, QString>> out;
    // Splits on every semicolon; parts with no colon, or a colon first (an empty name), are
    // skipped. Values keep their case.
    for (QStringView part : style.split(u';')) {
        const qsizetype colon = part.indexOf(u':');
        if (colon <= 0)
            continue;
        out.append({part.left(colon).trimmed().toString().toLower(), part.mid(colon + 1).trimmed().toString()});
    }
    return out;
}

// Collects the box properties of a tag: HTML attributes first, then style declarations, so a style
// setting wins over an attribute of the same meaning.
BoxStyle readBox(const html::Tag& tag, qreal em)
{
    BoxStyle box;
    const auto setWidth = [&](QStringView value) {
        bool percent = false;
        // A width that does not parse leaves the earlier width and its percent flag unchanged.
        if (auto w = length(value, em, &percent)) {
            box.width = *w;
            box.widthPercent = percent;
        }
    };
    if (tag.has(u"bgcolor"))
        box.background = color(tag.value(u"bgcolor"));
    if (tag.has(u"width"))
        setWidth(tag.value(u"width"));
    if (tag.has(u"valign"))
        box.valign = verticalAlignment(tag.value(u"valign"));
    for (const auto& [name, value] : declarations(tag.value(u"style"))) {
        if (name == u"background-color" || name == u"background") {
            box.background = color(value);
        } else if (name == u"width") {
            setWidth(value);
        } else if ((name == u"page-break-before" || name == u"break-before")
                   && (value == u"always" || value == u"page")) {
            box.breakBefore = true;
        } else if ((name == u"page-break-after" || name == u"break-after")
                   && (value == u"always" || value == u"page")) {
            box.breakAfter = true;
        } else if (name == u"vertical-align") {
            box.valign = verticalAlignment(value);
        } else if (name == u"border-color") {
            box.borderColor = color(value);
        }
    }
    return box;
}

// Strips trailing spaces and line separators, then drops spans that now start at or past the end
// and shortens the last span to fit. For "ab  " with spans [0,2) and [2,4), the text becomes "ab"
// and only the first span is left.
void trimEnd(Paragraph& p)
{
    qsizetype n = p.text.size();
    while (n > 0 && (p.text[n - 1] == u' ' || p.text[n - 1] == QChar::LineSeparator))
        --n;
    if (n == p.text.size())
        return;
    p.text.truncate(n);
    while (!p.spans.isEmpty() && p.spans.constLast().start >= n)
        p.spans.removeLast();
    if (!p.spans.isEmpty()) {
        Span& last = p.spans.last();
        last.length = std::min(last.length, n - last.start);
    }
}

} // namespace

// The root frame sits at index 0 and is never popped, so top() always has a frame to inherit from.
FlowBuilder::FlowBuilder(Fonts& fonts, FlowCache& cache) : m_fonts(fonts), m_cache(cache)
{
    Frame root;
    root.tag = QStringLiteral("#root");
    root.styleId = m_fonts.intern(root.style);
    m_s.frames.append(root);
}

FlowBuilder::State FlowBuilder::state() const
{
    return m_s;
}

// Rewinding would otherwise clear the started flag of tables whose start has already gone to the
// sink and emit their start a second time; flags are merged by position in the table stack.
void FlowBuilder::restore(const State& state)
{
    // Tables already started stay started: their header went out once.
    QList<bool> started;
    for (const OpenTable& t : m_s.tables)
        started.append(t.started);
    m_s = state;
    for (qsizetype i = 0; i < m_s.tables.size() && i < started.size(); ++i)
        m_s.tables[i].started = m_s.tables[i].started || started[i];
}

// Table ordinals restart with each fed source, so table ids are unique only in combination with
// the source number.
void FlowBuilder::feed(QStringView html, int source)
{
    m_source = source;
    m_tableOrdinal = 0;
    html::read(html, *this, m_cache.tags);
}

// Sends tableStart for every open table that has not yet been announced, outermost first.
void FlowBuilder::startOpenTables()
{
    for (OpenTable& t : m_s.tables)
        if (!t.started)
            startTable(t);
}

void FlowBuilder::beginUnit()
{
    // The table open now takes the rows as one unit; tables opened inside
    // the band's row keep a unit a row.
    m_s.unitTable = int(m_s.tables.size()) - 1;
    m_s.inBandRow = true;
}

// Flushes whatever rows the unit collected, then clears the unit markers, including the group-rows
// flag set by a comment.
void FlowBuilder::endUnit()
{
    if (m_s.unitTable >= 0 && m_s.unitTable < m_s.tables.size())
        flushUnit(m_s.tables[m_s.unitTable]);
    m_s.unitTable = -1;
    m_s.inBandRow = false;
    m_s.inGroupRows = false;
}

// The id of the innermost open table in a given snapshot, or -1.
int FlowBuilder::openTableId(const State& state)
{
    return state.tables.isEmpty() ? -1 : state.tables.constLast().table.id;
}

void FlowBuilder::finish()
{
    // Closing tables first sends out their pending rows and tableEnd before the last loose
    // paragraph.
    while (!m_s.tables.isEmpty())
        closeTable();
    endParagraph();
}

// Tags

void FlowBuilder::tag(const html::Tag& tag)
{
    const QString& name = tag.name;
    if (name == u"head" || name == u"title") {
        (name == u"head" ? m_s.inHead : m_s.inTitle) = !tag.closing;
        return;
    }
    // An opening body also ends head mode in case the head was never closed.
    if (name == u"body" && !tag.closing)
        m_s.inHead = false;
    if (m_s.inHead)
        return;
    if (tag.closing) {
        if (name == u"table") {
            // A table nested in a cell was flattened into the cell's paragraphs, so closing it
            // only ends a paragraph and lowers the nesting count.
            if (m_s.nestedTables > 0) {
                --m_s.nestedTables;
                endParagraph();
            } else if (!m_s.tables.isEmpty()) {
                closeTable();
            }
        } else if (name == u"tr" || name == u"td" || name == u"th") {
            if (m_s.nestedTables > 0 || m_s.tables.isEmpty())
                endParagraph();
            else if (name == u"tr")
                closeRow();
            else
                closeCell();
        } else if (name == u"thead" || name == u"tbody" || name == u"tfoot") {
            // Any closing section tag, including tbody and tfoot, leaves header mode.
            if (!m_s.tables.isEmpty())
                m_s.tables.last().inHead = false;
        } else if (isBlock(name)) {
            // A closing p sends its paragraph even when empty, so an empty p still yields vertical
            // space; other blocks drop empty paragraphs.
            endParagraph(name == u"p");
            popTo(name);
        } else {
            popTo(name);
        }
        return;
    }
    if (name == u"br") {
        // Raw mode keeps the separator out of space collapsing and starts a paragraph even if none
        // is open.
        appendText(QString(QChar(QChar::LineSeparator)), true);
        return;
    }
    if (name == u"hr") {
        // Rules are drawn only outside tables; an hr inside a table is dropped.
        if (m_s.tables.isEmpty()) {
            endParagraph();
            if (FlowSink* sink = sinkFor(m_s.inPageHeader))
                sink->rule(4, 4);
        }
        return;
    }
    if (name == u"table") {
        // Tables inside a cell, at any depth, are not laid out as tables; only a counter tracks
        // them so their closing tags match up.
        if (inCellContext() || m_s.nestedTables > 0) {
            ++m_s.nestedTables;
            endParagraph();
        } else {
            openTable(tag);
        }
        return;
    }
    if (name == u"thead" || name == u"tbody" || name == u"tfoot") {
        // Section tags inside a flattened nested table must not touch the outer table's header
        // state.
        if (!m_s.tables.isEmpty() && m_s.nestedTables == 0)
            m_s.tables.last().inHead = name == u"thead";
        return;
    }
    if (name == u"tr" || name == u"td" || name == u"th") {
        // Inside a cell's table, or in no table at all: plain paragraphs.
        if (m_s.nestedTables > 0 || m_s.tables.isEmpty()) {
            endParagraph();
            startParagraph(0, 0, false);
        } else if (name == u"tr") {
            openRow(tag);
        } else {
            openCell(tag);
        }
        return;
    }
    if (isVoid(name))
        return;
    if (isBlock(name)) {
        endParagraph();
        // The frame is pushed before reading the box, so em sizes come from the block's own font
        // size.
        push(tag);
        const qreal em = top().style.size;
        const BoxStyle box = boxOf(tag);
        const bool heading = name.size() == 2 && name[0] == u'h';
        // Headings get half an em above and below, p gets 0.4em, other blocks none: a 10pt p gets
        // 4pt each side.
        const qreal space = heading ? em * 0.5 : name == u"p" ? em * 0.4 : 0;
        startParagraph(space, space, box.breakBefore);
        if (box.breakAfter)
            m_s.paragraph.breakAfter = true;
        return;
    }
    // Inline tags push a frame so their style applies until the matching closing tag; self-closing
    // ones would never be popped.
    if (!tag.selfClosing)
        push(tag);
}

void FlowBuilder::comment(QStringView text)
{
    // <!--page-header-->…<!--/page-header-->: printed at the top of every
    // page; what is inside goes to the page header's sink.
    const QStringView t = text.trimmed();
    // Comments are markers only: the page-header pair chooses the sink, and kGroupRows and its
    // slash-prefixed form mark rows that count as summary rows even inside a band row.
    if (t == u"page-header")
        m_s.inPageHeader = true;
    else if (t == u"/page-header")
        m_s.inPageHeader = false;
    else if (t == kGroupRows)
        m_s.inGroupRows = true;
    else if (t.startsWith(u'/') && t.mid(1) == kGroupRows)
        m_s.inGroupRows = false;
}

BoxStyle FlowBuilder::boxOf(const html::Tag& tag)
{
    // Tags that do not last cannot serve as cache keys by address, so their box is read every
    // time.
    if (!tag.lasting)
        return readBox(tag, top().style.size);
    // The parent's style id is part of the key because em and percent lengths depend on the
    // current font size.
    const std::pair<const html::Tag*, int> key(&tag, top().styleId);
    auto it = m_cache.boxes.constFind(key);
    if (it == m_cache.boxes.constEnd())
        it = m_cache.boxes.insert(key, readBox(tag, top().style.size));
    return *it;
}

void FlowBuilder::push(const html::Tag& tag)
{
    const Frame& parent = top();
    if (!tag.lasting) {
        m_s.frames.append(frameFor(tag, parent));
        return;
    }
    // The tag and the parent's look (its style, alignment and wrapping, in
    // one number): the child's look follows from them.
    const int look = parent.styleId << 3 | int(parent.align) << 1 | int(parent.nowrap);
    const std::pair<const html::Tag*, int> key(&tag, look);
    auto it = m_cache.frames.constFind(key);
    if (it == m_cache.frames.constEnd())
        it = m_cache.frames.insert(key, frameFor(tag, parent));
    // A copy of the cached frame is pushed, so later changes to the stack do not touch the cache.
    m_s.frames.append(*it);
}

// Builds a child frame: it inherits the parent's style, alignment and wrapping, then applies the
// tag's own meaning, its attributes and finally its style declarations in that order.
TextFrame FlowBuilder::frameFor(const html::Tag& tag, const Frame& parent)
{
    Frame f;
    f.tag = tag.name;
    f.style = parent.style;
    f.align = parent.align;
    f.nowrap = parent.nowrap;
    const QString& name = tag.name;
    TextStyle& s = f.style;
    if (name == u"b" || name == u"strong" || name == u"th")
        s.bold = true;
    else if (name == u"i" || name == u"em" || name == u"cite")
        s.italic = true;
    else if (name == u"u")
        s.underline = true;
    else if (name == u"small")
        s.size *= 0.83;
    else if (name == u"big")
        s.size *= 1.17;
    else if (name == u"center")
        f.align = Align::Center;
    else if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
        // Indexed by heading level: a 10pt parent gives h1 20pt and h6 6.7pt.
        static const qreal factors[] = {2, 1.5, 1.17, 1, 0.83, 0.67};
        s.size *= factors[name[1].unicode() - u'1'];
        s.bold = true;
    }
    // Table structure resets wrapping so nowrap from outside does not leak into cells.
    if (name == u"td" || name == u"tr" || name == u"table")
        f.nowrap = false;
    if (name == u"td")
        f.align = Align::Left;
    if (name == u"th")
        f.align = Align::Center;
    if (name == u"font") {
        if (tag.has(u"color"))
            if (const QColor c = color(tag.value(u"color")); c.isValid())
                s.color = c.rgba();
        if (tag.has(u"face"))
            s.family = tag.value(u"face").section(u',', 0, 0).trimmed();
    }
    // A table's align attribute positions the table, so it is not used as text alignment.
    if (tag.has(u"align") && name != u"table")
        if (auto a = alignment(tag.value(u"align")))
            f.align = *a;
    // <th nowrap> marks its column; the title itself may wrap.
    if (tag.has(u"nowrap") && name != u"th")
        f.nowrap = true;
    for (const auto& [prop, value] : declarations(tag.value(u"style"))) {
        if (prop == u"font-size") {
            // Em and percent font sizes are relative to the parent's size, not to the size already
            // changed by the tag.
            if (auto size = length(value, parent.style.size))
                s.size = std::clamp(*size, 1.0, 200.0);
        } else if (prop == u"font-weight") {
            // Numeric weights of 600 and up count as bold; "normal" and any other word give
            // toInt() zero and clear bold.
            s.bold = value == u"bold" || value == u"bolder" || value.toInt() >= 600;
        } else if (prop == u"font-style") {
            s.italic = value == u"italic" || value == u"oblique";
        } else if (prop == u"text-decoration") {
            s.underline = value.contains(u"underline");
        } else if (prop == u"font-family") {
            QString family = value.section(u',', 0, 0).trimmed();
            family.remove(u'\'');
            family.remove(u'"');
            if (!family.isEmpty())
                s.family = family;
        } else if (prop == u"color") {
            if (const QColor c = color(value); c.isValid())
                s.color = c.rgba();
        } else if (prop == u"text-align") {
            if (auto a = alignment(value))
                f.align = *a;
        } else if (prop == u"white-space") {
            // Any other white-space value, such as "normal", turns wrapping back on.
            f.nowrap = value == u"nowrap" || value == u"pre";
        }
    }
    // Clamped again because the tag factors alone can push the size out of range.
    s.size = std::clamp(s.size, 1.0, 200.0);
    // The interned id identifies the whole style and is stored in spans and cache keys.
    f.styleId = m_fonts.intern(s);
    return f;
}

// Pops the innermost frame with the given tag and everything above it, never the root.
void FlowBuilder::popTo(QStringView name)
{
    for (qsizetype i = m_s.frames.size() - 1; i > 0; --i) {
        if (m_s.frames[i].tag == name) {
            m_s.frames.resize(i);
            return;
        }
        // A table's frames end with it.
        if (m_s.frames[i].tag == u"table" || (name != u"tr" && m_s.frames[i].tag == u"tr"))
            return;
    }
}

// Paragraphs

bool FlowBuilder::inCellContext() const
{
    return !m_s.tables.isEmpty() && m_s.tables.constLast().inCell;
}

// Null when no paragraph is open, or when a cell has no paragraphs yet.
Paragraph* FlowBuilder::paragraph()
{
    if (!m_s.inParagraph)
        return nullptr;
    if (inCellContext()) {
        QList<Paragraph>& ps = m_s.tables.last().row.cells.last().paragraphs;
        return ps.isEmpty() ? nullptr : &ps.last();
    }
    return &m_s.paragraph;
}

void FlowBuilder::startParagraph(qreal before, qreal after, bool breakBefore)
{
    Paragraph p;
    p.baseStyle = top().styleId;
    p.align = top().align;
    p.nowrap = top().nowrap;
    p.spaceBefore = before;
    p.spaceAfter = after;
    p.breakBefore = breakBefore;
    // Inside a cell the paragraph is appended to the cell's list rather than replacing the loose
    // one.
    if (inCellContext()) {
        m_s.tables.last().row.cells.last().paragraphs.append(std::move(p));
        m_s.inParagraph = true;
        return;
    }
    // Between rows nothing is started and inParagraph keeps its old value, so stray content there
    // has no place to go.
    if (!m_s.tables.isEmpty())
        return; // between the rows of a table
    m_s.paragraph = std::move(p);
    m_s.inParagraph = true;
}

void FlowBuilder::endParagraph(bool keepEmpty)
{
    Paragraph* p = paragraph();
    m_s.inParagraph = false;
    if (!p)
        return;
    trimEnd(*p);
    // Cell paragraphs stay in the cell and go out later with its row.
    if (inCellContext())
        return;
    FlowSink* sink = sinkFor(m_s.inPageHeader);
    if ((!p->isEmpty() || keepEmpty) && sink)
        sink->paragraph(*p);
    // The loose paragraph is reset even when it was empty and not sent.
    m_s.paragraph = Paragraph();
}

void FlowBuilder::text(QStringView text)
{
    if (m_s.inHead || m_s.inTitle)
        return;
    appendText(text);
}

void FlowBuilder::appendText(QStringView text, bool raw)
{
    // Text directly inside a table but outside any cell is dropped, as browsers would move it
    // away.
    if (!m_s.tables.isEmpty() && !m_s.tables.constLast().inCell)
        return; // between the rows of a table
    Paragraph* p = paragraph();
    if (!p) {
        bool blank = true;
        // Non-breaking spaces count as content, so text made only of them still opens a paragraph.
        for (QChar c : text)
            blank = blank && c.isSpace() && c != QChar::Nbsp;
        if (blank && !raw)
            return;
        startParagraph(0, 0, false);
        p = paragraph();
        if (!p)
            return;
    }
    const Frame& f = top();
    const qsizetype start = p->text.size();
    if (raw) {
        p->text += text;
    } else {
        // White space runs become one space, none at the paragraph's start.
        bool space = start == 0 || p->text.back() == u' ' || p->text.back() == QChar::LineSeparator;
        // The buffer is grown to the worst case, written in place, then truncated to what was
        // actually written.
        p->text.resize(start + text.size());
        QChar* out = p->text.data() + start;
        for (QChar c : text) {
            if (c.isSpace() && c != QChar::Nbsp) {
                if (!space)
                    *out++ = u' ';
                space = true;
            } else {
                *out++ = c;
                space = false;
            }
        }
        p->text.truncate(out - p->text.constData());
    }
    const qsizetype added = p->text.size() - start;
    if (added == 0)
        return;
    // A run in the same style that directly follows the last span extends it instead of adding a
    // new span.
    if (!p->spans.isEmpty() && p->spans.last().style == f.styleId
        && p->spans.last().start + p->spans.last().length == start)
        p->spans.last().length += added;
    else
        p->spans.append({f.styleId, start, added});
    // One nowrap run makes the whole paragraph nowrap.
    if (f.nowrap)
        p->nowrap = true;
}

// Tables

void FlowBuilder::openTable(const html::Tag& tag)
{
    endParagraph();
    push(tag);
    OpenTable t;
    // The low 12 bits hold the table's ordinal within its source and the rest the source: source
    // 3, table 5 gives 12293. Ordinals wrap after 4096 tables.
    t.table.id = (m_source << 12) | (m_tableOrdinal++ & 0xfff);
    const qreal em = top().style.size;
    const BoxStyle box = boxOf(tag);
    if (box.width > 0) {
        t.table.width = box.width;
        t.table.widthPercent = box.widthPercent;
    }
    t.table.breakBefore = box.breakBefore;
    if (box.borderColor.isValid())
        t.table.borderColor = box.borderColor;
    // A missing border attribute converts to 0, so such tables get no border; border="2" gives
    // 1.5pt, capped at 10pt.
    t.table.border = std::clamp(tag.value(u"border").toDouble() * kPixel, 0.0, 10.0);
    if (tag.has(u"cellpadding"))
        t.table.padding = std::clamp(tag.value(u"cellpadding").toDouble() * kPixel, 0.0, 50.0);
    t.table.spaceBefore = em * 0.4;
    t.table.spaceAfter = em * 0.4;
    // Remembered so the table's rows keep going to the page-header sink even if the marker closes
    // before the table does.
    t.pageHeader = m_s.inPageHeader;
    m_s.tables.append(std::move(t));
}

void FlowBuilder::closeTable()
{
    // Ends any open cell and row so their content is not lost.
    closeRow();
    OpenTable& t = m_s.tables.last();
    flushUnit(t);
    // A table whose body rows never came is still started when it has header rows, so the header
    // is emitted; a table with neither never reaches the sink.
    if (!t.started && !t.table.header.isEmpty())
        startTable(t);
    if (FlowSink* sink = sinkFor(t.pageHeader); t.started && sink)
        sink->tableEnd(t.table);
    m_s.tables.removeLast();
    popTo(u"table");
    // The table's paragraph state must not leak into the text that follows.
    m_s.inParagraph = false;
}

void FlowBuilder::openRow(const html::Tag& tag)
{
    closeRow();
    OpenTable& t = m_s.tables.last();
    push(tag);
    const BoxStyle box = boxOf(tag);
    t.row = Row();
    t.row.background = box.background;
    t.row.breakBefore = box.breakBefore;
    // Rows outside a band row are summary rows; inside one they are summary only within a
    // group-rows marker.
    t.row.summary = !m_s.inBandRow || m_s.inGroupRows;
    t.inRow = true;
}

void FlowBuilder::closeRow()
{
    if (m_s.tables.isEmpty())
        return;
    closeCell();
    OpenTable& t = m_s.tables.last();
    // Closing a row that was never opened, for example an extra closing tr, does nothing more than
    // close the cell.
    if (!t.inRow)
        return;
    t.inRow = false;
    popTo(u"tr");
    Row row = std::move(t.row);
    t.row = Row();
    Table& table = t.table;
    const bool header = t.inHead;
    for (Cell& c : row.cells)
        c.header = header;
    // Header rows take the header flag from the section the row closes in and are never summary
    // rows.
    if (header)
        row.summary = false;
    takeColumns(table, row, header, t.widthsKnown);
    if (t.inHead)
        table.header.append(std::move(row));
    else {
        t.pending.append(std::move(row));
        // Outside a unit each body row is sent at once; inside a unit it waits for endUnit().
        if (m_s.unitTable != int(m_s.tables.size()) - 1)
            flushUnit(t);
    }
}

// Keeps the column count as the furthest column any row reaches and takes declared widths and
// nowrap columns from the rows.
void FlowBuilder::takeColumns(Table& table, const Row& row, bool header, bool& widthsKnown)
{
    int columns = 0;
    for (const Cell& c : row.cells)
        columns = std::max(columns, c.column + c.span);
    table.columns = std::max(table.columns, columns);
    // Declared widths come from the first row with at least one single-column cell that has a
    // width; later rows are not consulted, and other columns stay at zero.
    if (!widthsKnown) {
        for (const Cell& c : row.cells) {
            if (c.span != 1 || c.width <= 0)
                continue;
            if (table.declared.size() <= c.column) {
                table.declared.resize(c.column + 1);
                table.declaredPercent.resize(c.column + 1);
            }
            table.declared[c.column] = c.width;
            table.declaredPercent[c.column] = c.widthPercent;
            widthsKnown = true;
        }
    }
    if (!header)
        return;
    // Only header cells with a nowrap attribute mark their column as not wrapping.
    for (const Cell& c : row.cells) {
        if (c.span != 1 || !c.marksColumn)
            continue;
        if (table.nowrapColumns.size() <= c.column)
            table.nowrapColumns.resize(c.column + 1);
        table.nowrapColumns[c.column] = true;
    }
}

void FlowBuilder::openCell(const html::Tag& tag)
{
    OpenTable* t = &m_s.tables.last();
    // A cell with no open row gets an implied one; the static tag lasts so its frame and box can
    // be cached by its address.
    if (!t->inRow) {
        static const html::Tag row = [] {
            html::Tag tr;
            tr.name = QStringLiteral("tr");
            tr.lasting = true;
            return tr;
        }();
        openRow(row);
        // The table stack may have changed in openRow(), so the pointer is fetched again.
        t = &m_s.tables.last();
    }
    closeCell();
    push(tag);
    const BoxStyle box = boxOf(tag);
    Cell cell;
    // The new cell starts right after the furthest column taken so far: after cells spanning 2 and
    // 1, it gets column 3.
    for (const Cell& c : t->row.cells)
        cell.column = std::max(cell.column, c.column + c.span);
    // A missing or non-numeric colspan converts to 0 and becomes 1; spans are capped at 100.
    cell.span = std::clamp(tag.value(u"colspan").toInt(), 1, 100);
    cell.valign = box.valign.value_or(VAlign::Top);
    cell.background = box.background;
    cell.nowrap = top().nowrap;
    cell.marksColumn = tag.has(u"nowrap");
    cell.width = box.width;
    cell.widthPercent = box.widthPercent;
    t->row.cells.append(std::move(cell));
    t->inCell = true;
    // Each cell opens with one paragraph so text has a place even if it starts with a block tag.
    startParagraph(0, 0, false);
}

void FlowBuilder::closeCell()
{
    if (m_s.tables.isEmpty())
        return;
    OpenTable& t = m_s.tables.last();
    if (!t.inCell)
        return;
    endParagraph();
    QList<Paragraph>& ps = t.row.cells.last().paragraphs;
    // Trailing empty paragraphs are dropped, but a cell keeps at least one paragraph even when
    // empty.
    while (ps.size() > 1 && ps.constLast().isEmpty())
        ps.removeLast();
    t.inCell = false;
    // Any flattened nested tables end with their cell, even if their closing tags were missing.
    m_s.nestedTables = 0;
    // Pops up to the cell's own frame, stopping at its row or table so frames outside the cell
    // survive.
    for (qsizetype i = m_s.frames.size() - 1; i > 0; --i) {
        const QString& tag = m_s.frames[i].tag;
        if (tag == u"td" || tag == u"th") {
            m_s.frames.resize(i);
            break;
        }
        if (tag == u"tr" || tag == u"table")
            break;
    }
}

// Marks the table started before sending, so later calls never emit its start twice.
void FlowBuilder::startTable(OpenTable& t)
{
    t.started = true;
    if (FlowSink* sink = sinkFor(t.pageHeader))
        sink->tableStart(t.table);
}

// Starts the table on its first flush, so tableStart always precedes the rows; an empty batch
// sends nothing and does not start the table.
void FlowBuilder::flushUnit(OpenTable& t)
{
    if (t.pending.isEmpty())
        return;
    if (!t.started)
        startTable(t);
    if (FlowSink* sink = sinkFor(t.pageHeader))
        sink->rows(t.table, t.pending);
    t.pending.clear();
}

} // namespace ostrel::layout
