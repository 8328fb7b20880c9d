/*
 * Checks, converts and formats the values of a data set's fields; a Field reads and writes its
 * value through the owning DataSet. Variants set on a field pass through checked, which keeps
 * integers within the column's range, reals finite and, when asked, not negative. Typed text goes
 * through setAsString or fromText, which read Italian number formats, and then through the same
 * check. Display and edit text come from a caller's hook, else the currency format, else asString.
 */
#include "Field.h"

#include "DataSet.h"
#include "Errors.h"
#include "ItalianNumbers.h"

#include <QLocale>
#include <cmath>

namespace ostrel {

namespace {

// Any type but Int2 is given the 32-bit range, in the messages as in inRange below.
QString rangeText(FieldType type)
{
    return type == FieldType::Int2 ? QStringLiteral("da -32768 a 32767")
                                   : QStringLiteral("da -2147483648 a 2147483647");
}

bool inRange(FieldType type, qint64 v)
{
    if (type == FieldType::Int2)
        return v >= -32768 && v <= 32767;
    return v >= INT32_MIN && v <= INT32_MAX;
}

} // namespace

QString formatCurrency(double value)
{
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    // The magnitude is rounded to cents first and the minus sign added only when that rounding is
    // not zero: -0.004 shows as € 0,00, not as a negative zero.
    const double rounded = std::round(std::abs(value) * 100.0) / 100.0;
    const QString digits = italian.toString(rounded, 'f', 2);
    return (value < 0 && rounded != 0.0 ? QStringLiteral("-€ ") : QStringLiteral("€ ")) + digits;
}

Field::Field(DataSet& owner, QString name, FieldType type, int size, bool calculated)
    : m_owner(owner), m_name(std::move(name)), m_type(type), m_size(size),
      m_calculated(calculated)
{
}

QVariant Field::value() const
{
    // The value lives in the owning data set, which finds it for this field.
    return m_owner.fieldValue(*this);
}

QVariant Field::checked(const QVariant& value) const
{
    // Both an invalid and a null variant become the invalid variant that stands for null.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (m_type) {
    case FieldType::Int2:
    case FieldType::Int4: {
        bool ok = false;
        // Read as 64 bits so that an out-of-range value reaches the range check: 40000 for an Int2
        // is refused there.
        const qint64 v = value.toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' non è un valore intero valido per il campo '%2'")
                                    .arg(value.toString(), displayName()));
        if (!inRange(m_type, v))
            throw EConvertError(
                QStringLiteral("Il valore %1 del campo '%2' è fuori dall'intervallo ammesso (%3)")
                    .arg(QString::number(v), displayName(), rangeText(m_type)));
        // Int2 values are held as qint32 too, once they passed the range check.
        return QVariant(qint32(v));
    }
    case FieldType::Real: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // NaN and infinities are refused like unreadable text.
        if (!ok || !std::isfinite(v))
            throw EConvertError(QStringLiteral("'%1' non è un numero valido per il campo '%2'")
                                    .arg(value.toString(), displayName()));
        // Only fields marked with setNotNegative refuse amounts below zero; -0.0 passes.
        if (m_notNegative && v < 0)
            throw EConvertError(QStringLiteral("L'importo di '%1' non può essere negativo (%2): una parte "
                                               "del residuo è un importo positivo, o zero")
                                    .arg(displayName(), formatCurrency(v)));
        return QVariant(v);
    }
    case FieldType::Bool:
        // Any variant converts to a boolean; nothing is refused here.
        return QVariant(value.toBool());
    case FieldType::Text: {
        QString text = value.toString();
        // A computed label is cut to its capacity; stored texts are never shortened.
        if (m_calculated && m_size > 0 && text.size() > m_size)
            text.truncate(m_size);
        return QVariant(text);
    }
    }
    return value;
}

QVariant Field::oldValue() const
{
    return m_owner.storedValue(*this);
}

void Field::setValue(const QVariant& value)
{
    // checked throws before setFieldValue runs, so a refused value never reaches the data set.
    m_owner.setFieldValue(*this, checked(value));
}

QString Field::asString() const
{
    const QVariant v = value();
    // A null value gives empty text whatever the type.
    if (!v.isValid())
        return QString();
    switch (m_type) {
    case FieldType::Int2:
    case FieldType::Int4:
        return QString::number(v.toInt());
    case FieldType::Real:
        return ItalianNumbers::realToText(v.toDouble());
    case FieldType::Bool:
        // These two words are read back by fromText, which ignores case.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Text:
        return v.toString();
    }
    return v.toString();
}

