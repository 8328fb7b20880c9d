#pragma once

#include "core/platform/Money.h"

#include <QString>

#include <optional>

namespace ostrel {

// Amounts in euro and cents as files from other programs write them.
namespace AmountText {

// "1.234,56", "1234,56", "1234.56", "1234", with an optional sign and euro
// sign: a comma is the decimal separator and points group thousands; without
// a comma, a point followed by one or two digits is the decimal point. At
// most two decimals. "1.234" (thousands or three decimals?) is refused as
// ambiguous. nullopt, with the reason in `why`, for any other text; an empty
// text is nullopt with an empty reason.
std::optional<Amount> parse(const QString& text, QString* why = nullptr);

// A number as a spreadsheet stores it ("1234.5", "1.2345E3", or with binary
// noise "0.30000000000000004"): taken to the cent when it is one to within
// a millionth of a cent, refused when it has more decimals.
std::optional<Amount> parseStoredNumber(const QString& text, QString* why = nullptr);

// "1234,56", "-0,50": decimal comma, no thousands separator, two decimals;
// what an Italian spreadsheet reads from a CSV as a number.
QString italian(Amount amount);

} // namespace AmountText
} // namespace ostrel
