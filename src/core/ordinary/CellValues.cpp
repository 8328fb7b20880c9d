/*
 * Converts the text of a table cell into a residue kind, a bounded integer, a year of origin, an
 * amount or a yes/no flag, each with its refusal reason in Italian. `kind`, `integer` and `year`
 * trim the text and return nullopt with `why` left empty for a blank cell, or nullopt with a
 * reason for a refused value, so a caller tells a missing value from a wrong one by whether `why`
 * is empty. `year` builds on `integer`. `amount` hands the text to AmountText, and `flag` reads a
 * blank as false.
 */
#include "CellValues.h"

#include "core/platform/AmountText.h"
#include "core/platform/ItalianNumbers.h"

#include <cmath>

namespace ostrel::CellValues {

namespace {

// Sets the reason only when a destination is given, then yields an empty result of the requested
// type, so each refusal is a single return.
template <typename T>
std::optional<T> refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<ResidueKind> kind(const TableCell& cell, QString* why)
{
    // Cleared first so that a blank cell, which returns without a reason, leaves `why` empty.
    why->clear();
    const QString text = cell.text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The text is upper-cased before the lookup, so the case the user wrote does not matter.
    if (const auto k = ResidueKind::fromCode(text.toUpper()))
        return k;
    return refuse<ResidueKind>(why, QStringLiteral("'%1' non è un tipo di residuo: si scrive E (entrata) o U "
                                                   "(uscita)")
                                        .arg(text));
}

std::optional<qint64> integer(const TableCell& cell, qint64 min, qint64 max, QString* why)
{
    why->clear();
    const QString text = cell.text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    std::optional<qint64> value;
    // A sheet's numeric cell arrives as its stored decimal text. It is accepted only when it is
    // finite, has no fractional part and is below 1e15 in magnitude, which keeps the conversion to
    // qint64 exact. For example, '2024.0' gives 2024 and '2024.5' is refused.
    if (cell.number) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            value = qint64(d);
    } else {
        value = ItalianNumbers::parseInteger(text);
    }
    if (!value)
        return refuse<qint64>(why, QStringLiteral("'%1' non è un numero intero").arg(text));
    // Both bounds are inclusive.
    if (*value < min || *value > max)
        return refuse<qint64>(why, QStringLiteral("%1 è fuori dall'intervallo da %2 a %3").arg(text).arg(min).arg(max));
    return value;
}

std::optional<int> year(const TableCell& cell, int last, QString* why)
{
    // The four-digit range is checked by `integer`. Any refusal from it is reworded as a message
    // about years, for example '1850', while a blank cell passes through as nullopt with `why`
    // still empty.
    const std::optional<qint64> value = integer(cell, 1900, 9999, why);
    if (!value) {
        if (!why->isEmpty())
            *why = QStringLiteral("'%1' non è un anno valido").arg(cell.text.trimmed());
        return std::nullopt;
    }
    // A year after `last` cannot have left a residue at 31 December of `last`: with `last` 2024,
    // 2025 is refused.
    if (*value > last)
        return refuse<int>(why, QStringLiteral("l'anno di origine %1 è successivo all'esercizio %2: non è un "
                                               "residuo al 31/12/%2")
                                    .arg(*value)
                                    .arg(last));
    return int(*value);
}

std::optional<Amount> amount(const TableCell& cell, QString* why)
{
    // The cell's number flag picks the reader: a sheet's numeric cell is read as stored, and text
    // as written.
    return cell.number ? AmountText::parseStoredNumber(cell.text, why) : AmountText::parse(cell.text, why);
}

std::optional<bool> flag(const TableCell& cell, QString* why)
{
    why->clear();
    const QString text = cell.text.trimmed().toLower();
    // The text is compared lower-cased, so 'SÌ', 'X' or a sheet's TRUE count as well. Unlike the
    // other converters, a blank here is a valid no rather than a missing value.
    if (text.isEmpty() || text == u"0" || text == u"no" || text == u"false")
        return false;
    if (text == u"1" || text == u"sì" || text == u"si" || text == u"x" || text == u"true")
        return true;
    // The message quotes the trimmed original text, not the lower-cased form.
    return refuse<bool>(why, QStringLiteral("'%1' non è un valore ammesso: si scrive 1 (sì) oppure 0 o niente "
                                            "(no)")
                                 .arg(cell.text.trimmed()));
}

} // namespace ostrel::CellValues
