#pragma once

#include "core/app/ResidueKind.h"
#include "core/ordinary/TableInput.h"
#include "core/platform/Money.h"

#include <optional>

namespace ostrel {

// The conversions of the values of a residue file or a worklist, each with
// the reason of a refusal in `why` (empty when the value is blank).
namespace CellValues {

// "E" (entrata) or "U" (uscita), case ignored.
std::optional<ResidueKind> kind(const TableCell& cell, QString* why);
// A whole number within [min, max]: digits with an optional sign, or a
// sheet's number without decimals.
std::optional<qint64> integer(const TableCell& cell, qint64 min, qint64 max, QString* why);
// A year of origin: four digits, not after `last`.
std::optional<int> year(const TableCell& cell, int last, QString* why);
// An amount in euro and cents (see AmountText): a sheet's number as it is
// stored, a text as it is written.
std::optional<Amount> amount(const TableCell& cell, QString* why);
// "1", "0" or blank (also "sì"/"si"/"no"/"x", and a sheet's TRUE/FALSE).
std::optional<bool> flag(const TableCell& cell, QString* why);

} // namespace CellValues
} // namespace ostrel
