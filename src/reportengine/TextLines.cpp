/*
 * Measures styled text from cached per-em character widths and breaks paragraphs into lines. Fonts
 * turns each distinct TextStyle into an index, and styles that differ only in size, underline or
 * colour share one Face. A Face reads advances once, at a large reference pixel size, and caches
 * them, so every width is a per-em figure times the style's size in points. breakLines and measure
 * walk a paragraph's characters with a StyleCursor and ask Fonts for each advance; makeLine then
 * cuts a character range into one piece per span. Style ids must come from intern on the same
 * Fonts before any measuring call.
 */
#include "TextLines.h"

#include "ReportFonts.h"

#include <QFontMetricsF>
#include <array>
#include <cmath>

namespace ostrel::layout {

namespace {

// Metrics are read at this pixel size, where rounding is below a thousandth.
constexpr qreal kReferenceSize = 1000;
// Characters whose code unit is below this value go into Face's flat array; all others, including
// surrogate pairs, go into its hash.
constexpr char16_t kTableSize = 0x250;

// Kerning, shaping and hinting are off, so a string's width is the plain sum of its characters'
// advances at any size.
QFont baseFont(const TextStyle& style)
{
    QFont font(style.family);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

// One family, weight and slant: character widths per em.
struct Fonts::Face {
    explicit Face(const TextStyle& style) : metrics(referenceFont(style))
    {
        // An entry of -1 means the character has not been measured yet.
        table.fill(-1);
        ascent = metrics.ascent() / kReferenceSize;
        descent = metrics.descent() / kReferenceSize;
    }
    static QFont referenceFont(const TextStyle& style)
    {
        QFont font = baseFont(style);
        font.setPixelSize(int(kReferenceSize));
        return font;
    }
    // Returns the per-em width of the character at text[i]. Array entries are measured on first
    // use. A valid surrogate pair is combined into one code point, measured as a two-unit string
    // and cached in the hash, and i is moved onto its low unit so the caller's increment steps
    // past the pair: a pair at 4 leaves i at 5, and the next character read is at 6.
    qreal advance(const QChar* text, qsizetype& i, qsizetype n)
    {
        const char16_t c = text[i].unicode();
        if (c < kTableSize) {
            float& w = table[c];
            if (w < 0)
                w = float(metrics.horizontalAdvance(QChar(c)) / kReferenceSize);
            return w;
        }
        char32_t code = c;
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            length = 2;
        }
        auto it = others.find(code);
        if (it == others.end())
            it = others.insert(code, float(metrics.horizontalAdvance(QStringView(text + i, length).toString())
                                           / kReferenceSize));
        i += length - 1;
        return *it;
    }

    QFontMetricsF metrics;
    std::array<float, kTableSize> table;
    QHash<char32_t, float> others;
    qreal ascent;
    qreal descent;
};

Fonts::Fonts() = default;
Fonts::~Fonts() = default;

// Entries already interned are searched for the same family, weight and slant, so their Face is
// reused. Only a new combination is checked by ReportFonts::check and gets a new Face. m_faces
// owns the faces on the heap, so the Face pointers held in Entry stay valid as the vector grows.
Fonts::Face& Fonts::faceFor(const TextStyle& style)
{
    for (const Entry& e : m_styles)
        if (e.style.family == style.family && e.style.bold == style.bold && e.style.italic == style.italic)
            return *e.face;
    ReportFonts::check(Face::referenceFont(style));
    m_faces.push_back(std::make_unique<Face>(style));
    return *m_faces.back();
}

// Ids are positions in m_styles, which only grows, so an id stays valid for the Fonts' lifetime;
// interning an equal style again returns the same id.
int Fonts::intern(const TextStyle& style)
{
    for (size_t i = 0; i < m_styles.size(); ++i)
        if (m_styles[i].style == style)
            return int(i);
    Face& face = faceFor(style);
    m_styles.push_back({style, &face});
    return int(m_styles.size() - 1);
}

// Adds the per-em advances and scales once by the style's size: four characters of 0.5 em at size
// 9 give 2.0 × 9 = 18. The id is not range-checked.
qreal Fonts::width(int style, QStringView text) const
{
    const Entry& e = m_styles[size_t(style)];
    qreal sum = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        sum += e.face->advance(text.data(), i, n);
    return sum * e.style.size;
}

qreal Fonts::advance(int style, QStringView text, qsizetype& i) const
{
    const Entry& e = m_styles[size_t(style)];
    return e.face->advance(text.data(), i, text.size()) * e.style.size;
}

qreal Fonts::ascent(int style) const
{
    const Entry& e = m_styles[size_t(style)];
    return e.face->ascent * e.style.size;
}

qreal Fonts::descent(int style) const
{
    const Entry& e = m_styles[size_t(style)];
    return e.face->descent * e.style.size;
}

QFont Fonts::referenceFont(int style) const
{
    return Face::referenceFont(this->style(style));
}

QFont Fonts::font(int style, qreal scale, qreal dpi) const
{
    // The key packs the style id, the scale in steps of 1/4096 and the dpi into one number, so a
    // repeated call returns the stored font.
    const quint64 key = (quint64(style) << 40) ^ (quint64(std::llround(scale * 4096)) << 20)
        ^ quint64(std::llround(dpi));
    auto it = m_fonts.constFind(key);
    if (it != m_fonts.constEnd())
        return *it;
    const TextStyle& s = this->style(style);
    QFont font = baseFont(s);
    font.setUnderline(s.underline);
    // A 9-point style at scale 1 for a 300 dpi device gets 9 × 72 / 300 = 2.16.
    font.setPointSizeF(s.size * scale * 72.0 / dpi);
    m_fonts.insert(key, font);
    return font;
}

namespace {

// Walks a paragraph's spans alongside its characters, forwards only.
class StyleCursor {
public:
    // The cursor holds a reference to the paragraph's spans, so the paragraph must outlive it.
    explicit StyleCursor(const Paragraph& p) : m_spans(p.spans), m_default(p.baseStyle) {}
    // Indices must not decrease between calls, because spans already passed are never revisited. A
    // position in a gap before a span gets that span's style; the base style comes back only once
    // every span has ended at or before i.
    int at(qsizetype i)
    {
        while (m_index < m_spans.size() && m_spans[m_index].start + m_spans[m_index].length <= i)
            ++m_index;
        return m_index < m_spans.size() ? m_spans[m_index].style : m_default;
    }

private:
    const QList<Span>& m_spans;
    int m_default;
    qsizetype m_index = 0;
};

// Each span is clipped to [from, to) and becomes a piece at the running x; the line's ascent and
// descent are the largest among its pieces' styles. With spans [0,5) A and [5,12) B, the range
// [3,8) gives A for [3,5) at x 0 and B for [5,8) at x equal to A's width. Characters that no span
// covers are left out.
Line makeLine(const Paragraph& p, qsizetype from, qsizetype to, const Fonts& fonts)
{
    Line line;
    for (const Span& span : p.spans) {
        const qsizetype start = std::max(from, span.start);
        const qsizetype end = std::min(to, span.start + span.length);
        if (start >= end)
            continue;
        const qreal w = fonts.width(span.style, QStringView(p.text).mid(start, end - start));
        line.pieces.append({span.style, start, end - start, line.width, w});
        line.width += w;
        line.ascent = std::max(line.ascent, fonts.ascent(span.style));
        line.descent = std::max(line.descent, fonts.descent(span.style));
    }
    // An empty line, such as the one after a final separator, still takes the base style's height.
    if (line.pieces.isEmpty()) {
        line.ascent = fonts.ascent(p.baseStyle);
        line.descent = fonts.descent(p.baseStyle);
    }
    return line;
}

// A 120-wide line fitted into 100 gets scale 0.833 on every position, width and height. Lines that
// already fit, and zero or negative widths, are left alone, which also keeps the division away
// from zero.
void shrinkTo(Line& line, qreal width)
{
    if (line.width <= width || width <= 0 || line.width <= 0)
        return;
    const qreal scale = width / line.width;
    for (Piece& piece : line.pieces) {
        piece.x *= scale;
        piece.width *= scale;
    }
    line.width = width;
    line.ascent *= scale;
    line.descent *= scale;
    line.scale = scale;
}

} // namespace

// Only a space followed by a digit can be refused. The word before the space runs back to the
// previous space or line separator; if it is "n.", "nr." or "n°" in any case, no break is allowed.
// In "Delibera n. 12" the space after "n." gives false.
bool mayBreakAt(QStringView text, qsizetype i)
{
    if (i + 1 >= text.size() || !text[i + 1].isDigit())
        return true;
    qsizetype start = i;
    while (start > 0 && text[start - 1] != u' ' && text[start - 1] != QChar::LineSeparator)
        --start;
    const QStringView word = text.mid(start, i - start);
    return word.compare(u"n.", Qt::CaseInsensitive) != 0 && word.compare(u"nr.", Qt::CaseInsensitive) != 0
        && word.compare(u"n\u00b0", Qt::CaseInsensitive) != 0;
}

// Each pass adds advances from lineStart until a separator ends the line or a non-space character
// would pass the width. The line then ends at the last allowed space after lineStart, or before
// the overflowing character if there is none. Because the check needs i > lineStart, every line
// takes at least one character and the loop always advances.
QList<Line> breakLines(const Paragraph& p, qreal width, const Fonts& fonts)
{
    QList<Line> lines;
    const QString& text = p.text;
    const qsizetype n = text.size();
    if (n == 0) {
        lines.append(makeLine(p, 0, 0, fonts));
        return lines;
    }
    StyleCursor styles(p);
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype lineStart = pos;
        qsizetype end = -1;
        qsizetype next = n;
        qsizetype lastSpace = -1;
        qreal w = 0;
        bool forced = false;
        for (qsizetype i = lineStart; i < n; ++i) {
            const QChar c = text[i];
            if (c == QChar::LineSeparator) {
                end = i;
                next = i + 1;
                forced = true;
                break;
            }
            qsizetype last = i;
            const qreal a = fonts.advance(styles.at(i), text, last);
            // With width 50, every character 10 wide and "ab cde": the space at 2 is recorded, c
            // and d bring w to 50, and e would make 60, so end is 2 and next is 3, giving "ab" and
            // "cde".
            if (!p.nowrap && i > lineStart && w + a > width && c != u' ') {
                if (lastSpace > lineStart) {
                    end = lastSpace;
                    next = lastSpace + 1;
                } else {
                    // One word wider than the line.
                    end = i;
                    next = i;
                }
                break;
            }
            // Spaces never cause overflow, so trailing spaces may run past the width; they are
            // trimmed before the line is built.
            if (c == u' ' && mayBreakAt(text, i))
                lastSpace = i;
            w += a;
            i = last;
        }
        if (end < 0)
            end = n;
        qsizetype trimmed = end;
        while (trimmed > lineStart && text[trimmed - 1] == u' ')
            --trimmed;
        Line line = makeLine(p, lineStart, trimmed, fonts);
        // A nowrap paragraph never breaks on width, so its lines end only at separators, and each
        // one is shrunk to fit.
        if (p.nowrap)
            shrinkTo(line, width);
        lines.append(std::move(line));
        pos = next;
        // After a width break, the next line skips its leading spaces. After a separator, spaces
        // are kept, and a separator as the last character adds a final empty line.
        if (!forced)
            while (pos < n && text[pos] == u' ')
                ++pos;
        else if (pos == n)
            lines.append(makeLine(p, n, n, fonts));
    }
    return lines;
}

// natural is the widest run between separators. widestWord is the widest run between spaces where
// a break is allowed, so "n. 12" counts as one word, space included.
Extent measure(const Paragraph& p, const Fonts& fonts)
{
    Extent extent;
    StyleCursor styles(p);
    qreal line = 0;
    qreal word = 0;
    const QString& text = p.text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QChar::LineSeparator) {
            extent.natural = std::max(extent.natural, line);
            extent.widestWord = std::max(extent.widestWord, word);
            line = word = 0;
            continue;
        }
        const qreal a = fonts.advance(styles.at(i), text, i);
        line += a;
        if (c == u' ' && mayBreakAt(text, i)) {
            extent.widestWord = std::max(extent.widestWord, word);
            word = 0;
        } else {
            word += a;
        }
    }
    extent.natural = std::max(extent.natural, line);
    extent.widestWord = std::max(extent.widestWord, word);
    return extent;
}

} // namespace ostrel::layout
