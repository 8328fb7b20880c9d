#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace ostrel {

class DataSet;
class Field;

// Amounts as the reports print them: "1.234,50", "-0,50"; two decimals,
// thousands point, no currency sign.
QString formatReportAmount(double value);

// What a report data set exposes of one column.
enum class ReportKind { Amount, Integer, Text, Flag };

// A value as the report prints it ({{FIELD}}: "1.234,50", "Sì", nothing for
// a false flag) and as {{raw.FIELD}} gives it ("1234.50", "1"); empty for
// an empty value.
QString reportText(const QVariant& value, ReportKind kind);
QString reportRawText(const QVariant& value, ReportKind kind);
// A value as the JSON of a report gives it: numbers as numbers, flags as
// booleans, null for an empty value.
QJsonValue reportJsonValue(const QVariant& value, ReportKind kind);
// One JSON value as compact text.
QByteArray jsonText(const QJsonValue& value);

// A name the report sees and the field of the data set it reads.
struct ReportAlias {
    QString name;
    QString field; // empty: the same as name
};

// A named binding of rows for a report: a data set with the list of names
// it exposes, in order, or rows given directly (figures computed in code).
class ReportDataSet {
public:
    struct Column {
        QString name;
        ReportKind kind = ReportKind::Text;
    };
    using GroupLabel = std::function<QString(const QVariantList& groupValues)>;

    ReportDataSet() = default;
    ReportDataSet(QString name, DataSet* dataSet, QList<ReportAlias> aliases);
    ReportDataSet(QString name, QList<Column> columns, QList<QVariantList> rows);

    const QString& name() const { return m_name; }
    DataSet* dataSet() const { return m_dataSet; }
    const QList<ReportAlias>& aliases() const { return m_aliases; }

    // Consecutive rows with equal values of these exposed names (texts
    // trimmed) form a group that the template can close with subtotals.
    void setGroupBy(const QStringList& names, GroupLabel label = {});
    const QStringList& groupBy() const { return m_groupBy; }
    QString groupLabel(const QVariantList& values) const;

    // The columns and rows as the report reads them: for a data set, every
    // row from the first (calculated fields included); the cursor ends on
    // the last row and the data set stays open.
    struct Snapshot {
        QList<Column> columns;
        QList<QVariantList> rows;
    };
    Snapshot read() const;

    // The rows one at a time, without a copy of them: a data set is read
    // where it stands, its cursor moved to the row asked for. It is opened
    // when it is not open, and stays open.
    class Reader {
    public:
        explicit Reader(const ReportDataSet& binding);
        const QList<Column>& columns() const { return m_columns; }
        int rowCount() const { return m_count; }
        // Columns not wanted (false in `wanted`) are left null.
        void read(int row, QVariantList& values, const QList<bool>* wanted = nullptr);
        // The data set still open with the rows counted.
        bool unchanged() const;

    private:
        DataSet* m_dataSet;
        QList<QVariantList> m_rows;
        std::vector<Field*> m_fields;
        QList<Column> m_columns;
        int m_count = 0;
    };

private:
    QString m_name;
    DataSet* m_dataSet = nullptr;
    QList<ReportAlias> m_aliases;
    QList<Column> m_columns;
    QList<QVariantList> m_rows;
    QStringList m_groupBy;
    GroupLabel m_label;
};

} // namespace ostrel
