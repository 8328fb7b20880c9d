/*
 * Builds the window font at a pixel size: Tahoma when installed, else DejaVu Sans.
 */
#include "WindowFont.h"

#include <QFontDatabase>

namespace ostrel {

QFont windowFont(int pixelSize, bool bold)
{
    // The choice is looked up on the first call and kept for every later one.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
        ? QStringLiteral("Tahoma")
        : QStringLiteral("DejaVu Sans");
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace ostrel
