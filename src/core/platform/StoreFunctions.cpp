/*
 * Gives SQLite and the program one LIKE that ignores case for every letter, plus a Unicode
 * upper(), a leading-number reader and two functions that report who is writing and with what
 * program. The matcher is a template over a cursor. Utf8Cursor feeds it the UTF-8 text SQLite
 * passes to the registered functions, and Utf16Cursor feeds it QString data for likeMatch, so a
 * filter run in SQL and one run in memory give the same answer. installStoreFunctions registers
 * the functions on one connection handle, so each connection needs its own call before its
 * statements use these names.
 */
#include "StoreFunctions.h"
#include "SessionIdentity.h"

#include <QChar>
#include <QString>
#include <sqlite3.h>

namespace ostrel {

namespace {

// Reads one code point from UTF-8 (or UTF-16 via the template below).
struct Utf8Cursor {
    const unsigned char* p;
    const unsigned char* end;

    bool atEnd() const { return p >= end; }
    // Decodes one code point without moving, and sets next to where the following one starts. A
    // sequence cut short, or broken by a byte that is not a continuation, stops there with the
    // bits gathered so far; a stray continuation byte is read as a code point of its own value.
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, é.
    char32_t peek(const unsigned char** next) const
    {
        const unsigned char* q = p;
        char32_t c = *q++;
        int extra = 0;
        if (c >= 0xF0) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        }
        while (extra-- > 0 && q < end && (*q & 0xC0) == 0x80)
            c = (c << 6) | (*q++ & 0x3F);
        *next = q;
        return c;
    }
    char32_t take()
    {
        const unsigned char* next;
        const char32_t c = peek(&next);
        p = next;
        return c;
    }
};

// Same take() as Utf8Cursor, over UTF-16: a high surrogate followed by a low one yields one code
// point and moves two units, while an unpaired surrogate is returned as it is.
struct Utf16Cursor {
    const QChar* p;
    const QChar* end;

    bool atEnd() const { return p >= end; }
    char32_t take()
    {
        char32_t c = p->unicode();
        if (p->isHighSurrogate() && p + 1 < end && (p + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*p, *(p + 1));
            ++p;
        }
        ++p;
        return c;
    }
};

// Both sides are compared folded: ASCII by arithmetic, everything else by Qt's Unicode case
// folding, so 'È' (0xC8) and 'è' (0xE8) compare equal.
inline char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// Glob matching with one backtracking point per "%": linear for the usual
// patterns, never exponential.
template <typename Cursor>
bool match(Cursor pattern, Cursor text, char32_t escape)
{
    // starPattern and starText remember only the latest '%': the pattern just after it and the
    // text position it was last tried against. A later '%' replaces them, which is enough for '%'
    // and '_' and bounds the work by pattern length times text length.
    Cursor starPattern{nullptr, nullptr};
    Cursor starText{nullptr, nullptr};
    bool haveStar = false;
    while (!text.atEnd()) {
        if (!pattern.atEnd()) {
            Cursor p = pattern;
            char32_t pc = p.take();
            bool literal = false;
            // An escape makes the next character literal. An escape at the very end of the pattern
            // has nothing to escape, so it is compared as an ordinary character.
            if (escape && pc == escape && !p.atEnd()) {
                pc = p.take();
                literal = true;
            }
            if (!literal && pc == '%') {
                pattern = p;
                starPattern = p;
                starText = text;
                haveStar = true;
                continue;
            }
            Cursor t = text;
            const char32_t tc = t.take();
            if ((!literal && pc == '_') || fold(pc) == fold(tc)) {
                pattern = p;
                text = t;
                continue;
            }
        }
        // On a mismatch, or when the pattern runs out before the text does, the last '%' swallows
        // one more character and matching restarts just after it. Example, 'a%c' against 'abbc':
        // '%' first covers nothing and 'c' fails on 'b'; then it covers 'b' and fails again; then
        // it covers 'bb' and 'c' matches.
        if (!haveStar)
            return false;
        starText.take();
        text = starText;
        pattern = starPattern;
    }
    // The text is used up, so the match holds only if every character left in the pattern is '%';
    // a leftover '_' or letter fails.
    while (!pattern.atEnd()) {
        Cursor p = pattern;
        if (p.take() != '%')
            return false;
        pattern = p;
    }
    return true;
}

// For `text LIKE pattern` SQLite calls like(pattern, text[, escape]), so argv[0] is the pattern.
// Any null argument gives null. The escape must be exactly one code point, else the statement
// fails with the error below.
void likeFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    const auto* pattern = sqlite3_value_text(argv[0]);
    const int patternLength = sqlite3_value_bytes(argv[0]);
    const auto* text = sqlite3_value_text(argv[1]);
    const int textLength = sqlite3_value_bytes(argv[1]);
    char32_t escape = 0;
    if (argc == 3) {
        const auto* e = sqlite3_value_text(argv[2]);
        Utf8Cursor ec{e, e + sqlite3_value_bytes(argv[2])};
        if (ec.atEnd()) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = ec.take();
        if (!ec.atEnd()) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    const bool matched = match(Utf8Cursor{pattern, pattern + patternLength},
                               Utf8Cursor{text, text + textLength}, escape);
    sqlite3_result_int(context, matched ? 1 : 0);
}

void upperFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // Goes through QString so accented letters are upper-cased too. SQLITE_TRANSIENT makes SQLite
    // copy the bytes before the local array is freed.
    const QByteArray upper =
        QString::fromUtf8(text, sqlite3_value_bytes(argv[0])).toUpper().toUtf8();
    sqlite3_result_text(context, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

// The whole number a text begins with, as SQLite's CAST to INTEGER reads
// it (blanks before it skipped, 0 when there is none): residue numbers sort
// by it. Written as a function so that PostgreSQL, where such a CAST is
// refused, has the same one.
void numeroInizialeFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // sqlite3_value_int64 applies SQLite's own reading of a text as an integer, so this gives what
    // the CAST in the comment above gives.
    sqlite3_result_int64(context, sqlite3_value_int64(argv[0]));
}

// Who changes a residue and with which program, for the history's triggers.
void textResult(sqlite3_context* context, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void officerFunction(sqlite3_context* context, int, sqlite3_value**)
{
    // Read on the first call and then kept for the life of the process, whereas the program's name
    // is asked for again on every call.
    static const QString name = officerName();
    textResult(context, name);
}

void programFunction(sqlite3_context* context, int, sqlite3_value**)
{
    textResult(context, programName());
}

} // namespace

bool likeMatch(QStringView pattern, QStringView text, char32_t escape)
{
    return match(Utf16Cursor{pattern.data(), pattern.data() + pattern.size()},
                 Utf16Cursor{text.data(), text.data() + text.size()}, escape);
}

void installStoreFunctions(sqlite3* db)
{
    // SQLITE_UTF8 makes SQLite pass text already in UTF-8, the form Utf8Cursor reads.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Both arities are replaced, so LIKE with and without ESCAPE both reach likeFunction.
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "numero_iniziale", 1, flags, nullptr, numeroInizialeFunction, nullptr,
                               nullptr, nullptr);
    // Not marked deterministic, because the result comes from the session and not from arguments;
    // SQLite therefore does not treat these calls as constants.
    sqlite3_create_function_v2(db, "ostrel_utente", 0, SQLITE_UTF8, nullptr, officerFunction, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "ostrel_programma", 0, SQLITE_UTF8, nullptr, programFunction, nullptr, nullptr,
                               nullptr);
}

} // namespace ostrel
