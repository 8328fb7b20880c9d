/*
 * Keeps absolutely placed controls following a window that grows past its design size. The layout
 * filters the window's resize events, and for each control it moves each edge by that edge's
 * Growth fraction of the extra width or height. The moves start from the geometry the control had
 * when it was added, so add should be called while the window is still at its design size.
 */
#include "Growth.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

namespace ostrel {

GrowthLayout::GrowthLayout(QWidget* window, QSize designSize)
    : QObject(window), m_window(window), m_design(designSize)
{
    window->setMinimumSize(designSize);
    window->installEventFilter(this);
}

void GrowthLayout::add(QWidget* control, Growth growth)
{
    m_items.push_back({control, control->geometry(), growth});
    apply(m_window->size());
}

bool GrowthLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        apply(m_window->size());
    return QObject::eventFilter(watched, event);
}

void GrowthLayout::apply(QSize size)
{
    // The extra size cannot go below zero. For example, with a design width of 600 and a window
    // 800 wide, dx = 200: a right growth of 1 moves the right edge 200 pixels, and growths of 0.5
    // on both edges move the control 100 pixels.
    const qreal dx = std::max(0, size.width() - m_design.width());
    const qreal dy = std::max(0, size.height() - m_design.height());
    // Edges rounded the same way wherever they fall, so that controls side
    // by side stay side by side.
    auto moved = [](int edge, qreal fraction, qreal extra) { return edge + int(std::lround(fraction * extra)); };
    for (const Item& item : m_items) {
        // QPointer turns null when the control is destroyed; its item is skipped but stays in the
        // list.
        if (!item.control)
            continue;
        const QRect& d = item.design;
        const int left = moved(d.left(), item.growth.left, dx);
        const int top = moved(d.top(), item.growth.top, dy);
        const int right = moved(d.left() + d.width(), item.growth.right, dx);
        const int bottom = moved(d.top() + d.height(), item.growth.bottom, dy);
        item.control->setGeometry(left, top, right - left, bottom - top);
    }
}

} // namespace ostrel
