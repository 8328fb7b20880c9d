#include "DBEdit.h"

#include "CapitalsInput.h"
#include "TextFit.h"
#include "core/platform/DataSet.h"
#include "core/platform/Errors.h"
#include "core/platform/Field.h"
#include "core/platform/MessageBoxes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>

namespace ostrel {

namespace {

// Focus that moves to a message box or a menu and back is not the user
// leaving the edit.
bool isWindowSwitch(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// The edit's own margin beside the text, and the caret.
constexpr int kInnerMargin = 2;
constexpr int kCaret = 1;

} // namespace

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), m_fullFont(font())
{
    setReadOnly(true);
    connect(this, &QLineEdit::textEdited, this, [this] { m_userModified = true; });
    connect(this, &QLineEdit::textChanged, this, [this] { fit(); });
    // The focus may come back from a message box to another control than
    // this one (the window's focus moved while it was inactive): the visit
    // here ends then.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_entered && now && now != this && now->window() == window())
            leave();
    });
}

void DBEdit::setUpperCase()
{
    typeInCapitals(this);
}

void DBEdit::setDataSource(DataSource* source)
{
    m_binding.setDataSource(source);
    refresh();
}

void DBEdit::setDataField(const QString& name)
{
    m_binding.setDataField(name);
    showCaption();
    refresh();
}

void DBEdit::setCaption(const QString& caption)
{
    m_caption = caption;
    setAccessibleName(caption);
    showCaption();
}

void DBEdit::showCaption()
{
    if (Field* f = field(); f && !m_caption.isEmpty())
        f->setDisplayLabel(m_caption);
}

void DBEdit::refresh()
{
    m_userModified = false;
    const Field* f = field();
    const QString text = !f ? QString() : m_entered ? f->editText() : f->displayText();
    if (text != this->text())
        setText(text);
    editingChanged();
}

void DBEdit::recordChanged(Field* changed)
{
    if (!changed || changed == field())
        refresh();
}

void DBEdit::editingChanged()
{
    const DataSet* ds = m_binding.dataSet();
    const Field* f = field();
    setReadOnly(!ds || !ds->isEditing() || !f || f->isReadOnly());
}

void DBEdit::writeText()
{
    if (!m_userModified)
        return;
    Field* f = field();
    if (!f)
        return;
    m_userModified = false;
    try {
        f->setAsString(text());
    } catch (...) {
        m_userModified = true;
        throw;
    }
}

void DBEdit::updateData()
{
    writeText();
}

bool DBEdit::commit()
{
    try {
        writeText();
        return true;
    } catch (const std::exception& e) {
        refuse(e);
        return false;
    }
}

void DBEdit::refuse(const std::exception& e)
{
    m_refused = text();
    // The focus is back here before the box shows. The window had already
    // given it to the control the user was going to, and on Windows it is
    // active again, with the focus there, before the box has closed: this
    // edit would be left again, and refuse again, box after box.
    selectAll();
    setFocus(Qt::OtherFocusReason);
    m_refusing = true;
    reportException(e);
    m_refusing = false;
    // Typing replaces the refused text.
    selectAll();
    setFocus(Qt::OtherFocusReason);
}

void DBEdit::discard()
{
    m_userModified = false;
    refresh();
    selectAll();
}

void DBEdit::enter()
{
    m_entered = true;
    if (!m_userModified)
        refresh();
    guarded([this] { DoEnter(); });
}

void DBEdit::leave()
{
    if (!m_entered || m_refusing)
        return;
    if (!commit())
        return; // still the same visit
    m_entered = false;
    refresh();
    guarded([this] { DoExit(); });
}

void DBEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Back from a message box, a menu or a refused text: the visit goes on.
    // Any other way in, whatever its reason, begins one; but for a click,
    // which places the caret, typing then replaces the value.
    if (m_entered)
        return;
    enter();
    if (event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!isWindowSwitch(event->reason()))
        leave();
}

bool DBEdit::event(QEvent* event)
{
    // Ctrl+Home and Ctrl+End are the window's (first and last residue); in
    // one line they would only do what Home and End do.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::MoveToStartOfDocument) || key->matches(QKeySequence::MoveToEndOfDocument)) {
            event->ignore();
            return true;
        }
        // Esc after a refusal cancels the refused text, before the window's
        // own Esc (Annulla, or closing it) would try to write it again.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && m_userModified
            && text() == m_refused)
            discard();
    }
    return QLineEdit::event(event);
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    // With automatic editing a typed character starts editing the record,
    // or a new one when the table holds none.
    DataSet* ds = m_binding.dataSet();
    DataSource* source = m_binding.dataSource();
    const bool typing = !event->text().isEmpty() && (event->text()[0].isPrint() || event->key() == Qt::Key_Backspace
                                                     || event->key() == Qt::Key_Delete);
    if (typing && source && source->autoEdit && ds && ds->isActive() && !ds->isEditing()) {
        bool started = false;
        guarded([&] {
            if (ds->isEmpty())
                ds->append();
            else
                ds->edit();
            started = true;
        });
        if (!started)
            return;
    }
    if (typing && isReadOnly() && onTypingRefused)
        onTypingRefused();
    QLineEdit::keyPressEvent(event);
}

int DBEdit::textRoom() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
                               .marginsRemoved(textMargins());
    return contents.width() - 2 * kInnerMargin - kCaret;
}

void DBEdit::fit()
{
    if (m_fitting)
        return;
    m_fitting = true;
    const QFont fitted = fittedFont(m_fullFont, text(), textRoom());
    if (fitted != font())
        setFont(fitted);
    m_fitting = false;
}

void DBEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_fitting) {
        m_fullFont = font();
        fit();
    }
}

void DBEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    fit();
}

void DBEdit::DoEnter()
{
    if (onEnter)
        onEnter();
}

void DBEdit::DoExit()
{
    if (onExit)
        onExit();
}

} // namespace ostrel
