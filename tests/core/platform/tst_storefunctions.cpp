/*
 * Checks the store's LIKE matching and its UPPER function, both through the plain
 * ostrel::likeMatch function and through SQL run on a TestStore. It also checks that bulk inserts
 * through StoreInsert give back every value they were given. Each data function feeds rows of
 * input and expected outcome to its checking slot. The slots that touch SQL build a fresh
 * TestStore for each row, so no row sees another row's inserts. The cases pin down several rules:
 * case folding of accented letters, an accent still counting as a letter of its own, wildcard and
 * escape handling, nulls, and text given as UTF-16, as UTF-8 with a length, as terminated UTF-8,
 * or as null.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/StoreFunctions.h"

#include <QTest>

using namespace ostrel;

class TestStoreFunctions : public QObject {
    Q_OBJECT
private slots:
    void likeMatch_data();
    void likeMatch();
    void likeInTheStore_data();
    void likeInTheStore();
    void upperInTheStore();
    void bulkRowsKeepEveryValue_data();
    void bulkRowsKeepEveryValue();
};

// The rows expect case to be folded, accented capitals included, while an accented letter never
// equals its plain one. An underscore takes exactly one character, accented ones too, and an empty
// pattern matches nothing but empty text.
void TestStoreFunctions::likeMatch_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("begins with") << "12%" << "123" << true;
    QTest::newRow("does not begin with") << "12%" << "312" << false;
    QTest::newRow("contains, other case") << "%affitto%" << "CANONI D'AFFITTO" << true;
    QTest::newRow("accented, other case") << "%città%" << "VIABILITÀ E CITTÀ" << true;
    QTest::newRow("accent is not ignored") << "%citta%" << "città" << false;
    QTest::newRow("underscore is one character") << "a_c" << "abc" << true;
    QTest::newRow("underscore needs a character") << "a_c" << "ac" << false;
    QTest::newRow("underscore matches an accented one") << "n_" << "NÒ" << true;
    QTest::newRow("two wildcards") << "%%" << "" << true;
    QTest::newRow("empty pattern only matches empty") << "" << "x" << false;
    // The last "ab" must end the text. So after the first "ab", the second % has to try several
    // lengths ("y", then "yab") before the final "ab" lines up with the end.
    QTest::newRow("backtracking") << "%ab%ab" << "xabyabab" << true;
    QTest::newRow("apostrophe literal") << "D'ANG%" << "d'angelo maria" << true;
}

void TestStoreFunctions::likeMatch()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    // The free function is called directly, with no store, so these rows hold apart from any SQL
    // wiring.
    QCOMPARE(ostrel::likeMatch(pattern, text), matches);
}

// Each condition is counted against the three rows likeInTheStore inserts. Id 1 is "Piazza della
// Città" with Cap 1020 and a Responsabile; Id 2 is "Sconto 50% ai residenti" with Cap 105; Id 3
// holds every accented lower vowel.
void TestStoreFunctions::likeInTheStore_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("rows");
    QTest::newRow("accented, lower pattern") << "Descrizione like '%città%'" << 1;
    QTest::newRow("accented, upper pattern") << "Descrizione like '%CITTÀ%'" << 1;
    // Cap is an integer column. '10%' matches 1020 and 105 but not 2000, so the number is compared
    // as its text.
    QTest::newRow("integer column as text") << "Cap like '10%'" << 2;
    // Only row 1 has a Responsabile. The other two are null, and null does not match even '%'.
    QTest::newRow("null never matches") << "Responsabile like '%'" << 1;
    // With '!' as the escape, '!%' is a literal percent sign, so only the row containing "50%"
    // matches.
    QTest::newRow("escape") << "Descrizione like '%50!%%' ESCAPE '!'" << 1;
    QTest::newRow("every accented vowel, upper pattern") << "Descrizione like '%PERÒ È COSÌ PIÙ GIÙ%'" << 1;
    QTest::newRow("every accented vowel, lower pattern") << "Descrizione like 'però è così più giù'" << 1;
    QTest::newRow("an accent is a letter of its own") << "Descrizione like '%citta%'" << 0;
    // Each underscore stands for one accented letter of row 3, while the rest of the pattern
    // differs from the text in case.
    QTest::newRow("single character") << "Descrizione like 'Per_ _ cos_ pi_ gi_'" << 1;
}

void TestStoreFunctions::likeInTheStore()
{
    QFETCH(QString, condition);
    QFETCH(int, rows);
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    cn.exec("INSERT INTO tEntrate (Id, Cap, Descrizione, Responsabile) VALUES (1, 1020, "
            "'Piazza della Città', 'ROSSI')");
    cn.exec("INSERT INTO tEntrate (Id, Cap, Descrizione) VALUES (2, 105, 'Sconto 50% ai residenti')");
    cn.exec("INSERT INTO tEntrate (Id, Cap, Descrizione) VALUES (3, 2000, 'Però è così più giù')");
    // The condition is pasted into the SQL as it stands, which is why the data rows carry their
    // own quotes.
    StoreRows query = cn.exec("SELECT COUNT(*) FROM tEntrate WHERE " + condition);
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), rows);
}

void TestStoreFunctions::upperInTheStore()
{
    TestStore store;
    // UPPER must raise accented letters as well, and must give NULL back as NULL rather than as an
    // empty string.
    StoreRows query = store.tables().cnOstrel.exec("SELECT UPPER('perrò città'), UPPER(NULL)");
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("PERRÒ CITTÀ"));
    QVERIFY(query.value(1).isNull());
}

void TestStoreFunctions::bulkRowsKeepEveryValue_data()
{
    // How the text is given: "utf16", "utf8" with its length, "terminated"
    // (length -1), "null".
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::newRow("accented") << "utf16" << "Città di Forlì";
    QTest::newRow("accented, UTF-8") << "utf8" << "Però è così";
    QTest::newRow("terminated UTF-8") << "terminated" << "più giù";
    // An empty text must come back empty, not null, both when given with length 0 and when given
    // as terminated input.
    QTest::newRow("empty, not null") << "utf8" << "";
    QTest::newRow("empty terminated") << "terminated" << "";
    QTest::newRow("null") << "null" << "";
    // What a bulk format could take for its own separators or marks.
    QTest::newRow("tab, line feed, return") << "utf16" << "a\tb\nc\rd";
    QTest::newRow("backslashes and \\N") << "utf8" << "C:\\dati\\N \\N";
    QTest::newRow("quotes and comma") << "utf16" << "D'Angelo, \"Maria\"";
}

void TestStoreFunctions::bulkRowsKeepEveryValue()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    // Held for the whole block, so the pointer handed to setUtf8 points into live data for every
    // insert.
    const QByteArray utf8 = text.toUtf8();
    {
        // The inserts and finish run inside a transaction committed before the block ends, so the
        // SELECT below sees both rows.
        StoreTransaction transaction(cn);
        // The column list fixes the indexes the setters use: 0 is Id, 1 is Descrizione, 2 is
        // Importo, 3 is Cap.
        StoreInsert insert(cn, "tEntrate", {"Id", "Descrizione", "Importo", "Cap"}, "prova");
        // There are two rows, so every kind of value is written both as the first row and as a
        // later one. Cap is null in row 1 and 1020 in row 2.
        for (int id = 1; id <= 2; ++id) {
            insert.setInteger(0, id);
            if (how == u"utf16")
                insert.setText(1, text);
            else if (how == u"utf8")
                insert.setUtf8(1, utf8.constData(), int(utf8.size()));
            else if (how == u"terminated")
                insert.setUtf8(1, utf8.constData(), -1);
            else
                insert.setNull(1);
            insert.setReal(2, 1234.56 * id);
            if (id == 1)
                insert.setNull(3);
            else
                insert.setInteger(3, 1020);
            insert.insert();
        }
        // finish comes after the last insert and before the commit.
        insert.finish();
        transaction.commit();
    }
    StoreRows rows = cn.exec("SELECT Id, Descrizione, Importo, Cap FROM tEntrate ORDER BY Id");
    for (int id = 1; id <= 2; ++id) {
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toInt(), id);
        QCOMPARE(rows.isNull(1), how == u"null");
        if (how != u"null")
            QCOMPARE(rows.value(1).toString(), text);
        // Compared exactly: 1234.56 and 2469.12 must come back as the same doubles that went in.
        QCOMPARE(rows.value(2).toDouble(), 1234.56 * id);
        QCOMPARE(rows.isNull(3), id == 1);
    }
    // Exactly two rows, none more.
    QVERIFY(!rows.next());
}

QTEST_GUILESS_MAIN(TestStoreFunctions)
#include "tst_storefunctions.moc"
