/*
 * Rewrites SQL written in SQLite's form for the configured store. translate() tokenizes the text
 * and copies the tokens into parts, changing only some of them. On PostgreSQL, ? becomes a
 * numbered $n with the value list rebuilt in the same order, and quoted names are lower-cased.
 * Each ORDER BY item gets NULLS FIRST or LAST so that nulls sort as in SQLite, and LIKE becomes a
 * cast, collated ILIKE. On both stores a literal LIKE pattern becomes a bound value. The spellings
 * recorded on the way let spelling() map PostgreSQL's lower-case names back, with the schema
 * files' spellings preferred.
 */
#include "StoreDialect.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace ostrel {

namespace {

// Space also covers comments; Quoted is a double-quoted name, Literal a single-quoted string.
enum class Kind { Space, Word, Quoted, Literal, Placeholder, Open, Close, Comma, Other };

struct Token {
    Kind kind;
    QString text;
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The token texts concatenate back to the exact input, so translate() can copy any token it does
// not change verbatim.
std::vector<Token> tokenize(const QString& sql)
{
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const qsizetype start = i;
        Kind kind = Kind::Other;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            kind = Kind::Space;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The comment stops before its newline, which becomes the next Space token.
            while (i < n && sql[i] != u'\n')
                ++i;
            kind = Kind::Space;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            kind = Kind::Space;
        } else if (c == u'\'' || c == u'"') {
            // A doubled quote stays inside.
            ++i;
            // 'it''s' is one Literal token; an unclosed quote runs to the end of the text.
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = c == u'\'' ? Kind::Literal : Kind::Quoted;
        } else if (isWordStart(c)) {
            while (i < n && isWordPart(sql[i]))
                ++i;
            kind = Kind::Word;
        } else if (c == u'?') {
            ++i;
            kind = Kind::Placeholder;
        } else if (c == u'(') {
            ++i;
            kind = Kind::Open;
        } else if (c == u')') {
            ++i;
            kind = Kind::Close;
        } else if (c == u',') {
            ++i;
            kind = Kind::Comma;
        } else if (c.isDigit() || c == u'.') {
            // Digits, letters and dots run together, so "1.5e3" is one Other token.
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'.'))
                ++i;
        } else {
            // Every other character, such as "." or ";", is its own Other token, so "t.Nome" is
            // three tokens, which operandStart relies on.
            ++i;
        }
        tokens.push_back({kind, sql.mid(start, i - start)});
    }
    return tokens;
}

QString unquoted(const QString& token)
{
    const QChar q = token[0];
    // The closing quote is dropped only when present, then doubled quotes are undone: "A""B" gives
    // A"B.
    QString inner = token.mid(1, token.endsWith(q) && token.size() > 1 ? token.size() - 2 : token.size() - 1);
    return inner.replace(QString(2, q), QString(q));
}

bool isWord(const Token& t, QLatin1StringView word)
{
    return t.kind == Kind::Word && t.text.compare(word, Qt::CaseInsensitive) == 0;
}

// Names of the schema's tables and columns, as the schema spells them.
const QHash<QString, QString>& schemaSpellings()
{
    // Built once, from the two schema resources; one that cannot be opened is skipped. It reads
    // table lines and column lines indented by exactly four spaces before an upper-case type.
    // CONSTRAINT lines are left out because they share the column lines' form.
    static const QHash<QString, QString> spellings = [] {
        QHash<QString, QString> map;
        static const QRegularExpression table(QStringLiteral("^CREATE TABLE (\\w+)"));
        static const QRegularExpression column(QStringLiteral("^    (\\w+) [A-Z]"));
        for (const QString& file : {QStringLiteral(":/schema/store.sql"), QStringLiteral(":/schema/store-pg.sql")}) {
            QFile schema(file);
            if (!schema.open(QIODevice::ReadOnly))
                continue;
            for (const QString& line : QString::fromUtf8(schema.readAll()).split(u'\n')) {
                for (const auto& re : {&table, &column}) {
                    const auto m = re->match(line);
                    if (m.hasMatch() && m.captured(1) != u"CONSTRAINT")
                        map.insert(m.captured(1).toLower(), m.captured(1));
                }
            }
        }
        return map;
    }();
    return spellings;
}

} // namespace

StoreDialect::StoreDialect(StoreKind kind, QString caseFoldingCollation)
    : m_kind(kind), m_collation(std::move(caseFoldingCollation))
{
}

