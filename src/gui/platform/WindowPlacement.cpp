#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ostrel {

namespace {

QMargins frameMargins(const QWidget* w)
{
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

void centre(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before its first showing a window's frame is not known yet; its
    // parent's, drawn by the same window manager, stands in for it.
    QMargins margins = frameMargins(window);
    if (margins.isNull() && window->parentWidget())
        margins = frameMargins(window->parentWidget()->window());
    const QSize frame = window->size().grownBy(margins);
    const QRect available = screen->availableGeometry();
    // The client area's place: what a move does with a window whose frame
    // is not known yet differs between platforms.
    const QPoint client(available.left() + (available.width() - frame.width()) / 2 + margins.left(),
                        available.top() + (available.height() - frame.height()) / 2 + margins.top());
    window->setGeometry(QRect(client, window->size()));
}

class CentreOnShow : public QObject {
public:
    explicit CentreOnShow(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            centre(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void centreOnScreenWhenShown(QWidget* window)
{
    new CentreOnShow(window);
}

} // namespace ostrel
