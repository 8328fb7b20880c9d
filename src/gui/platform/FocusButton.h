#pragma once

#include <QToolButton>
#include <functional>

namespace ostrel {

// A tool button that shows a focus mark while it has the keyboard focus (or
// while `showsFocus` says so), whether or not the style draws one.
class FocusToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit FocusToolButton(QWidget* parent = nullptr) : QToolButton(parent) {}

    std::function<bool()> showsFocus;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ostrel
