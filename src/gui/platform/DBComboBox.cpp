/*
 * Keeps a code/label combo box in step with a bound field. refresh selects the item whose data
 * equals the field's code, and chosen writes a picked code back. m_refreshing marks index changes
 * made by this code, so chosen ignores them.
 */
#include "DBComboBox.h"

#include "core/platform/DataSet.h"
#include "core/platform/Field.h"
#include "core/platform/MessageBoxes.h"

namespace ostrel {

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { chosen(index); });
}

void DBComboBox::setDataSource(DataSource* source)
{
    m_binding.setDataSource(source);
    refresh();
}

void DBComboBox::setDataField(const QString& name)
{
    m_binding.setDataField(name);
    refresh();
}

void DBComboBox::setChoices(const QList<QPair<QString, QString>>& choices)
{
    // clear and addItem move the current index; the flag stops those moves from writing into the
    // field.
    m_refreshing = true;
    clear();
    for (const auto& [code, label] : choices)
        addItem(label, code);
    m_refreshing = false;
    refresh();
}

void DBComboBox::recordChanged(Field* changed)
{
    if (!changed || changed == field())
        refresh();
}

void DBComboBox::refresh()
{
    const Field* f = field();
    const QString code = f ? f->asString() : QString();
    int index = findData(code);
    if (index < 0 && !code.isEmpty()) {
        // A code the list lacks (a store written by hand) shows as it is.
        addItem(code, code);
        index = count() - 1;
    }
    m_refreshing = true;
    // An empty code with no matching item gives -1, which is clamped to 0, so the first item
    // shows.
    setCurrentIndex(std::max(index, 0));
    m_refreshing = false;
}

void DBComboBox::chosen(int index)
{
    if (m_refreshing)
        return;
    Field* f = field();
    // With no field, or with a record not being edited, the selection is put back to the field's
    // value before the callback runs.
    if (!f || !f->dataSet().isEditing()) {
        refresh();
        if (onChangeRefused)
            onChangeRefused();
        return;
    }
    const QString code = itemData(index).toString();
    guarded([&] {
        if (code.isEmpty())
            f->clear();
        else
            f->setValue(code);
    });
}

} // namespace ostrel