QString StoreDialect::quote(const QString& identifier) const
{
    // Lower-cased on PostgreSQL so that the name matches the folded names of the tables the schema
    // created; inner double quotes are doubled.
    const QString name = isPostgres() ? identifier.toLower() : identifier;
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString StoreDialect::nullSafeEqual(const QString& expression) const
{
    // SQLite's IS treats two nulls as equal; PostgreSQL needs IS NOT DISTINCT FROM for the same
    // result.
    return expression + (isPostgres() ? QStringLiteral(" IS NOT DISTINCT FROM ?") : QStringLiteral(" IS ?"));
}

QString StoreDialect::nextVersion() const
{
    return isPostgres() ? QString() : QStringLiteral("(SELECT Valore + 1 FROM tContatore)");
}

QStringList StoreDialect::emptyTable(const QString& table) const
{
    // On PostgreSQL, TRUNCATE leaves the id sequence where it was, so setval with false makes the
    // next id 1.
    if (m_kind != StoreKind::Postgres)
        return {QStringLiteral("DELETE FROM ") + table};
    return {QStringLiteral("TRUNCATE ") + table,
            QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), 1, false)").arg(table.toLower())};
}

QString StoreDialect::takeVersion() const
{
    return isPostgres() ? QStringLiteral("SELECT nextval('versione')")
                        : QStringLiteral("UPDATE tContatore SET Valore = Valore + 1 RETURNING Valore");
}

// The schema's spelling wins, then the one the statement used, then the name as given.
QString StoreDialect::spelling(const QString& name, const QHash<QString, QString>& statement)
{
    const QString lower = name.toLower();
    if (auto it = schemaSpellings().constFind(lower); it != schemaSpellings().constEnd())
        return *it;
    if (auto it = statement.constFind(lower); it != statement.constEnd())
        return *it;
    return name;
}

