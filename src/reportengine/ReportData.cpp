/*
 * Turns report values into the printed text, raw text and JSON that templates and exports use, and
 * reads the rows a ReportDataSet binds: from a DataSet through its fields, or from rows held in
 * memory. A Reader is the one path to the rows. Its constructor fixes the columns and the row
 * count, read() fetches one row by moving the DataSet's cursor, and unchanged() tells whether that
 * count still holds. ReportDataSet::read() copies every row through a Reader into a Snapshot.
 * Grouping and subtotal settings are only stored here; the labels are computed from the values a
 * caller passes.
 */
#include "ReportData.h"

#include "core/platform/DataSet.h"
#include "core/platform/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>

namespace ostrel {

QString formatReportAmount(double value)
{
    // Built once and shared by every later call.
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    // Rounding to cents comes first so the zero test sees what is printed. For example, -0.004 ×
    // 100 = -0.4 rounds to -0.0, and -0.0 == 0.0 holds, so 0.0 is formatted and the result is
    // "0,00".
    const double rounded = std::round(value * 100.0) / 100.0;
    // No "-0,00" for a value that rounds to zero.
    return italian.toString(rounded == 0.0 ? 0.0 : rounded, 'f', 2);
}

QString reportText(const QVariant& value, ReportKind kind, bool zeroIfEmpty)
{
    // An invalid QVariant and a null one both count as empty. Only an Amount with zeroIfEmpty
    // prints "0,00"; every other kind prints nothing.
    if (!value.isValid() || value.isNull())
        return zeroIfEmpty && kind == ReportKind::Amount ? formatReportAmount(0) : QString();
    switch (kind) {
    case ReportKind::Amount:
        return formatReportAmount(value.toDouble());
    case ReportKind::Flag:
        // False prints as nothing, so that a section on a flag works.
        return value.toBool() ? QStringLiteral("Sì") : QString();
    case ReportKind::Integer:
        // There is no thousands point here, unlike reportCount: 100000 prints "100000". Text, and
        // any kind not listed, falls to QVariant::toString.
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

QString reportCount(qint64 count)
{
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    // Italian grouping: 100000 gives "100.000".
    return italian.toString(count);
}

QString reportRawText(const QVariant& value, ReportKind kind)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (kind) {
    case ReportKind::Amount:
        return QString::number(value.toDouble(), 'f', 2);
    case ReportKind::Flag:
        // Unlike reportText, a false flag gives "0" rather than nothing.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

QJsonValue reportJsonValue(const QVariant& value, ReportKind kind)
{
    // An empty value is null even for a zeroIfEmpty amount; that setting affects printing only.
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (kind) {
    case ReportKind::Amount:
        return value.toDouble();
    case ReportKind::Integer:
        return value.toLongLong();
    case ReportKind::Flag:
        return value.toBool();
    case ReportKind::Text:
        break;
    }
    return value.toString();
}

QByteArray jsonText(const QJsonValue& value)
{
    // QJsonDocument holds arrays and objects only.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // A single value wrapped in an array prints as, for example, [12.5]. Compact output has
    // exactly one bracket at each end, so mid(1, size - 2) leaves 12.5.
    return array.mid(1, array.size() - 2);
}

namespace {

// Real fields become amounts printed with two decimals, Int2 and Int4 become integers, Bool
// becomes a flag, and any other type becomes text.
ReportKind kindOf(FieldType type)
{
    switch (type) {
    case FieldType::Real:
        return ReportKind::Amount;
    case FieldType::Int2:
    case FieldType::Int4:
        return ReportKind::Integer;
    case FieldType::Bool:
        return ReportKind::Flag;
    default:
        return ReportKind::Text;
    }
}

} // namespace

ReportDataSet::ReportDataSet(QString name, DataSet* dataSet, QList<ReportAlias> aliases)
    : m_name(std::move(name)), m_dataSet(dataSet), m_aliases(std::move(aliases))
{
}

ReportDataSet::ReportDataSet(QString name, QList<Column> columns, QList<QVariantList> rows)
    : m_name(std::move(name)), m_columns(std::move(columns)), m_rows(std::move(rows))
{
}

void ReportDataSet::setGroupBy(const QStringList& names, GroupLabel label, const QStringList& descriptionNames)
{
    m_groupBy = names;
    m_label = std::move(label);
    m_descriptionNames = descriptionNames;
}

// Values " 12 ", "" and "Roof" give "12 - Roof".
QString ReportDataSet::groupDescription(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values)
        if (const QString text = v.toString().trimmed(); !text.isEmpty())
            parts.append(text);
    return parts.join(u" - ");
}

void ReportDataSet::setSubtotalsBy(const QString& name, SubtotalKey key)
{
    m_subtotalsBy = name;
    m_subtotalKey = std::move(key);
}

// Without a label callback, empty parts are kept, unlike groupDescription: " A" and "" give "A -
// ".
QString ReportDataSet::groupLabel(const QVariantList& values) const
{
    if (m_label)
        return m_label(values);
    QStringList parts;
    for (const QVariant& v : values)
        parts.append(v.toString().trimmed());
    return parts.join(u" - ");
}

// In-memory rows come back as bound, with the Reader's columns, so the binding's zeroIfEmpty
// applies. A DataSet is read row by row through the Reader, which opens it if needed. last() runs
// only when there are rows, so an empty DataSet's cursor is not moved.
ReportDataSet::Snapshot ReportDataSet::read() const
{
    Reader reader(*this);
    if (!m_dataSet)
        return {reader.columns(), m_rows};
    Snapshot snapshot;
    snapshot.columns = reader.columns();
    snapshot.rows.reserve(reader.rowCount());
    for (int r = 0; r < reader.rowCount(); ++r) {
        QVariantList row;
        reader.read(r, row);
        snapshot.rows.append(std::move(row));
    }
    if (reader.rowCount() > 0)
        m_dataSet->last();
    return snapshot;
}

// For in-memory rows, the binding's zeroIfEmpty is OR-ed into each column's own flag. For a
// DataSet, each alias becomes one column, in alias order, and its kind follows the field's type.
ReportDataSet::Reader::Reader(const ReportDataSet& binding) : m_dataSet(binding.m_dataSet)
{
    if (!m_dataSet) {
        m_columns = binding.m_columns;
        m_rows = binding.m_rows;
        m_count = int(m_rows.size());
        for (Column& column : m_columns)
            column.zeroIfEmpty = column.zeroIfEmpty || binding.m_zeroIfEmpty;
        return;
    }
    DataSet& ds = *m_dataSet;
    if (!ds.isActive())
        ds.open();
    for (const ReportAlias& alias : binding.m_aliases) {
        // An alias with an empty field reads the field of its own name: {"Importo", ""} reads
        // field "Importo".
        Field& field = ds.fieldByName(alias.field.isEmpty() ? alias.name : alias.field);
        m_fields.push_back(&field);
        m_columns.append({alias.name, kindOf(field.type()), binding.m_zeroIfEmpty});
    }
    // The count is taken once here; unchanged() compares later counts against it.
    m_count = ds.recordCount();
}

void ReportDataSet::Reader::read(int row, QVariantList& values, const QList<bool>* wanted)
{
    values.clear();
    if (!m_dataSet) {
        // A row index out of range gives an empty list.
        values = m_rows.value(row);
        return;
    }
    // Each read moves the DataSet's own cursor, so the row it stands on changes with every call.
    m_dataSet->moveTo(row);
    values.reserve(qsizetype(m_fields.size()));
    for (size_t i = 0; i < m_fields.size(); ++i)
        values.append(!wanted || (*wanted)[qsizetype(i)] ? m_fields[i]->value() : QVariant());
}

bool ReportDataSet::Reader::unchanged() const
{
    // Only whether the DataSet is active and its record count is compared; in-memory rows always
    // count as unchanged.
    return !m_dataSet || (m_dataSet->isActive() && m_dataSet->recordCount() == m_count);
}

} // namespace ostrel
