#pragma once

#include "core/platform/DataSource.h"
#include "core/platform/FieldBinding.h"

#include <QLineEdit>
#include <exception>
#include <functional>

namespace ostrel {

class Field;

// A single-line edit bound to one field. While the user is in it, it shows
// the field's edit text, otherwise its display text; the typed text goes into
// the field when the focus leaves and when the record is posted. A refused
// text is reported once and selected, and the focus stays; Esc then drops
// it. It accepts input only while the record is being edited. Its
// change event is textChanged, which also fires when the data layer replaces
// the text. A text too wide for the edit is drawn in a smaller font, never
// cut.
class DBEdit : public QLineEdit, public DataLink {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_binding.dataSource(); }
    void setDataField(const QString& name);
    const QString& dataField() const { return m_binding.dataField(); }
    Field* field() const { return m_binding.field(); }
    // The caption the user sees beside the edit; the field's messages use it.
    void setCaption(const QString& caption);

    // Typed letters become capitals.
    void setUpperCase();

    // The font the window gives the edit; font() may be smaller, to fit.
    QFont fullFont() const { return m_fullFont; }
    // Width the text may take without scrolling.
    int textRoom() const;

    // Writes the typed text into the field now; false when the field refused
    // it, which was then told and selected.
    bool commit();
    // Drops what was typed: the edit shows the field's value again.
    void discard();

    // The control's enter and exit events.
    std::function<void()> onEnter;
    std::function<void()> onExit;
    // A key that types was pressed while the edit takes no input.
    std::function<void()> onTypingRefused;

protected:
    // Focus entry and exit notifications; the base fires onEnter / onExit.
    virtual void DoEnter();
    virtual void DoExit();

    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void activeChanged() override
    {
        showCaption();
        refresh();
    }
    void dataSetChanged() override { refresh(); }
    void recordChanged(Field* field) override;
    void editingChanged() override;
    void updateData() override;

private:
    void refresh();
    void showCaption();
    void writeText();
    void enter();
    void leave();
    void refuse(const std::exception& e);
    void fit();

    FieldBinding m_binding{this};
    QString m_caption;
    bool m_userModified = false;
    // The user is in the edit: focused, or away only in a message box or a
    // menu. The edit text and the entry look stay until the visit ends.
    bool m_entered = false;
    QFont m_fullFont;
    bool m_fitting = false;
    QString m_refused; // the last text refused
    bool m_refusing = false; // its box is open

};

} // namespace ostrel
