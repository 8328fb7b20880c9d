#pragma once

#include "core/platform/DataSource.h"
#include "core/platform/FieldBinding.h"

#include <QCheckBox>
#include <QLabel>

namespace ostrel {

class Field;

// A label showing one field's display text, as plain text. A text too long
// for the label never loses a part unseen: an amount is drawn smaller, any
// other text ends with "…" and shows whole in the tooltip.
class DBText : public QLabel, public DataLink {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    void setDataField(const QString& name);
    Field* field() const { return m_binding.field(); }

    enum class Overflow { Elide, Shrink };
    void setOverflow(Overflow overflow);
    // The text as painted and its font: the field's text and the label's
    // font when it fits.
    QString shownText() const { return m_fits ? text() : m_shown; }
    QFont shownFont() const { return m_fits ? font() : m_shownFont; }
    // Width and height the text may take.
    QSize textRoom() const;

protected:
    void activeChanged() override { refresh(); }
    void dataSetChanged() override { refresh(); }
    void recordChanged(Field* field) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void fit();

    FieldBinding m_binding{this};
    Overflow m_overflow = Overflow::Elide;
    bool m_fits = true;
    QString m_shown;
    QFont m_shownFont;
};

// A check box bound to a yes/no field; it changes only while the record is
// being edited.
class DBCheckBox : public QCheckBox, public DataLink {
    Q_OBJECT
public:
    explicit DBCheckBox(const QString& caption, QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    void setDataField(const QString& name);
    Field* field() const { return m_binding.field(); }

protected:
    void nextCheckState() override;
    void activeChanged() override { refresh(); }
    void dataSetChanged() override { refresh(); }
    void recordChanged(Field* field) override;

private:
    void refresh();

    FieldBinding m_binding{this};
};

} // namespace ostrel