StoreStatement StoreDialect::translate(const QString& sql, const QVariantList& values) const
{
    StoreStatement out;
    const std::vector<Token> tokens = tokenize(sql);
    const bool pg = isPostgres();
    QStringList parts;
    parts.reserve(qsizetype(tokens.size()) + 8);
    qsizetype given = 0;
    // On PostgreSQL each value is numbered by its place in out.values: the third bound value
    // becomes $3.
    const auto placeholder = [&](const QVariant& value) {
        out.values.append(value);
        parts.append(pg ? QStringLiteral("$%1").arg(out.values.size()) : QStringLiteral("?"));
    };
    const auto nextSignificant = [&](size_t from) {
        while (from < tokens.size() && tokens[from].kind == Kind::Space)
            ++from;
        return from;
    };
    // The ORDER BY lists open, by depth of parentheses; on each, where its
    // current item began in `parts`.
    struct Order {
        int depth;
        bool descending = false;
        bool placed = false; // the item says NULLS itself
    };
    std::vector<Order> orders;
    int depth = 0;
    // Where the text written so far ends (before `limit`), blanks and
    // comments left out.
    const auto endOfText = [&](qsizetype limit = -1) {
        // Trailing blanks and comments are stepped over because text added after a -- comment
        // would be commented out: "x DESC -- c" becomes "x DESC NULLS LAST -- c".
        qsizetype at = limit < 0 ? parts.size() : limit;
        while (at > 0 && (parts[at - 1].trimmed().isEmpty() || parts[at - 1].startsWith(u"--")
                          || parts[at - 1].startsWith(u"/*")))
            --at;
        return at;
    };
    // Where the operand that ends at `end` begins: a name, a value, or a
    // parenthesis with the function before it.
    const auto operandStart = [&](qsizetype end) {
        qsizetype at = end - 1;
        if (at < 0)
            return end;
        // For "lower(t.Nome)" this finds the "(" that matches the last ")", then steps back over
        // the function name.
        if (parts[at] == u")") {
            int open = 0;
            for (; at >= 0; --at) {
                if (parts[at] == u")")
                    ++open;
                else if (parts[at] == u"(" && --open == 0)
                    break;
            }
            if (at > 0 && !parts[at - 1].isEmpty() && isWordStart(parts[at - 1][0]))
                --at;
            return std::max<qsizetype>(at, 0);
        }
        // For "t.Nome" this steps back over "t" and "." as well.
        if (at >= 2 && parts[at - 1] == u".")
            at -= 2;
        return at;
    };
    const auto endItem = [&](Order& o) {
        // ASC gets NULLS FIRST and DESC gets NULLS LAST, which reproduces SQLite, where null sorts
        // lowest; an item that names NULLS itself is left alone.
        if (pg && !o.placed)
            parts.insert(endOfText(), o.descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
        o.descending = false;
        o.placed = false;
    };
    const auto endOrdersAt = [&](int d) {
        // Closes every list at depth d or deeper, innermost first.
        while (!orders.empty() && orders.back().depth >= d) {
            endItem(orders.back());
            orders.pop_back();
        }
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case Kind::Placeholder:
            // QList::value gives an invalid QVariant past the end, so a missing value binds null.
            placeholder(values.value(given++));
            continue;
        case Kind::Quoted:
            if (pg) {
                const QString name = unquoted(t.text);
                out.spellings.insert(name.toLower(), name);
                parts.append(quote(name));
            } else {
                parts.append(t.text);
            }
            continue;
        case Kind::Open:
            ++depth;
            break;
        case Kind::Close:
            // A closing parenthesis ends the lists opened inside it, as in OVER (ORDER BY x),
            // before the depth drops.
            endOrdersAt(depth);
            --depth;
            break;
        case Kind::Comma:
            // A comma inside a function's arguments is deeper than the list, so it does not end an
            // item.
            if (!orders.empty() && orders.back().depth == depth)
                endItem(orders.back());
            break;
        case Kind::Word: {
            if (pg)
                out.spellings.insert(t.text.toLower(), t.text);
            if (!orders.empty() && orders.back().depth == depth) {
                Order& o = orders.back();
                if (isWord(t, QLatin1StringView("DESC")))
                    o.descending = true;
                else if (isWord(t, QLatin1StringView("NULLS")))
                    o.placed = true;
                else if (isWord(t, QLatin1StringView("LIMIT")) || isWord(t, QLatin1StringView("OFFSET"))
                         || isWord(t, QLatin1StringView("UNION")) || isWord(t, QLatin1StringView("FOR"))) {
                    endItem(o);
                    orders.pop_back();
                }
            }
            // ORDER and BY are copied together with the blanks between them, so BY is not seen
            // again; the new list belongs to the current depth.
            if (isWord(t, QLatin1StringView("ORDER"))) {
                const size_t by = nextSignificant(i + 1);
                if (by < tokens.size() && isWord(tokens[by], QLatin1StringView("BY"))) {
                    for (size_t k = i; k <= by; ++k)
                        parts.append(tokens[k].text);
                    i = by;
                    orders.push_back({depth});
                    continue;
                }
            }
            if (isWord(t, QLatin1StringView("LIKE"))) {
                if (pg) {
                    // The compared text cast, so that a number compares as
                    // SQLite's LIKE compares it, under the folding collation.
                    qsizetype end = endOfText();
                    if (end > 0 && parts[end - 1].compare(QLatin1StringView("NOT"), Qt::CaseInsensitive) == 0)
                        end = endOfText(end - 1);
                    const qsizetype start = operandStart(end);
                    // The end insert comes first so that start, which is not after end, still
                    // points at the same part.
                    parts.insert(end, QStringLiteral(" AS TEXT) COLLATE \"%1\"").arg(m_collation));
                    parts.insert(start, QStringLiteral("CAST("));
                    parts.append(QStringLiteral("ILIKE"));
                } else {
                    parts.append(t.text);
                }
                const size_t operand = nextSignificant(i + 1);
                if (operand >= tokens.size())
                    continue;
                for (size_t k = i + 1; k < operand; ++k)
                    parts.append(tokens[k].text);
                const Token& p = tokens[operand];
                if (p.kind == Kind::Literal)
                    placeholder(unquoted(p.text));
                else if (p.kind == Kind::Placeholder)
                    placeholder(values.value(given++));
                else {
                    // An expression as pattern: as written, with the store's
                    // own escape rule.
                    i = operand - 1;
                    continue;
                }
                i = operand;
                const size_t after = nextSignificant(i + 1);
                // PostgreSQL's LIKE takes backslash as its escape by default, while SQLite's has
                // none; ESCAPE '' turns it off unless the statement gives its own.
                if (pg && !(after < tokens.size() && isWord(tokens[after], QLatin1StringView("ESCAPE"))))
                    parts.append(QStringLiteral(" ESCAPE ''"));
                continue;
            }
            break;
        }
        default:
            break;
        }
        // A ";" closes every list, so the next statement's words cannot touch them.
        if (t.kind == Kind::Other && t.text == u";")
            endOrdersAt(0);
        parts.append(t.text);
    }
    // Lists still open at the end of the text get their NULLS clause here.
    endOrdersAt(0);
    // The values beyond the placeholders, as the store would refuse them.
    while (given < values.size())
        out.values.append(values[given++]);
    out.text = parts.join(QString());
    return out;
}

} // namespace ostrel
