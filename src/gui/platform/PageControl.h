#pragma once

#include <QTabBar>
#include <QTabWidget>
#include <functional>

namespace ostrel {

// Tabs whose change can be refused: `onChanging` is asked before the user
// moves to another tab (mouse, wheel or keyboard) and may say no.
// Ctrl+Tab and Ctrl+Shift+Tab change the page wherever the focus is in the
// window, not only inside the pages.
class PageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    std::function<bool()> onChanging;
    bool allowChange() const { return !onChanging || onChanging(); }
    // The next page (step 1) or the previous one (-1), round, when allowed.
    void stepPage(int step);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace ostrel
