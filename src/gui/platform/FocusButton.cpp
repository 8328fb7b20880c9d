#include "FocusButton.h"

#include <QPainter>

namespace ostrel {

void FocusToolButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!(showsFocus ? showsFocus() : hasFocus()))
        return;
    // Drawn here rather than by the style: some styles mark a focused tool
    // button faintly or not at all.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 3, 3);
}

} // namespace ostrel
