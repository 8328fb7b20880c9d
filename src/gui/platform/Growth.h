#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace ostrel {

// How a control follows its window when the window is larger than the size
// it was laid out at: each edge moves by a fraction of the window's extra
// width (left, right) or height (top, bottom), counted from where its
// parent's own edge went. {0, 1, 0, 0} widens with the window; {1, 1, 0, 0}
// keeps to the right; {0, 0, 0, 0} stays put.
struct Growth {
    qreal left = 0;
    qreal right = 0;
    qreal top = 0;
    qreal bottom = 0;
};

// The growths of a window's controls, applied at every resize from the
// geometry each control had when it was added, which is its geometry at the
// window's design size. A window never smaller than that size.
class GrowthLayout : public QObject {
    Q_OBJECT
public:
    GrowthLayout(QWidget* window, QSize designSize);

    void add(QWidget* control, Growth growth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(QSize size);

    struct Item {
        QPointer<QWidget> control;
        QRect design;
        Growth growth;
    };
    QWidget* m_window;
    QSize m_design;
    std::vector<Item> m_items;
};

} // namespace ostrel
