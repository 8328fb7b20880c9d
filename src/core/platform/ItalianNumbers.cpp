/*
 * Parses Italian-format integers, reals and typed amounts, and writes reals back in that format.
 * The integer and real rules are templates over character units, so QString text and raw import
 * bytes go through the same checks. parseAmount strips blanks, the sign and the euro sign, and
 * removes thousands points through withoutThousandsPoints. It then hands the rest to parseReal.
 * Every parser returns nullopt on text it refuses; none of them throws.
 */
#include "ItalianNumbers.h"

#include <QList>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ostrel::ItalianNumbers {

namespace {

// The number rules over any run of characters, of bytes or of UTF-16 units.
template <typename C>
std::optional<qint64> integerOf(const C* text, qsizetype n)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text, or a sign alone, is not a number.
    if (i == n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // The test comes before the multiply, so the accumulation itself can never overflow.
        if (value > (INT64_MAX - 9) / 10)
            return std::nullopt; // far outside any column's range
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

template <typename C>
std::optional<double> realOf(const C* text, qsizetype n)
{
    // sign? digits* (',' digits*)? (e sign? digits+)? with at least one digit
    qsizetype i = 0;
    // Every character kept is one of the text's: an exponent's digits may run long.
    QVarLengthArray<char, 64> c;
    auto isDigit = [&](qsizetype k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    // from_chars takes a minus sign only.
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            c.append('-');
        ++i;
    }
    // Counts the digits on both sides of the comma. So ",5" and "5," are numbers, while "," or "-"
    // alone is not.
    int digits = 0;
    while (isDigit(i)) {
        c.append(char(text[i++]));
        ++digits;
    }
    if (i < n && text[i] == ',') {
        // The comma becomes the point from_chars expects: "-1,5E3" is rebuilt as "-1.5e3".
        c.append('.');
        ++i;
        while (isDigit(i)) {
            c.append(char(text[i++]));
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        c.append('e');
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            c.append(char(text[i++]));
        // An exponent needs at least one digit: "1E" and "1E+" are refused.
        if (!isDigit(i))
            return std::nullopt;
        while (isDigit(i))
            c.append(char(text[i++]));
    }
    // Any character left over refuses the whole text, such as a blank or a thousands point
    // ("1.000" stops at the point).
    if (i != n)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(c.constData(), c.constData() + c.size(), value);
    // An exponent too large for a double ("1E400") fails here rather than yielding infinity.
    if (error != std::errc() || end != c.constData() + c.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<qint64> parseInteger(const QString& text)
{
    return integerOf(reinterpret_cast<const char16_t*>(text.constData()), text.size());
}

std::optional<double> parseReal(const QString& text)
{
    return realOf(reinterpret_cast<const char16_t*>(text.constData()), text.size());
}

std::optional<qint64> parseInteger(const char* begin, const char* end)
{
    // Read as unsigned char, each byte is a non-negative unit, as a UTF-16 unit is.
    return integerOf(reinterpret_cast<const unsigned char*>(begin), end - begin);
}

std::optional<double> parseReal(const char* begin, const char* end)
{
    return realOf(reinterpret_cast<const unsigned char*>(begin), end - begin);
}

namespace {

bool allDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString withoutThousandsPoints(QStringView digits)
{
    // Without points the text passes unchanged only when it is all digits. Empty text gives empty.
    if (!digits.contains(u'.'))
        return !digits.isEmpty() && allDigits(digits) ? digits.toString() : QString();
    const QList<QStringView> groups = digits.split(u'.');
    const QStringView lead = groups.first();
    // The first group has one to three digits and no leading zero, so "01.000" and "1234.567" are
    // refused.
    if (lead.isEmpty() || lead.size() > 3 || lead.startsWith(u'0') || !allDigits(lead))
        return QString();
    QString result = lead.toString();
    for (qsizetype i = 1; i < groups.size(); ++i) {
        // Every later group has exactly three digits: "1.00" and "1.0000" are refused.
        if (groups[i].size() != 3 || !allDigits(groups[i]))
            return QString();
        result += groups[i];
    }
    return result;
}

std::optional<double> parseAmount(const QString& text)
{
    QStringView rest = QStringView(text).trimmed();
    QString sign;
    // Only the first sign found is kept. In "€ -5" the sign after the euro sign is taken; in "-€
    // ,50" the sign before it is.
    auto takeSign = [&] {
        if (sign.isEmpty() && !rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
            sign = rest.front();
            rest = rest.mid(1).trimmed();
        }
    };
    takeSign();
    if (rest.startsWith(u'€')) {
        rest = rest.mid(1).trimmed();
        takeSign();
    } else if (rest.endsWith(u'€')) {
        rest = rest.chopped(1).trimmed();
    }
    if (rest.isEmpty())
        return std::nullopt;
    const qsizetype comma = rest.indexOf(u',');
    const QStringView integer = comma < 0 ? rest : rest.left(comma);
    // With no point before the comma, the text goes to parseReal whole. "-€ ,50" becomes
    // parseReal("-,50"), which gives -0.5.
    if (!integer.contains(u'.'))
        return parseReal(sign + rest.toString());
    // "1.000" alone could be a thousand or one with a decimal point.
    const bool ambiguous = comma < 0 && integer.count(u'.') == 1;
    // Two points, or a point with a comma, are thousands points. "1.000.000" gives "1000000";
    // "1.000,50" gives digits "1000" and decimals "50".
    const QString digits = ambiguous ? QString() : withoutThousandsPoints(integer);
    const QStringView decimals = comma < 0 ? QStringView() : rest.mid(comma + 1);
    // Empty decimals pass ("1.000," reads as 1000). An exponent after thousands points is refused
    // here.
    if (digits.isEmpty() || !allDigits(decimals))
        return std::nullopt;
    return parseReal(sign + digits + (comma < 0 ? QString() : QStringLiteral(",") + decimals.toString()));
}

QString realToText(double value)
{
    // 'g' switches to exponent form for very large or small values. 1e20 gives "1e+20", which the
    // replacements turn into "1E20"; a negative exponent keeps its minus sign.
    QString text = QString::number(value, 'g', 15);
    text.replace(u'.', u',');
    text.replace(QStringLiteral("e+"), QStringLiteral("E"));
    text.replace(u'e', u'E');
    return text;
}

} // namespace ostrel::ItalianNumbers
