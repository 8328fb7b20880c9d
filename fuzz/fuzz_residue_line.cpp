// A residue line through the field reader and the conversions the import
// applies to each field: every field is either stored as the file wrote it or
// refused with a message naming the field and the text.

#include "FuzzSupport.h"
#include "ResidueFields.h"
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/ItalianNumbers.h"

#include <QRegularExpression>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <optional>

using namespace ostrel;
using namespace ostrel::fuzz;

namespace {

// Store shared by every input, built once in LLVMFuzzerInitialize; each line appends a record to
// its tables and cancels it, so no rows carry over between inputs.
TestStore* g_store = nullptr;

bool isInteger(const QString& t)
{
    // Anchored at both ends, so the whole text must be an optional sign and digits: "+7" matches,
    // " 7" and "7\n" do not.
    static const QRegularExpression re(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    return re.match(t).hasMatch();
}

bool isReal(const QString& t)
{
    // Comma is the decimal separator, with digits on at least one side and an optional exponent:
    // "3,", ",5" and "1,2e-3" match; "," alone and "1.5" do not.
    static const QRegularExpression re(
        QStringLiteral("\\A[+-]?([0-9]+(,[0-9]*)?|,[0-9]+)([eE][+-]?[0-9]+)?\\z"));
    return re.match(t).hasMatch();
}

// The value as the C library reads it with a decimal point; nullopt when out
// of the double's range.
std::optional<double> cValue(const QString& t)
{
    // Created once; strtod_l with the "C" locale reads '.' as the decimal point whatever the
    // process locale is, which is why commas are swapped for points below.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    QByteArray bytes = t.toLatin1();
    bytes.replace(',', '.');
    errno = 0;
    char* end = nullptr;
    const double v = strtod_l(bytes.constData(), &end, c);
    // A text beyond the double's range reports ERANGE or a non-finite value, and the reference
    // gives nullopt.
    if (errno == ERANGE || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> cInteger(const QString& t)
{
    QByteArray bytes = t.toLatin1();
    // std::from_chars takes a leading '-' but not '+', so the plus is dropped: "+42" becomes "42".
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    qint64 v = 0;
    // The whole text must be consumed, and a value beyond qint64 fails with result_out_of_range,
    // so "99999999999999999999" gives nullopt.
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v);
    if (error != std::errc() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return v;
}

// Converts the text as the import does, then holds the result to the reference parsers for the
// field's type; any refusal must quote both the field name and the text.
void checkConversion(Field& field, const QString& text)
{
    const QString where = field.name() + QStringLiteral(" <- ") + show(text);
    bool refused = false;
    QString message;
    try {
        // As the import converts a field: a typed amount is read more freely.
        field.setValue(field.fromText(text));
    } catch (const EConvertError& e) {
        refused = true;
        message = e.message();
    }
    if (refused) {
        FUZZ_CHECK(message.contains(u'\'' + field.name() + u'\''), where + u' ' + message);
        FUZZ_CHECK(message.contains(text), where + u' ' + message);
    }
    switch (field.type()) {
    case FieldType::Text:
        FUZZ_CHECK(!refused && field.value().toString() == text, where);
        return;
    case FieldType::Int2:
    case FieldType::Int4: {
        // An empty text must leave a numeric field null, not zero.
        if (text.isEmpty()) {
            FUZZ_CHECK(!refused && field.isNull(), where);
            return;
        }
        const auto v = isInteger(text) ? cInteger(text) : std::nullopt;
        // "40000" parses but lies outside the Int2 range of -32768 to 32767, so it must be
        // refused.
        const qint64 low = field.type() == FieldType::Int2 ? -32768 : INT32_MIN;
        const qint64 high = field.type() == FieldType::Int2 ? 32767 : INT32_MAX;
        if (v && *v >= low && *v <= high)
            FUZZ_CHECK(!refused && field.value() == QVariant(qint32(*v)), where);
        else
            FUZZ_CHECK(refused, where + QStringLiteral(" accepted as ") + field.asString());
        return;
    }
    case FieldType::Real: {
        if (text.isEmpty()) {
            FUZZ_CHECK(!refused && field.isNull(), where);
            return;
        }
        const auto v = isReal(text) ? cValue(text) : std::nullopt;
        if (!refused) {
            // Accepted: exactly the value written, never a neighbour.
            FUZZ_CHECK(v.has_value(), where + QStringLiteral(" accepted as ") + field.asString());
            const double got = field.asFloat();
            // Bitwise comparison rejects even the neighbouring double; the zero clause lets -0 and
            // +0 match, whose bytes differ.
            FUZZ_CHECK(std::memcmp(&got, &*v, sizeof got) == 0 || (got == 0 && *v == 0),
                       where + QStringLiteral(" read as ") + QString::number(got, 'g', 17)
                           + QStringLiteral(" instead of ") + QString::number(*v, 'g', 17));
            // Its text form reads back and is stable.
            const QString shown = field.asString();
            const auto again = ItalianNumbers::parseReal(shown);
            FUZZ_CHECK(again.has_value(), where + QStringLiteral(" shown as ") + shown);
            // Shown text must parse back and print identically, so showing a value a second time
            // cannot change it.
            FUZZ_CHECK(ItalianNumbers::realToText(*again) == shown, where + u' ' + shown);
        } else {
            // Refused: not such a number, or outside what a double holds.
            FUZZ_CHECK(!isReal(text) || !cValue(text) || *cValue(text) == 0
                           || std::fpclassify(*cValue(text)) == FP_SUBNORMAL,
                       where + u' ' + message);
        }
        return;
    }
    // Bool fields are not checked.
    case FieldType::Bool:
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startQt();
    g_store = new TestStore;
    g_store->tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines =
        Ansi::splitLines(Ansi::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));
    TdTabelle& tables = g_store->tables();
    // Only the first four lines are checked, which bounds the work per input.
    for (const QString& line : lines.mid(0, 4)) {
        const QStringList fields = referenceFields(line);
        // n runs below the first field and past the last. max(n,1)-1 makes -1, 0 and 1 all expect
        // the first field, and n beyond the end expects an empty string: with three fields, n=4
        // and n=5 give "".
        for (int n = -1; n <= fields.size() + 2; ++n) {
            const QString got = TdTabelle::LeggeCampo(line, n);
            const QString expected = fields.value(std::max(n, 1) - 1);
            FUZZ_CHECK(got == expected, QStringLiteral("field %1 of %2: %3 instead of %4")
                                            .arg(n)
                                            .arg(show(line), show(got), show(expected)));
        }
        for (DataSet* table : {&tables.tEntrate, &tables.tUscite}) {
            // append opens a fresh record so its fields can be set; cancel discards it, leaving
            // the table unchanged.
            table->append();
            for (const ImportedField& f : importedFields())
                checkConversion(table->fieldByName(QString::fromLatin1(f.column)),
                                TdTabelle::LeggeCampo(line, f.number));
            table->cancel();
        }
    }
    return 0;
}
