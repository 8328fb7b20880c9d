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
// an empty value, or "0,00" for an empty amount when zeroIfEmpty.
QString reportText(const QVariant& value, ReportKind kind, bool zeroIfEmpty = false);
// A count as the report prints it: "100.000".
QString reportCount(qint64 count);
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
        bool zeroIfEmpty = false; // an empty amount prints "0,00"
    };
    using GroupLabel = std::function<QString(const QVariantList& groupValues)>;
    // The label of the subtotal a row's value counts in.
    using SubtotalKey = std::function<QString(const QVariant& value)>;

    ReportDataSet() = default;
    ReportDataSet(QString name, DataSet* dataSet, QList<ReportAlias> aliases);
    ReportDataSet(QString name, QList<Column> columns, QList<QVariantList> rows);

    const QString& name() const { return m_name; }
    DataSet* dataSet() const { return m_dataSet; }
    const QList<ReportAlias>& aliases() const { return m_aliases; }

    // Consecutive rows with equal values of these exposed names (texts
    // trimmed) form a group that the template can close with subtotals.
    // descriptionNames: the group's description, the values of these names
    // in its first row (a chapter's Oggetto).
    void setGroupBy(const QStringList& names, GroupLabel label = {}, const QStringList& descriptionNames = {});
    const QStringList& groupBy() const { return m_groupBy; }
    const QStringList& groupDescriptionNames() const { return m_descriptionNames; }
    QString groupLabel(const QVariantList& values) const;
    // The values' texts, trimmed, the empty ones left out, apart by " - ".
    static QString groupDescription(const QVariantList& values);

    // Subtotals over the whole data set by a key of one name's value (the
    // title of a UEB), whatever the order of the rows: the template lists
    // them as DATASET_subtotals (label, count, totals), by label.
    void setSubtotalsBy(const QString& name, SubtotalKey key);
    const QString& subtotalsBy() const { return m_subtotalsBy; }
    QString subtotalKey(const QVariant& value) const { return m_subtotalKey ? m_subtotalKey(value) : QString(); }

    // Empty amounts print "0,00": a signed document writes every amount.
    // The JSON still gives them as null.
    void setZeroIfEmpty(bool zero) { m_zeroIfEmpty = zero; }
    bool zeroIfEmpty() const { return m_zeroIfEmpty; }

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
    QStringList m_descriptionNames;
    GroupLabel m_label;
    QString m_subtotalsBy;
    SubtotalKey m_subtotalKey;
    bool m_zeroIfEmpty = false;
};

} // namespace ostrel
