#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace ostrel::layout {

// The look of a run of text. Sizes are in points.
struct TextStyle {
    QString family = QStringLiteral("DejaVu Sans");
    qreal size = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QRgb color = 0xff000000;

    bool operator==(const TextStyle&) const = default;
};

// The styles of one report, numbered, with their metrics. Widths are the
// font's design widths, not shaped: the text is drawn without shaping, so
// that the sum of a string's character widths is the width drawn, on paper
// and in the PDF at any size.
class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    int intern(const TextStyle& style);
    const TextStyle& style(int id) const { return m_styles[size_t(id)].style; }
    int styleCount() const { return int(m_styles.size()); }
    qreal width(int style, QStringView text) const;
    // The width of the character at text[i]; i is left on its last code
    // unit (a surrogate pair is one character).
    qreal advance(int style, QStringView text, qsizetype& i) const;
    qreal ascent(int style) const;
    qreal descent(int style) const;
    // The font that draws `style` at `scale` on a device of `dpi` whose
    // painter counts points.
    QFont font(int style, qreal scale, qreal dpi) const;
    // The font the widths are read from: family, weight and slant, at a
    // large pixel size.
    QFont referenceFont(int style) const;

private:
    struct Face;
    struct Entry {
        TextStyle style;
        Face* face;
    };
    Face& faceFor(const TextStyle& style);

    std::vector<Entry> m_styles;
    std::vector<std::unique_ptr<Face>> m_faces;
    mutable QHash<quint64, QFont> m_fonts;
};

enum class Align { Left, Center, Right };

// A run of a paragraph's text in one style.
struct Span {
    int style;
    qsizetype start;
    qsizetype length;
};

// A paragraph: its text, the runs of styles over it, how it is set.
// A line separator (U+2028) is a forced line break.
struct Paragraph {
    QString text;
    QList<Span> spans;
    int baseStyle = 0; // the height of an empty paragraph
    Align align = Align::Left;
    bool nowrap = false;
    qreal spaceBefore = 0;
    qreal spaceAfter = 0;
    bool breakBefore = false;
    bool breakAfter = false;

    bool isEmpty() const { return text.isEmpty(); }
};

// Part of a line in one style; x from the line's start.
struct Piece {
    int style;
    qsizetype start;
    qsizetype length;
    qreal x;
    qreal width;
};

struct Line {
    QList<Piece> pieces;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal scale = 1; // below 1: a line that may not wrap, shrunk to fit
    qreal height() const { return ascent + descent; }
};

// Whether a line may break at the space text[i]: not between "n." (or
// "nr.", "n°") and the number it announces.
bool mayBreakAt(QStringView text, qsizetype i);

// Breaks at spaces and line separators; a word wider than the line is
// broken between letters, unless the paragraph may not wrap: then its one
// line is shrunk to the width.
QList<Line> breakLines(const Paragraph& paragraph, qreal width, const Fonts& fonts);

// The widths a paragraph needs: unbroken, and its widest word.
struct Extent {
    qreal natural = 0;
    qreal widestWord = 0;
};
Extent measure(const Paragraph& paragraph, const Fonts& fonts);

} // namespace ostrel::layout