void Field::setAsString(const QString& text)
{
    // Only reals use the looser amount reading; a Text field keeps even blank text as typed.
    if (m_type != FieldType::Real) {
        setValue(fromText(text));
        return;
    }
    // For a real, text that is all blanks means null.
    if (text.trimmed().isEmpty()) {
        setValue(QVariant());
        return;
    }
    const auto v = ItalianNumbers::parseAmount(text);
    if (!v)
        throw EConvertError(QStringLiteral("'%1' non è un numero valido per il campo '%2': si scrive con la "
                                           "virgola per i decimali, con o senza il punto delle migliaia "
                                           "(1234,50 o 1.234,50)")
                                .arg(text.trimmed(), displayName()));
    setValue(*v);
}

QVariant Field::fromText(const QString& text) const
{
    if (m_type == FieldType::Text)
        return text;
    // Empty text is null for every type but Text.
    if (text.isEmpty())
        return QVariant();
    switch (m_type) {
    case FieldType::Int2:
    case FieldType::Int4: {
        const auto v = ItalianNumbers::parseInteger(text);
        if (!v)
            throw EConvertError(QStringLiteral("'%1' non è un valore intero valido per il campo '%2'")
                                    .arg(text, displayName()));
        if (!inRange(m_type, *v))
            throw EConvertError(
                QStringLiteral("Il valore %1 del campo '%2' è fuori dall'intervallo ammesso (%3)")
                    .arg(text, displayName(), rangeText(m_type)));
        return QVariant(qint32(*v));
    }
    case FieldType::Real: {
        const auto v = ItalianNumbers::parseReal(text);
        if (!v)
            throw EConvertError(
                QStringLiteral("'%1' non è un numero valido per il campo '%2': si scrive con la "
                               "virgola per i decimali e senza separatore delle migliaia")
                    .arg(text, displayName()));
        return QVariant(*v);
    }
    case FieldType::Bool: {
        const QString t = text.trimmed().toLower();
        // Blanks are trimmed and case ignored: "Sì", " -1 " and "TRUE" all give true; any other
        // word is refused rather than read as false.
        if (t == u"true" || t == u"1" || t == u"si" || t == u"sì" || t == u"-1")
            return true;
        if (t == u"false" || t == u"0" || t == u"no")
            return false;
        throw EConvertError(
            QStringLiteral("'%1' non è un valore Sì/No valido per il campo '%2'").arg(text, displayName()));
    }
    case FieldType::Text:
        break;
    }
    return text;
}

void Field::checkLength(const QString& text) const
{
    // Only sized Text columns have a limit; a size of 0 accepts any length.
    if (m_type == FieldType::Text && m_size > 0 && text.size() > m_size)
        throw EDatabaseError(
            QStringLiteral("Il campo %1 accetta al massimo %2 caratteri: il testo indicato ne ha %3")
                .arg(displayName())
                .arg(m_size)
                .arg(text.size()));
}

qint32 Field::asInteger() const
{
    const QVariant v = value();
    // Null reads as 0 here, 0.0 in asFloat and false in asBoolean.
    return v.isValid() ? qint32(v.toLongLong()) : 0;
}

double Field::asFloat() const
{
    const QVariant v = value();
    return v.isValid() ? v.toDouble() : 0.0;
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    return v.isValid() && v.toBool();
}

QString Field::displayText() const
{
    // A hook set by setOnGetText comes before the currency format and the plain text.
    if (m_getText)
        return m_getText(*this, true);
    if (m_currency && m_type == FieldType::Real)
        return isNull() ? QString() : formatCurrency(asFloat());
    return asString();
}

QString Field::editText() const
{
    if (m_getText)
        return m_getText(*this, false);
    if (m_currency && m_type == FieldType::Real) {
        if (isNull())
            return QString();
        // Two decimals with a comma, no grouping and no euro sign: 1234.5 edits as 1234,50.
        QString text = QString::number(asFloat(), 'f', 2);
        return text.replace(u'.', u',');
    }
    return asString();
}

int Field::displayWidth() const
{
    // A width from setDisplayWidth comes first; otherwise it follows the type: 6 for Int2 (as wide
    // as -32768), 11 for Int4 (-2147483648), a sized text's size, else 20.
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (m_type) {
    case FieldType::Int2:
        return 6;
    case FieldType::Int4:
        return 11;
    case FieldType::Real:
        return 10;
    case FieldType::Bool:
        return 5;
    case FieldType::Text:
        return m_size > 0 ? m_size : 20;
    }
    return 10;
}

} // namespace ostrel
