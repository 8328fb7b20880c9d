#pragma once

#include <QString>
#include <optional>

namespace ostrel {

// Numbers as the Italian regional settings write them: decimal comma, and in
// typed or imported values no thousands separator.
namespace ItalianNumbers {

// Optionally signed decimal digits; nullopt when not such a number.
std::optional<qint64> parseInteger(const QString& text);
// Decimal comma, optional sign and exponent, no thousands separator.
std::optional<double> parseReal(const QString& text);
// An amount as a user types it or pastes it from what the program shows:
// blanks around it, a euro sign before or after the number ("€ 1.213,64",
// "-€ ,50", "688,22 €"), and the thousands point where it cannot be a
// decimal point: groups of three digits followed by a decimal comma or in
// more than one ("1.000,50", "1.000.000"). "1.000" alone and "12.50" could
// mean either, and are refused. All blank is not an amount.
std::optional<double> parseAmount(const QString& text);
// "1.234.567" -> "1234567" when the points group thousands ("1234" stays);
// empty when they do not, or when the text is not digits.
QString withoutThousandsPoints(QStringView digits);
// The same rules over single-byte text, as an import reads its lines.
std::optional<qint64> parseInteger(const char* begin, const char* end);
std::optional<double> parseReal(const char* begin, const char* end);
// The usual text form of a real: 15 significant digits, decimal comma,
// no trailing zeros (1234.5 -> "1234,5").
QString realToText(double value);

} // namespace ItalianNumbers
} // namespace ostrel
