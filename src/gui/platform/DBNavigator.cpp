/*
 * Shows a row of tool buttons, one for each Button, whose names, hints, glyphs and keys come from
 * tables indexed by Button. A click, a window-wide shortcut and Space on the focus mark all reach
 * BtnClick. BtnClick lets beforeAction abandon the action, calls the matching data set operation
 * and then onClick, all inside guarded. updateButtons enables each button from the data set's
 * state. The buttons never take the focus: the navigator holds it, and its mark (m_focused) moves
 * with the arrow keys.
 */
#include "DBNavigator.h"

#include "FocusButton.h"
#include "Glyphs.h"
#include "core/platform/DataSet.h"
#include "core/platform/MessageBoxes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>

namespace ostrel {

namespace {

// kHints, kNames, kGlyphs and kKeyNames are all indexed by Button, so their entries must stay in
// the order of the enum.
const char* const kHints[DBNavigator::ButtonCount] = {
    "Inizio archivio", "Indietro", "Avanti", "Fine archivio",
    "Elimina", "Modifica", "Registra", "Annulla",
};

const char* const kNames[DBNavigator::ButtonCount] = {
    "nbFirst", "nbPrior", "nbNext", "nbLast", "nbDelete", "nbEdit", "nbPost", "nbCancel",
};

const Glyph kGlyphs[DBNavigator::ButtonCount] = {
    Glyph::First, Glyph::Prior, Glyph::Next, Glyph::Last,
    Glyph::Delete, Glyph::Edit, Glyph::Post, Glyph::Cancel,
};

// Deleting has no key: a residue goes only by a deliberate click.
QList<QKeySequence> keys(DBNavigator::Button b)
{
    switch (b) {
    case DBNavigator::First:
        return {QKeySequence(Qt::CTRL | Qt::Key_Home)};
    case DBNavigator::Prior:
        return {QKeySequence(Qt::CTRL | Qt::Key_PageUp)};
    case DBNavigator::Next:
        return {QKeySequence(Qt::CTRL | Qt::Key_PageDown)};
    case DBNavigator::Last:
        return {QKeySequence(Qt::CTRL | Qt::Key_End)};
    case DBNavigator::Delete:
        return {};
    case DBNavigator::Edit:
        return {QKeySequence(Qt::Key_F2)};
    case DBNavigator::Post:
        return {QKeySequence(Qt::Key_F10), QKeySequence(Qt::CTRL | Qt::Key_Return),
                QKeySequence(Qt::CTRL | Qt::Key_Enter)};
    case DBNavigator::Cancel:
        return {QKeySequence(Qt::Key_Escape)};
    }
    // This is reached only for a value outside the enum, which then gets no keys.
    return {};
}

// The keys as an Italian keyboard names them.
const char* const kKeyNames[DBNavigator::ButtonCount] = {
    "Ctrl+Inizio", "Ctrl+PagSu", "Ctrl+PagGiù", "Ctrl+Fine", "", "F2", "F10 o Ctrl+Invio", "Esc",
};

} // namespace

QString DBNavigator::hint(Button b)
{
    return QString::fromUtf8(kHints[b]);
}

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    // Focusable from the keyboard and by the program, but a click on a button
    // leaves the focus where it is: the action's checks give it back there.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* button = new FocusToolButton(this);
        // The mark shows where the arrow keys are while the navigator has the focus.
        button->showsFocus = [this, i] { return hasFocus() && m_focused == i; };
        button->setObjectName(QString::fromLatin1(kNames[i]));
        const QString keyNames = QString::fromUtf8(kKeyNames[i]);
        // The tooltip reads "hint (keys)". Delete has an empty key name, so its tooltip is the
        // hint alone.
        button->setToolTip(keyNames.isEmpty() ? hint(Button(i)) : hint(Button(i)) + " (" + keyNames + ")");
        button->setIcon(glyphIcon(kGlyphs[i], 24));
        button->setIconSize(QSize(24, 24));
        // With no focus of their own, the buttons leave the focus on the control that had it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        button->setMinimumSize(40, 40);
        connect(button, &QToolButton::clicked, this, [this, i] { BtnClick(Button(i)); });
        layout->addWidget(button);
        m_buttons[i] = button;
        const QList<QKeySequence> sequences = keys(Button(i));
        if (sequences.isEmpty())
            continue;
        // The navigator's parent holds them, so they work while it is
        // enabled, whoever has the focus in the window.
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(sequences);
        // With a window context, the keys work from any control in the window.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, i] {
            // A shortcut stays live while its button is disabled, so it checks the button. m_byKey
            // is true only for the length of this call.
            if (!m_buttons[i]->isEnabled())
                return;
            m_byKey = true;
            BtnClick(Button(i));
            m_byKey = false;
        });
    }
    updateButtons();
}

