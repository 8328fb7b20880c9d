/*
 * Checks how StoreDialect rewrites a statement for SQLite or PostgreSQL; each case gives the SQL
 * and its values and expects the text and values that reach the server. For SQLite, only literal
 * LIKE patterns move into bound values. For PostgreSQL, placeholders are numbered, quoted names
 * lowercased, LIKE made case-insensitive through the collation given to the constructor, and ORDER
 * BY terms given a null order.
 */
#include "core/platform/StoreDialect.h"

#include <QTest>

using namespace ostrel;

class TestStoreDialect : public QObject {
    Q_OBJECT
private slots:
    void translate_data();
    void translate();
    void resultColumnsInTheSchemasSpelling();
};

void TestStoreDialect::translate_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("bound");

    // The doubled apostrophe becomes a single one once the pattern is a bound value, and its
    // placeholder takes its place among the others in order.
    QTest::newRow("sqlite: a LIKE's pattern is bound, apostrophes undoubled")
        << false << "SELECT * FROM t WHERE Responsabile like '%D''ANGELO%' AND Tipo = 'E'" << QVariantList{}
        << "SELECT * FROM t WHERE Responsabile like ? AND Tipo = 'E'" << QVariantList{"%D'ANGELO%"};
    QTest::newRow("sqlite: placeholders and patterns in order")
        << false << "SELECT 1 FROM t WHERE a = ? AND b LIKE 'x%' AND c = ?" << QVariantList{1, 2}
        << "SELECT 1 FROM t WHERE a = ? AND b LIKE ? AND c = ?" << QVariantList{1, "x%", 2};
    // Text inside a quoted name or after -- is not rewritten, so a like there stays.
    QTest::newRow("sqlite: a pattern inside a comment or a name stays")
        << false << "SELECT \"like 'a'\" FROM t -- like 'b'" << QVariantList{}
        << "SELECT \"like 'a'\" FROM t -- like 'b'" << QVariantList{};
    QTest::newRow("sqlite: an order as written")
        << false << "SELECT * FROM t ORDER BY Anno DESC, Numero" << QVariantList{}
        << "SELECT * FROM t ORDER BY Anno DESC, Numero" << QVariantList{};

    QTest::newRow("postgres: numbered placeholders, quoted names folded")
        << true << "UPDATE \"tEntrate\" SET \"Causale1\" = ? WHERE \"Id\" = ?" << QVariantList{"x", 3}
        << "UPDATE \"tentrate\" SET \"causale1\" = $1 WHERE \"id\" = $2" << QVariantList{"x", 3};
    // The left side is cast to text under the given collation, so numbers and function results
    // match too, and ESCAPE '' turns off any escape character.
    QTest::newRow("postgres: LIKE folds case and accents, no escape character")
        << true << "SELECT 1 FROM t WHERE Descrizione like '%città%'" << QVariantList{}
        << "SELECT 1 FROM t WHERE CAST(Descrizione AS TEXT) COLLATE \"ci\" ILIKE $1 ESCAPE ''"
        << QVariantList{"%città%"};
    QTest::newRow("postgres: NOT LIKE, a number and a function compared as text")
        << true << "SELECT 1 FROM t WHERE Cap NOT LIKE '1%' AND UPPER(Responsabile) like ?" << QVariantList{"%R%"}
        << "SELECT 1 FROM t WHERE CAST(Cap AS TEXT) COLLATE \"ci\" NOT ILIKE $1 ESCAPE '' AND "
           "CAST(UPPER(Responsabile) AS TEXT) COLLATE \"ci\" ILIKE $2 ESCAPE ''"
        << QVariantList{"1%", "%R%"};
    // Only the term right before LIKE is wrapped, not the whole concatenation.
    QTest::newRow("postgres: a concatenation's last term")
        << true << "SELECT 1 FROM t WHERE Anno || '' like '201%'" << QVariantList{}
        << "SELECT 1 FROM t WHERE Anno || CAST('' AS TEXT) COLLATE \"ci\" ILIKE $1 ESCAPE ''"
        << QVariantList{"201%"};
    // Ascending terms get NULLS FIRST and descending ones NULLS LAST, as SQLite orders by default;
    // a stated null order is kept, and a term ends at a closing parenthesis, LIMIT or a comment.
    QTest::newRow("postgres: nulls first, last when descending")
        << true << "SELECT * FROM t\nORDER BY\n  Anno DESC, NUMERO_INIZIALE(Numero), Sub\n" << QVariantList{}
        << "SELECT * FROM t\nORDER BY\n  Anno DESC NULLS LAST, NUMERO_INIZIALE(Numero) NULLS FIRST, Sub NULLS FIRST\n"
        << QVariantList{};
    QTest::newRow("postgres: an order in a union's part and before a comment")
        << true << "SELECT a FROM (SELECT a FROM t ORDER BY a) x ORDER BY a NULLS LAST -- fine" << QVariantList{}
        << "SELECT a FROM (SELECT a FROM t ORDER BY a NULLS FIRST) x ORDER BY a NULLS LAST -- fine"
        << QVariantList{};
    QTest::newRow("postgres: an order before LIMIT")
        << true << "SELECT a FROM t ORDER BY a LIMIT 1" << QVariantList{}
        << "SELECT a FROM t ORDER BY a NULLS FIRST LIMIT 1" << QVariantList{};
}

void TestStoreDialect::translate()
{
    QFETCH(bool, postgres);
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(QString, text);
    QFETCH(QVariantList, bound);
    const StoreDialect dialect(postgres ? StoreKind::Postgres : StoreKind::Sqlite, QStringLiteral("ci"));
    const StoreStatement statement = dialect.translate(sql, values);
    QCOMPARE(statement.text, text);
    QCOMPARE(statement.values, bound);
}

void TestStoreDialect::resultColumnsInTheSchemasSpelling()
{
    const StoreDialect dialect(StoreKind::Postgres, QStringLiteral("ci"));
    const StoreStatement statement =
        dialect.translate(QStringLiteral("SELECT Ueb, 'x' AS CausaleMancante, COUNT(*) FROM tUscite"));
    // The schema's spelling wins over the statement's, an alias keeps its own.
    QCOMPARE(StoreDialect::spelling(QStringLiteral("ueb"), statement.spellings), QStringLiteral("UEB"));
    QCOMPARE(StoreDialect::spelling(QStringLiteral("causalemancante"), statement.spellings),
             QStringLiteral("CausaleMancante"));
    QCOMPARE(StoreDialect::spelling(QStringLiteral("count"), statement.spellings), QStringLiteral("COUNT"));
    QCOMPARE(StoreDialect::spelling(QStringLiteral("avlibero"), {}), QStringLiteral("AvLibero"));
}

QTEST_GUILESS_MAIN(TestStoreDialect)
#include "tst_storedialect.moc"
