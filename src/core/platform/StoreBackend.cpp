/*
 * Maps a column's declared SQL type to the data layer's FieldType and size, and gives two defaults
 * for every backend. The first is a row writer that runs one statement through execute() for each
 * row. The second is StoreResult::value(), which builds a QVariant from columnType() and the typed
 * getters. Repeated keeps a reference to its backend, so the backend must outlive the writer.
 */
#include "StoreBackend.h"

#include <QRegularExpression>

namespace ostrel {

ColumnDef columnFromDeclaration(const QString& name, const QString& declaredType)
{
    // Any declaration that matches no prefix below stays Text with size 0.
    ColumnDef def{name, declaredType, FieldType::Text, 0};
    const QString t = declaredType.trimmed().toUpper();
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
    // SMALLINT and INT2 are tested before the bare INT prefix because "INT2" also starts with
    // "INT"; "integer" upper-cases to "INTEGER" and ends as Int4.
    if (t.startsWith(u"SMALLINT") || t.startsWith(u"INT2"))
        def.type = FieldType::Int2;
    else if (t.startsWith(u"INT") || t.startsWith(u"BIGINT"))
        def.type = FieldType::Int4;
    else if (t.startsWith(u"DOUBLE") || t.startsWith(u"REAL") || t.startsWith(u"FLOAT")
             || t.startsWith(u"NUMERIC") || t.startsWith(u"DECIMAL"))
        def.type = FieldType::Real;
    else if (t.startsWith(u"BOOL") || t.startsWith(u"BIT") || t.startsWith(u"YESNO"))
        def.type = FieldType::Bool;
    else {
        def.type = FieldType::Text;
        // Only text types get a size, from the first number in parentheses: "varchar(40)" gives
        // 40, "TEXT" leaves 0.
        const auto m = sized.match(t);
        if (m.hasMatch())
            def.size = m.captured(1).toInt();
    }
    return def;
}

namespace {

// Values stay in m_values across rows, so a column not set again repeats its last value; each
// writeRow() runs at once and finish() adds nothing, so rows already written are not undone here.
class Repeated : public StoreBulkWriter {
public:
    Repeated(StoreBackend& backend, QString sql, QString what)
        : m_backend(backend), m_sql(std::move(sql)), m_what(std::move(what))
    {
    }
    void setNull(int column) override { at(column) = QVariant(); }
    void setInteger(int column, qint64 value) override { at(column) = QVariant(value); }
    void setReal(int column, double value) override { at(column) = QVariant(value); }
    void setText(int column, QStringView text) override { at(column) = QVariant(text.toString()); }
    void setUtf8(int column, const char* text, int bytes) override
    {
        at(column) = QVariant(QString::fromUtf8(text ? text : "", bytes));
    }
    // The result of the statement is discarded.
    void writeRow() override { m_backend.execute(m_sql, m_values, m_what); }
    void finish() override {}

private:
    // Pads with null values up to the column, so setting column 3 first leaves columns 0 to 2 null
    // until they are set.
    QVariant& at(int column)
    {
        while (m_values.size() <= column)
            m_values.append(QVariant());
        return m_values[column];
    }
    StoreBackend& m_backend;
    QString m_sql;
    QString m_what;
    QVariantList m_values;
};

} // namespace

std::unique_ptr<StoreBulkWriter> StoreBackend::repeated(const QString& sql, const QString& what)
{
    return std::make_unique<Repeated>(*this, sql, what);
}

QVariant StoreResult::value(int column) const
{
    // Null is tested before the type, so a null cell gives an invalid QVariant whatever the
    // column's type.
    if (isNull(column))
        return QVariant();
    switch (columnType(column)) {
    case FieldType::Real:
        return QVariant(real(column));
    case FieldType::Text: {
        const QByteArrayView text = utf8(column);
        return QVariant(QString::fromUtf8(text.data(), text.size()));
    }
    case FieldType::Bool:
        return QVariant(integer(column) != 0);
    // Int2, Int4 and any other type come back as qint64.
    default:
        return QVariant(integer(column));
    }
}

} // namespace ostrel