void DBNavigator::setDataSource(DataSource* source)
{
    m_binding.setDataSource(source);
    updateButtons();
}

void DBNavigator::BtnClick(Button b)
{
    guarded([&] {
        DataSet* ds = dataSet();
        // With no data set, or an inactive one, nothing happens and onClick does not run.
        if (!ds || !ds->isActive())
            return;
        bool abandon = false;
        // beforeAction can set abandon to stop the action before the data set is touched; onClick
        // is then skipped too.
        if (beforeAction)
            beforeAction(b, abandon);
        if (abandon)
            return;
        switch (b) {
        case First:
            ds->first();
            break;
        case Prior:
            ds->prior();
            break;
        case Next:
            ds->next();
            break;
        case Last:
            ds->last();
            break;
        case Delete:
            ds->deleteRecord();
            break;
        case Edit:
            ds->edit();
            break;
        case Post:
            ds->post();
            break;
        case Cancel:
            ds->cancel();
            break;
        }
        // onClick runs only after the operation has returned; an operation that throws never
        // reaches it.
        if (onClick)
            onClick(b);
    });
}

void DBNavigator::updateButtons()
{
    const DataSet* ds = dataSet();
    const bool active = ds && ds->isActive();
    const bool editing = active && ds->isEditing();
    const bool canModify = active && !ds->isReadOnly();
    // An inactive data set counts as empty, so Delete and Edit stay off.
    const bool empty = !active || ds->isEmpty();
    // First and Prior are off at the beginning of the data set, and Next and Last at its end. On
    // the first record, for example, only Next and Last of the four can be used.
    m_buttons[First]->setEnabled(active && !ds->bof());
    m_buttons[Prior]->setEnabled(active && !ds->bof());
    m_buttons[Next]->setEnabled(active && !ds->eof());
    m_buttons[Last]->setEnabled(active && !ds->eof());
    m_buttons[Delete]->setEnabled(canModify && !empty);
    // Edit is on only when the data set is not already editing, and Post and Cancel only while it
    // is.
    m_buttons[Edit]->setEnabled(canModify && !editing && !empty);
    m_buttons[Post]->setEnabled(canModify && editing);
    m_buttons[Cancel]->setEnabled(canModify && editing);
}

void DBNavigator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // When the navigator's own enabled state changes, each button's state is worked out again from
    // the data set.
    if (event->type() == QEvent::EnabledChange)
        updateButtons();
}

void DBNavigator::moveFocusMark(int step)
{
    // The old and the new button are both repainted, so the mark leaves one and appears on the
    // other.
    m_buttons[m_focused]->update();
    // Adding ButtonCount before the modulo lets the mark wrap. From First, a step of -1 gives
    // index ButtonCount-1, the last button.
    m_focused = Button((m_focused + step + ButtonCount) % ButtonCount);
    m_buttons[m_focused]->update();
}

void DBNavigator::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveFocusMark(-1);
        break;
    case Qt::Key_Right:
        moveFocusMark(1);
        break;
    case Qt::Key_Space:
        // Space acts only on an enabled button, as a click would.
        if (m_buttons[m_focused]->isEnabled())
            BtnClick(m_focused);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void DBNavigator::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // showsFocus depends on hasFocus, so the marked button is repainted when the focus arrives or
    // leaves.
    m_buttons[m_focused]->update();
}

void DBNavigator::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_buttons[m_focused]->update();
}

} // namespace ostrel
