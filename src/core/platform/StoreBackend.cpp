#include "StoreBackend.h"

#include <QRegularExpression>

namespace ostrel {

ColumnDef columnFromDeclaration(const QString& name, const QString& declaredType)
{
    ColumnDef def{name, declaredType, FieldType::Text, 0};
    const QString t = declaredType.trimmed().toUpper();
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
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
        const auto m = sized.match(t);
        if (m.hasMatch())
            def.size = m.captured(1).toInt();
    }
    return def;
}

QVariant StoreResult::value(int column) const
{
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
    default:
        return QVariant(integer(column));
    }
}

} // namespace ostrel
