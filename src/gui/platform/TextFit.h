#pragma once

#include <QFont>
#include <QSize>
#include <QString>

namespace ostrel {

// The largest font, no larger than `font`, in which `text` takes at most
// `width` pixels: an amount shrinks rather than lose a digit.
QFont fittedFont(const QFont& font, const QString& text, int width);

// `text` as it fits `room` (broken into lines when wordWrap), its last
// visible line ending with "…" when the rest does not fit; the text itself
// when it fits whole.
QString elidedText(const QFont& font, const QString& text, QSize room, bool wordWrap);

} // namespace ostrel
