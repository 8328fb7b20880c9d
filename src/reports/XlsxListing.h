#pragma once

#include "core/platform/Money.h"
#include "core/xlsx/XlsxDocument.h"
#include "reportengine/ReportData.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>

namespace ostrel {

class ReportProgress;

// The rows of a report data set as a table of an XlsxDocument, one sheet
// row per data row and grouped as the report groups them: a group's
// heading (its label and description), its rows, then its totals as SUM
// formulas over those rows. Amounts are the report's, to the cent; a
// column that adds up several fields adds them as the templates' calc
// does. The rows are read one at a time and not kept.
class XlsxListing {
public:
    // Part: the key of the data set's subtotals the row counts in ("Titolo 1").
    enum class Kind { Text, Integer, Amount, Flag, Part };
    struct Column {
        Column(QString t, QStringList f, Kind k, bool sum = false, QString bold = QString())
            : title(std::move(t)), fields(std::move(f)), kind(k), total(sum), boldWhen(std::move(bold))
        {
        }
        QString title;
        // Names the data set exposes; an Amount column adds up several.
        QStringList fields;
        Kind kind = Kind::Text;
        // Added up in the totals rows.
        bool total = false;
        // A flag whose row shows this cell bold.
        QString boldWhen;
    };
    // The rows that count in one key of the data set's subtotals.
    struct Part {
        qint64 count = 0;
        QList<Amount> totals; // by column
    };

    XlsxListing(XlsxDocument& document, const ReportDataSet& binding, const QList<Column>& columns);

    // The column titles, then every row. Tells `progress` the rows written and stops with EAbort
    // when it is cancelled.
    void write(XlsxDocument::Table table, ReportProgress* progress = nullptr);
    // Groups closed by a row of their totals (the default).
    void setGroupTotals(bool totals) { m_groupTotals = totals; }

    // After write(): the data rows' first and last sheet rows (-1 when none),
    // their count and totals by column, and by subtotal key.
    int firstRow() const { return m_first; }
    int lastRow() const { return m_last; }
    qint64 count() const { return m_count; }
    const QList<Amount>& totals() const { return m_totals; }
    bool grouped() const { return !m_binding.groupBy().isEmpty(); }
    const std::map<QString, Part>& parts() const { return m_parts; }
    const QList<Column>& columns() const { return m_columns; }

    // "SUM(F7:F20)" over the data rows of a column.
    QByteArray sumOfRows(int column) const;
    // "SUMIFS(F7:F20,Q7:Q20,"Titolo 1")": the column's amounts of the rows
    // counted in a part, by the Part column.
    QByteArray sumOfPart(int column, const QString& part) const;
    // A row of totals: the label, then for each total column the formula
    // `formula(column)` with the value `values[column]`.
    int addTotals(const QString& label, XlsxDocument::Style style, const QList<Amount>& values,
                  const std::function<QByteArray(int column)>& formula);

    // An amount as the report prints it, to the cent.
    static Amount cents(const QVariant& value);

private:
    XlsxDocument& m_document;
    const ReportDataSet& m_binding;
    QList<Column> m_columns;
    int m_first = -1;
    int m_last = -1;
    qint64 m_count = 0;
    bool m_groupTotals = true;
    QList<Amount> m_totals;
    std::map<QString, Part> m_parts;
};

} // namespace ostrel
