/*
 * Converts between Amount and text: parse() reads what a user types, Italian or plain,
 * parseStoredNumber() reads a number as stored, and italian() writes an amount with a decimal
 * comma. Both parsers return none for blank input, and none with the reason in why for bad input.
 * They build the Amount as whole cents times 100 units, so one unit is a hundredth of a cent.
 */
#include "AmountText.h"

#include "ItalianNumbers.h"

#include <algorithm>
#include <cmath>

namespace ostrel::AmountText {

namespace {

// Integer euro digits kept: far below the fixed point's limit.
constexpr int kMaxIntegerDigits = 13;

// Empty counts as not all digits, so "1," (no decimals after the comma) is refused.
bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

std::optional<Amount> refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

// For blank input why is left empty, so a caller can tell blank from invalid by it.
std::optional<Amount> parse(const QString& written, QString* why)
{
    if (why)
        why->clear();
    QString s = written.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    const QString original = s;
    const auto bad = [&](const QString& detail) {
        return refuse(why, QStringLiteral("'%1' non è un importo valido: %2").arg(original, detail));
    };
    bool negative = false;
    // The sign may come before or after the euro sign: "-€ 5" and "€ -5" are both negative.
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        negative = s.startsWith(u'-');
        s = s.mid(1).trimmed();
    }
    if (s.startsWith(u'€'))
        s = s.mid(1).trimmed();
    else if (s.endsWith(u'€'))
        s.chop(1), s = s.trimmed();
    if (!negative && s.startsWith(u'-')) {
        negative = true;
        s = s.mid(1).trimmed();
    }
    const QString form = QStringLiteral("si scrive come 1.234,56, 1234,56 o 1234.56");
    QString integer;
    QString fraction;
    // With a comma, the points before it are thousands separators: "1.234,56" gives "1234" and
    // "56"; a leading comma reads as zero, and a grouping that withoutThousandsPoints() rejects
    // (empty result) is refused.
    const qsizetype comma = s.indexOf(u',');
    if (comma >= 0) {
        if (s.indexOf(u',', comma + 1) >= 0)
            return bad(QStringLiteral("ha più di una virgola"));
        integer = comma == 0 ? QStringLiteral("0") : ItalianNumbers::withoutThousandsPoints(QStringView(s).left(comma));
        fraction = s.mid(comma + 1);
        if (integer.isEmpty() || !allDigits(fraction))
            return bad(form);
    } else if (s.count(u'.') == 1) {
        const qsizetype point = s.indexOf(u'.');
        integer = point == 0 ? QStringLiteral("0") : s.left(point);
        fraction = s.mid(point + 1);
        if (!allDigits(integer) || !allDigits(fraction))
            return bad(form);
        if (fraction.size() == 3 && !ItalianNumbers::withoutThousandsPoints(s).isEmpty())
            return bad(QStringLiteral("è ambiguo (%1 euro con il punto delle migliaia, o %2 con tre "
                                      "decimali?); scrivere %1 oppure %2 con la virgola")
                           .arg(integer + fraction, s.left(point) + u',' + fraction));
    } else {
        // With several points and no comma, all of them are thousands separators: "1.234.567"
        // gives "1234567".
        integer = s.contains(u'.') ? ItalianNumbers::withoutThousandsPoints(s) : s;
        if (!allDigits(integer))
            return bad(form);
    }
    if (fraction.size() > 2)
        return bad(QStringLiteral("ha più di due decimali"));
    // Leading zeros are removed so that they do not count toward the 13-digit limit.
    while (integer.size() > 1 && integer.startsWith(u'0'))
        integer.remove(0, 1);
    if (integer.size() > kMaxIntegerDigits)
        return bad(QStringLiteral("supera il massimo di %1 cifre prima dei decimali").arg(kMaxIntegerDigits));
    // The fraction is padded on the right, so "1,5" gives 150 cents, which is 15000 units.
    const qint64 cents = integer.toLongLong() * 100 + fraction.leftJustified(2, u'0').toLongLong();
    return Amount::fromUnits((negative ? -cents : cents) * 100);
}

// The text is read as a double; 1e15 cents is the first value with 14 integer euro digits, which
// is the same limit as parse().
std::optional<Amount> parseStoredNumber(const QString& written, QString* why)
{
    if (why)
        why->clear();
    const QString s = written.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = s.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return refuse(why, QStringLiteral("'%1' non è un numero").arg(s));
    const double cents = value * 100.0;
    if (std::fabs(cents) >= 1e15)
        return refuse(why, QStringLiteral("l'importo %1 supera il massimo di %2 cifre prima dei decimali")
                               .arg(s)
                               .arg(kMaxIntegerDigits));
    const double rounded = std::round(cents);
    // The binary noise of a value with two decimals stays far below this.
    if (std::fabs(cents - rounded) > std::max(1e-6, std::fabs(cents) * 1e-13))
        return refuse(why, QStringLiteral("l'importo %1 ha più di due decimali").arg(s));
    return Amount::fromUnits(qint64(rounded) * 100);
}

// The magnitude is taken through unsigned subtraction, so even the most negative units value
// converts; adding 50 before dividing rounds half away from zero, so -123450 units give 1235
// cents, written "-12,35"; an amount that rounds to zero cents is written "0,00" with no minus.
QString italian(Amount amount)
{
    const qint64 units = amount.units();
    const bool negative = units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    const quint64 cents = (magnitude + 50) / 100;
    const QString text = QString::number(cents / 100) + u',' + QString::number(cents % 100).rightJustified(2, u'0');
    return negative && cents != 0 ? u'-' + text : text;
}

} // namespace ostrel::AmountText
