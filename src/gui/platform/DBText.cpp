/*
 * Binds a label and a check box each to one field through a FieldBinding, and refreshes them
 * whenever the data link reports a change. The label keeps the field's whole text as its QLabel
 * text, and fit() works out what is painted: with Shrink, a smaller font from fittedFont; with
 * Elide, a shortened string from elidedText. fit() caches that result and whether the text fits,
 * and must run again after every change of text, size, font or overflow mode. The check box writes
 * to its field only while the field's data set is editing.
 */
#include "DBText.h"

#include "core/platform/DataSet.h"
#include "core/platform/Field.h"
#include "core/platform/MessageBoxes.h"
#include "gui/platform/TextFit.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace ostrel {

DBText::DBText(QWidget* parent) : QLabel(parent)
{
    // Stored text, never markup.
    setTextFormat(Qt::PlainText);
}

void DBText::setOverflow(Overflow overflow)
{
    m_overflow = overflow;
    fit();
}

QSize DBText::textRoom() const
{
    return contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin())).size();
}

void DBText::fit()
{
    const QString full = text();
    const QSize room = textRoom();
    if (m_overflow == Overflow::Shrink) {
        m_shownFont = fittedFont(font(), full, room.width());
        m_shown = full;
        // The text fits when fittedFont hands back the label's own font, meaning no shrinking was
        // needed.
        m_fits = m_shownFont == font();
    } else {
        m_shownFont = font();
        m_shown = elidedText(font(), full, room, wordWrap());
        m_fits = m_shown == full;
    }
    // An empty QString clears any tooltip left over from earlier text; a shrunk text is still
    // whole, so it never gets one.
    setToolTip(m_fits || m_overflow == Overflow::Shrink ? QString() : full);
    update();
}

void DBText::paintEvent(QPaintEvent* event)
{
    if (m_fits) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(m_shownFont);
    // The rectangle starts at the contents' corner moved in by the margin and takes textRoom's
    // size, the same room fit() measured against.
    const QRect room(contentsRect().topLeft() + QPoint(margin(), margin()), textRoom());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), m_shown, foregroundRole());
}

void DBText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void DBText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void DBText::setDataSource(DataSource* source)
{
    m_binding.setDataSource(source);
    refresh();
}

void DBText::setDataField(const QString& name)
{
    m_binding.setDataField(name);
    refresh();
}

void DBText::refresh()
{
    const Field* f = field();
    const QString shown = f ? f->displayText() : QString();
    // Equal text skips the refit and repaint that would otherwise follow every record
    // notification.
    if (shown == text())
        return;
    setText(shown);
    fit();
}

void DBText::recordChanged(Field* changed)
{
    // A null field is treated as a change to every field; otherwise only a change to this label's
    // own field matters.
    if (!changed || changed == field())
        refresh();
}

DBCheckBox::DBCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {}

void DBCheckBox::setDataSource(DataSource* source)
{
    m_binding.setDataSource(source);
    refresh();
}

void DBCheckBox::setDataField(const QString& name)
{
    m_binding.setDataField(name);
    refresh();
}

void DBCheckBox::refresh()
{
    const Field* f = field();
    setChecked(f && f->asBoolean());
}

void DBCheckBox::recordChanged(Field* changed)
{
    if (!changed || changed == field())
        refresh();
}

void DBCheckBox::nextCheckState()
{
    Field* f = field();
    // Returning without calling the base class leaves the box unchanged, so a click outside
    // editing does nothing; the check it shows always comes from refresh.
    if (!f || !f->dataSet().isEditing())
        return;
    guarded([&] { f->setValue(!f->asBoolean()); });
}

} // namespace ostrel
