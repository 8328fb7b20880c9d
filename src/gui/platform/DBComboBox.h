#pragma once

#include "core/platform/DataSource.h"
#include "core/platform/FieldBinding.h"

#include <QComboBox>
#include <QList>
#include <QPair>

#include <functional>

namespace ostrel {

class Field;

// A choice among fixed values bound to a text field: each item a code
// (stored) and its label (shown), an empty code storing nothing. It changes
// only while the record is being edited; otherwise a choice goes back to
// what the field holds and onChangeRefused runs.
class DBComboBox : public QComboBox, public DataLink {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    void setDataField(const QString& name);
    const QString& dataField() const { return m_binding.dataField(); }
    Field* field() const { return m_binding.field(); }
    void setChoices(const QList<QPair<QString, QString>>& choices);

    std::function<void()> onChangeRefused;

protected:
    void activeChanged() override { refresh(); }
    void dataSetChanged() override { refresh(); }
    void editingChanged() override { refresh(); }
    void recordChanged(Field* field) override;

private:
    void refresh();
    void chosen(int index);

    FieldBinding m_binding{this};
    bool m_refreshing = false;
};

} // namespace ostrel
