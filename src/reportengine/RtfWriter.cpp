/*
 * Streams a report into RTF as the layout hands over its items. begin writes the font and colour
 * tables, the page size and margins, the header (title, date and an optional recorded page header)
 * and the footer with PAGE and NUMPAGES fields. The consumer callbacks then append paragraphs,
 * rules and table rows to m_out, which is written to the device in pieces after each paragraph or
 * row, and end closes the document. pageStartsAt walks m_pages forward only, so items must come in
 * report order; it starts at the second entry, so the first page's start never emits a break. A
 * table's calls must come as tableStart, rows, then tableEnd, since m_headerOwed and m_keepRows
 * carry state between them.
 */
#include "RtfWriter.h"

#include <QIODevice>
#include <cmath>

namespace ostrel {

using namespace layout;

namespace {

// Written to the device in pieces of this size.
constexpr qsizetype kFlushBytes = 1 << 16;
// Word measures a little wider than the layout: text that may not wrap is
// set this much smaller than the cell.
constexpr qreal kWordMargin = 0.96;

// RTF measures in twentieths of a point, rounded to the nearest: 12.3 pt gives 246 twips.
int twips(qreal points)
{
    return int(std::lround(points * 20));
}

QByteArray number(qreal points)
{
    return QByteArray::number(twips(points));
}

// Any value other than Right and Center gives left alignment.
QByteArray alignment(Align a)
{
    switch (a) {
    case Align::Right:
        return "\\qr";
    case Align::Center:
        return "\\qc";
    default:
        return "\\ql";
    }
}

} // namespace

RtfWriter::RtfWriter(QIODevice& device, const Fonts& fonts, ColumnWidths& widths, QList<QRgb> colors,
                     QString title, QDate date, QPageLayout layout, std::vector<PageStart> pages,
                     const RecordedFlow* pageHeader)
    : m_device(device), m_fonts(fonts), m_widths(widths), m_title(std::move(title)), m_date(date),
      m_layout(layout), m_pages(std::move(pages)), m_pageHeader(pageHeader)
{
    // Opaque black becomes entry 1 of the RTF colour table, after the empty entry 0 that begin
    // writes; writeRuns writes no \cf for it. Every colour and family is added once, so the
    // positions here are what colorIndex and fontIndex return.
    m_colors.append(qRgba(0, 0, 0, 255));
    for (int s = 0; s < fonts.styleCount(); ++s) {
        if (!m_colors.contains(fonts.style(s).color))
            m_colors.append(fonts.style(s).color);
        if (!m_families.contains(fonts.style(s).family))
            m_families.append(fonts.style(s).family);
    }
    for (QRgb c : colors)
        if (!m_colors.contains(c))
            m_colors.append(c);
    // With no family from the styles, one default family keeps font 0, the \deff0 of begin, valid.
    if (m_families.isEmpty())
        m_families.append(QStringLiteral("DejaVu Sans"));
}

QByteArray RtfWriter::escaped(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tested before the ASCII branch, or a brace would pass through and open or close an RTF
        // group.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == QChar::Nbsp) {
            out += "\\~";
        } else if (u == QChar::LineSeparator || u == '\n') {
            // The trailing space ends the control word, so a following letter is not read as part
            // of it.
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // \uN takes a signed 16-bit number; "?" is for readers without Unicode.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

int RtfWriter::colorIndex(QRgb color)
{
    const qsizetype i = m_colors.indexOf(color);
    // Known colours shift by one past the empty entry 0; unknown ones fall back to 1, black.
    return i < 0 ? 1 : int(i) + 1; // 0 is the reader's own colour
}

int RtfWriter::fontIndex(const QString& family)
{
    // Families not in the table map to font 0, the document default.
    return int(std::max<qsizetype>(0, m_families.indexOf(family)));
}

void RtfWriter::flush()
{
    // The device is written only once the buffer reaches 64 KiB, so writes stay few; end writes
    // whatever remains.
    if (m_out.size() >= kFlushBytes) {
        m_device.write(m_out);
        m_out.clear();
    }
}

void RtfWriter::begin()
{
    const QRectF full = m_layout.fullRect(QPageLayout::Point);
    const QMarginsF margins = m_layout.margins(QPageLayout::Point);
    // begin must come before any item, since everything later refers to these tables by index.
    m_out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (qsizetype i = 0; i < m_families.size(); ++i)
        m_out += "{\\f" + QByteArray::number(i) + "\\fswiss\\fcharset0 " + escaped(m_families[i]) + ";}";
    m_out += "}\n{\\colortbl;";
    for (QRgb c : m_colors)
        m_out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue"
                 + QByteArray::number(qBlue(c)) + ';';
    m_out += "}\n{\\info{\\title " + escaped(m_title) + "}{\\doccomm Ostrel}}\n";
    // Top and bottom body margins are 20 pt larger than the layout's while the header and footer
    // sit at the layout's margins, so the body starts below the header line.
    m_out += "\\paperw" + number(full.width()) + "\\paperh" + number(full.height()) + "\\margl"
             + number(margins.left()) + "\\margr" + number(margins.right()) + "\\margt"
             + number(margins.top() + 20) + "\\margb" + number(margins.bottom() + 20) + "\\headery"
             + number(margins.top()) + "\\footery" + number(margins.bottom());
    if (m_layout.orientation() == QPageLayout::Landscape)
        m_out += "\\landscape";
    // A right tab at the printable width puts the date flush right on the title's line.
    const QByteArray right = number(m_layout.paintRect(QPageLayout::Point).width());
    m_out += "\n{\\header\\pard\\plain\\tqr\\tx" + right + "\\fs16{\\b " + escaped(m_title) + "}\\tab "
             + escaped(m_date.toString(u"dd/MM/yyyy")) + "\\par\n";
    // The header group is still open here, so whatever the recorded flow replays through this
    // writer's callbacks lands inside the page header.
    if (m_pageHeader)
        m_pageHeader->replay(*this);
    m_out += "}\n";
    m_out += "{\\footer\\pard\\plain\\qc\\fs16 Pagina {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} di "
             "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}\n";
}

void RtfWriter::end()
{
    // Closes the outer group opened by begin and writes the rest of the buffer, however small.
    m_out += "}\n";
    m_device.write(m_out);
    m_out.clear();
}

QByteArray RtfWriter::fontSize(int style, qreal scale) const
{
    // \fs counts half-points, floored, at least 2: an 11 pt style at scale 0.5 gives \fs11.
    return "\\fs" + QByteArray::number(std::max(2, int(std::floor(m_fonts.style(style).size * scale * 2))));
}

// Each span becomes its own group with font, size, bold, italic, underline and, if not black,
// colour. Text is sliced from a copy of the same length, so span offsets still match. scale
// shrinks only the size.
void RtfWriter::writeRuns(const Paragraph& p, qreal scale)
{
    // "n. 45" is not broken.
    QString text = p.text;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u' ' && !mayBreakAt(p.text, i))
            text[i] = QChar::Nbsp;
    for (const Span& span : p.spans) {
        const TextStyle& s = m_fonts.style(span.style);
        QByteArray group = "{\\f" + QByteArray::number(fontIndex(s.family)) + fontSize(span.style, scale);
        if (s.bold)
            group += "\\b";
        if (s.italic)
            group += "\\i";
        if (s.underline)
            group += "\\ul";
        if (s.color != qRgba(0, 0, 0, 255))
            group += "\\cf" + QByteArray::number(colorIndex(s.color));
        m_out += group + ' ' + escaped(QStringView(text).mid(span.start, span.length)) + '}';
    }
}

bool RtfWriter::pageStartsAt(const Position& at)
{
    // Skips starts before at, then answers true once for a start exactly at at and consumes it, so
    // a second item at the same position gets no second break. A start with a positive offset is
    // not consumed here; a later call's loop steps past it.
    while (m_nextPage < m_pages.size() && m_pages[m_nextPage].at < at)
        ++m_nextPage;
    // A page that starts inside a row taller than a page is left to the
    // word processor.
    if (m_nextPage >= m_pages.size() || m_pages[m_nextPage].at != at || m_pages[m_nextPage].offset > 0)
        return false;
    ++m_nextPage;
    return true;
}

void RtfWriter::paragraph(const Position& at, const Paragraph& p)
{
    // The paragraph mark takes the paragraph's size, so that the line is
    // as high as its text.
    QByteArray start = "\\pard\\plain" + fontSize(p.baseStyle, 1);
    // \pagebb asks the reader to break the page before this paragraph.
    if (pageStartsAt(at))
        start += "\\pagebb";
    start += alignment(p.align);
    if (p.spaceBefore > 0)
        start += "\\sb" + number(p.spaceBefore);
    if (p.spaceAfter > 0)
        start += "\\sa" + number(p.spaceAfter);
    m_out += start + ' ';
    writeRuns(p, 1);
    m_out += "\\par\n";
    flush();
}

void RtfWriter::rule(const Position& at, qreal before, qreal after)
{
    // An empty 2 pt paragraph with a thin bottom border; its before and after spacing gives the
    // gap around the line.
    m_out += "\\pard\\plain" + QByteArray(pageStartsAt(at) ? "\\pagebb" : "") + "\\sb" + number(before) + "\\sa"
             + number(after) + "\\brdrb\\brdrs\\brdrw10\\fs4 \\par\n";
}

// A row is written in two passes, first the definition with one \cellx right edge per cell, then
// each cell's content ending in \cell, then \row. Both passes drop cells past the last settled
// column and clip spans the same way, so the counts agree. With x = {0, 100, 250, 400}, n is 3 and
// a cell at column 1 with span 5 ends at x[3] = 400.
void RtfWriter::writeRow(const Table& table, const Row& row, bool header, bool keepWithNext)
{
    const ColumnWidths::Columns& columns = m_widths.of(table);
    const qsizetype n = columns.x.size() - 1;
    // \trkeep keeps each row from splitting across pages; \trgaph sets the cell padding.
    QByteArray def = "\\trowd\\trgaph" + number(table.padding) + "\\trleft0\\trkeep";
    if (header)
        def += "\\trhdr";
    if (keepWithNext)
        def += "\\trkeepfollow";
    def += '\n';
    const QByteArray border = table.border > 0
        ? "\\clbrdrt\\brdrs\\brdrw5\\clbrdrl\\brdrs\\brdrw5\\clbrdrb\\brdrs\\brdrw5\\clbrdrr\\brdrs\\brdrw5"
        : QByteArray();
    // A cell without text is as high as the row's text, not the reader's
    // default size.
    QByteArray rowSize;
    for (const Cell& cell : row.cells) {
        if (!cell.paragraphs.isEmpty()) {
            rowSize = fontSize(cell.paragraphs.constFirst().baseStyle, 1);
            break;
        }
    }
    for (const Cell& cell : row.cells) {
        if (cell.column >= n)
            continue;
        const qsizetype end = std::min<qsizetype>(cell.column + cell.span, n);
        def += border;
        // A cell's own background wins over the row's.
        const QColor background = cell.background.isValid() ? cell.background : row.background;
        if (background.isValid())
            def += "\\clcbpat" + QByteArray::number(colorIndex(background.rgba()));
        if (cell.valign == VAlign::Middle)
            def += "\\clvertalc";
        else if (cell.valign == VAlign::Bottom)
            def += "\\clvertalb";
        def += "\\cellx" + number(columns.x[end]) + '\n';
    }
    m_out += def;
    for (const Cell& cell : row.cells) {
        if (cell.column >= n)
            continue;
        const qsizetype end = std::min<qsizetype>(cell.column + cell.span, n);
        // The width left for text: a cell from 100 to 250 with padding 4 has 142 pt.
        const qreal room = columns.x[end] - columns.x[cell.column] - 2 * table.padding;
        bool first = true;
        for (const Paragraph& p : cell.paragraphs) {
            if (!first)
                m_out += "\\par ";
            qreal scale = 1;
            if (mayNotWrap(cell, p, table)) {
                const qreal natural = measure(p, m_fonts).natural;
                // Shrinks text that must stay on one line past 96% of the room: natural 160 in
                // room 142 gives scale 142 × 0.96 / 160 ≈ 0.852. The natural > 0 test keeps the
                // division off zero.
                if (natural > room * kWordMargin && natural > 0)
                    scale = room * kWordMargin / natural;
            }
            m_out += "\\pard\\plain\\intbl" + fontSize(p.baseStyle, scale) + alignment(p.align);
            // \keepn on every paragraph of a header or kept row holds it on the page with the next
            // row.
            if (keepWithNext || header)
                m_out += "\\keepn";
            m_out += ' ';
            writeRuns(p, scale);
            first = false;
        }
        // A cell needs a paragraph even when empty; rowSize keeps it from making the row taller
        // than its text.
        if (first)
            m_out += "\\pard\\plain\\intbl" + rowSize + ' ';
        m_out += "\\cell\n";
    }
    m_out += "\\row\n";
    flush();
}

void RtfWriter::writeHeader(const Table& table)
{
    for (const Row& row : table.header)
        writeRow(table, row, true, false);
    // Clears the debt that tableStart or a page break set.
    m_headerOwed = false;
}

void RtfWriter::tableStart(const Position& at, const Table& table)
{
    // The header rows are not written yet; they wait for the first rows or tableEnd, so they
    // follow this break. The break paragraph is 1 pt high.
    if (pageStartsAt(at))
        m_out += "\\pard\\plain\\pagebb\\fs2\\par\n";
    m_headerOwed = true;
    Q_UNUSED(table);
}

void RtfWriter::rows(const Position& at, const Table& table, const QList<Row>& rows)
{
    if (pageStartsAt(at)) {
        // The table so far ends on its page; its rest starts the next one
        // under its header rows. The paragraph between them is all but
        // invisible.
        m_out += "\\pard\\plain\\pagebb\\fs2\\par\n";
        m_headerOwed = true;
    }
    if (m_headerOwed)
        writeHeader(table);
    // Rows of one call are chained with \trkeepfollow except the last. The last one is chained
    // only while keepWithFollowing has left a count, and each call spends one of it.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool last = i + 1 == rows.size();
        bool keep = !last;
        if (last && m_keepRows > 0) {
            keep = true;
            --m_keepRows;
        }
        writeRow(table, rows[i], false, keep);
    }
}

void RtfWriter::keepWithFollowing(const Table&, const QList<Row>& rows)
{
    // The unit that comes next, then every row after it but the last.
    m_keepRows = int(rows.size());
}

void RtfWriter::tableEnd(const Position& at, const Table& table)
{
    // m_headerOwed still set means no rows came.
    if (m_headerOwed) {
        // A table without rows still shows its column titles.
        if (pageStartsAt(at))
            m_out += "\\pard\\plain\\pagebb\\fs2\\par\n";
        writeHeader(table);
    }
    // The closing paragraph ends the table, so a following table's rows are not joined to this
    // one.
    m_out += "\\pard\\plain\\par\n";
    flush();
}

} // namespace ostrel
