/*
 * Fits a label's text in two ways. fittedFont shrinks the font one pixel at a time until the
 * text's width fits. elidedText lays the text out in the given room and ends it with an ellipsis
 * where it runs over. Both measure with QFontMetricsF.
 */
#include "TextFit.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextLayout>

namespace ostrel {

namespace {

// Below this an amount is no longer readable; it is shown cut instead.
constexpr qreal kSmallestPixels = 7;

qreal advance(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

QFont fittedFont(const QFont& font, const QString& text, int width)
{
    if (text.isEmpty() || advance(font, text) <= width)
        return font;
    QFont smaller = font;
    // A font sized in points is converted to its actual pixel size, so the loop always steps whole
    // pixels.
    const bool pixels = font.pixelSize() > 0;
    const qreal pixelSize = pixels ? font.pixelSize() : QFontInfo(font).pixelSize();
    // For a 12-pixel font the loop tries 11, 10, … 7. If none fits, the 7-pixel font is returned
    // even though the text is still wider than width.
    for (qreal size = pixelSize - 1; size >= kSmallestPixels; size -= 1) {
        smaller.setPixelSize(int(size));
        if (advance(smaller, text) <= width)
            return smaller;
    }
    return smaller;
}

QString elidedText(const QFont& font, const QString& text, QSize room, bool wordWrap)
{
    const QFontMetricsF metrics(font);
    if (!text.contains(u'\n') && metrics.horizontalAdvance(text) <= room.width())
        return text; // one line that fits, as most do
    // Without wrapping, or with room for fewer than two lines, newlines become spaces and a single
    // elided line is returned. The original text is kept when that joined line fits.
    if (!wordWrap || room.height() < 2 * metrics.lineSpacing()) {
        const QString line = QString(text).replace(u'\n', u' ');
        return metrics.horizontalAdvance(line) <= room.width()
            ? text
            : metrics.elidedText(line, Qt::ElideRight, room.width());
    }
    QString laidOut = text;
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // Here the room holds at least two lines: 50 pixels at a spacing of 16 give 3.
    const int fitting = int(room.height() / metrics.lineSpacing());
    QStringList lines;
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        if (lines.size() == fitting - 1) {
            // The last line that fits takes the rest of the text.
            const QString rest = text.mid(line.textStart());
            const QString single = QString(rest).replace(u'\n', u' ');
            cut = metrics.horizontalAdvance(single) > room.width() || rest.contains(u'\n');
            lines.append(cut ? metrics.elidedText(single, Qt::ElideRight, room.width()) : rest);
            break;
        }
        // Lines before the last are trimmed of the spaces at their breaks.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Uncut text comes back as given, its own newlines intact.
    return cut ? lines.join(u'\n') : text;
}

} // namespace ostrel
