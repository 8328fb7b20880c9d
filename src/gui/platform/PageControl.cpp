/*
 * Lets an owner veto tab changes through allowChange. A replacement tab bar asks before mouse
 * presses on another tab and before wheel and key events. keyPressEvent screens the Ctrl page
 * keys, and window-wide shortcuts step through the pages with stepPage, which also asks.
 */
#include "PageControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QWheelEvent>

namespace ostrel {

namespace {

class GuardedTabBar : public QTabBar {
public:
    explicit GuardedTabBar(PageControl* owner) : m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const int index = tabAt(event->position().toPoint());
        // A press on the current tab or on empty bar space passes without asking, since the page
        // would not change.
        if (index >= 0 && index != currentIndex() && !m_owner->allowChange())
            return;
        QTabBar::mousePressEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // The owner is asked before Qt knows whether the wheel or key would change the tab at all,
        // so a refusal blocks the event either way.
        if (m_owner->allowChange())
            QTabBar::wheelEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_owner->allowChange())
            QTabBar::keyPressEvent(event);
    }

private:
    PageControl* m_owner;
};

} // namespace

PageControl::PageControl(QWidget* parent) : QTabWidget(parent)
{
    setTabBar(new GuardedTabBar(this));
    const std::pair<QList<QKeySequence>, int> keys[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_Tab)}, 1},
        {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
         -1}};
    for (const auto& [sequences, step] : keys) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(sequences);
        shortcut->setContext(Qt::WindowShortcut);
        // The init-capture copies the step into the lambda for each shortcut.
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { stepPage(step); });
    }
}

void PageControl::stepPage(int step)
{
    if (count() < 2 || !allowChange())
        return;
    // Adding count keeps the index from going negative. With three pages at index 0, a step of -1
    // gives (0 - 1 + 3) % 3 = 2, the last page; from index 2, a step of 1 gives 6 % 3 = 0.
    setCurrentIndex((currentIndex() + step + count()) % count());
}

void PageControl::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab and its kin change the page from anywhere inside it.
    if ((event->modifiers() & Qt::ControlModifier)
        && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab
            || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)
        && !allowChange())
        return;
    QTabWidget::keyPressEvent(event);
}

} // namespace ostrel
