/*
 * Qt Test cases for the record of changes to residues. init gives each test its own TestStore with
 * two revenue rows: Id 1, which is kFirst, and Id 2, the residue 2013/7/1. Tests change these rows
 * through plain SQL on the store's connection, or through a DataSet set up by
 * Reassessment::defineQuery. They then read back what ResidueHistory reports (entries, latest,
 * json, text) and count the rows of tStoria. The cases cover key parsing, which column changes go
 * on record, the author, program and time, the newest-first order, conflict messages when two
 * connections post the same row, the upgrade of a format 4 store, and the server refusing an
 * officer any change to tStoria.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/StoreSchema.h"
#include "core/history/ResidueHistory.h"
#include "core/platform/DataSet.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/SessionIdentity.h"
#include "core/workspace/Reassessment.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace ostrel;

namespace {

// Key of the row with Id 1 inserted by init: revenue, year 2014, number "10", sub 0. Its text
// form, "E/2014/10/0", heads the report checked in newestFirstAndAsJson.
const ResidueHistory::Key kFirst{ResidueKind::Revenue, 2014, QStringLiteral("10"), 0};

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void parseKey_data();
    void parseKey();
    void whatIsRecorded_data();
    void whatIsRecorded();
    void registrationRecordsWhoWhatAndWith();
    void newestFirstAndAsJson();
    void conflictNamesWhoChangedItAndWhen();
    void deleteConflictNamesWhoChangedIt();
    void olderStoreGetsItsHistory();
    void officerCannotChangeTheHistory();

private:
    LocalStore& store() { return m_store->tables().cnOstrel; }
    // Opens the revenue query on the given connection and stands on the row with Id 1, so two
    // connections can each hold their own copy of the same residue.
    std::unique_ptr<DataSet> residues(LocalStore& connection);
    // Counts the rows of tStoria for all residues, not only kFirst.
    int historyRows() { return m_store->scalar("SELECT COUNT(*) FROM tStoria").toInt(); }

    std::unique_ptr<TestStore> m_store;
};

void TestHistory::init()
{
    m_store = std::make_unique<TestStore>();
    // Importo and ImportoBak both start at 50, so the "the amount" case reads 50,00 -> 40,00. Row
    // Id 2 is the other residue, whose history must stay empty.
    store().exec("INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, Importo, ImportoBak, Oggetto) VALUES "
                 "(1, 2014, '10', 0, 100, 1, 50.0, 50.0, 'Primo'), (2, 2013, '7', 1, 200, 2, 10.0, 10.0, 'Altro')");
}

void TestHistory::cleanup()
{
    m_store.reset();
}

std::unique_ptr<DataSet> TestHistory::residues(LocalStore& connection)
{
    auto q = std::make_unique<DataSet>(QStringLiteral("qEntrate"), &connection);
    Reassessment::defineQuery(*q, ResidueKind::Revenue);
    q->open();
    q->locate("Id", 1);
    return q;
}

void TestHistory::parseKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key"); // empty: refused
    // The expected column holds the key as it prints back after parsing: the kind letter upper
    // case and the blanks trimmed, as the next row shows.
    QTest::newRow("revenue") << "E/2025/123/0" << "E/2025/123/0";
    QTest::newRow("expenditure, lower case, blanks") << " u/2014/7A/2 " << "U/2014/7A/2";
    QTest::newRow("negative sub") << "E/2014/5/-1" << "E/2014/5/-1";
    QTest::newRow("unknown kind") << "X/2025/123/0" << "";
    QTest::newRow("sub missing") << "E/2025/123" << "";
    QTest::newRow("year of two digits") << "E/25/123/0" << "";
    QTest::newRow("number too long") << "E/2025/123456789/0" << "";
}

void TestHistory::parseKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QString why;
    const auto parsed = ResidueHistory::parseKey(text, &why);
    // A refused text compares as an empty string, matching the empty expected key.
    QCOMPARE(parsed ? parsed->text() : QString(), key);
    if (!parsed)
        QVERIFY2(why.contains(text) && why.contains("E/2025/123/0"), qPrintable(why));
}

void TestHistory::whatIsRecorded_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("change"); // empty: nothing on record
    // Amounts show with a decimal comma, NULL shows as "vuoto", text is quoted and the flag reads
    // no/sì. A change to ImportoBak is recorded under the name Importo.
    QTest::newRow("a part") << "ResAnno1 = 20.0" << "ResAnno1: vuoto -> 20,00";
    QTest::newRow("a part emptied") << "ResMantenuto = NULL" << "ResMantenuto: 50,00 -> vuoto";
    QTest::newRow("the amount") << "ImportoBak = 40.0" << "Importo: 50,00 -> 40,00";
    QTest::newRow("a cause") << "Causale1 = 'ERRORE'" << "Causale1: vuoto -> \"ERRORE\"";
    QTest::newRow("the motivation") << "Motivazione = 'Pagato'" << "Motivazione: vuoto -> \"Pagato\"";
    QTest::newRow("the doubtful flag") << "Dubbio = 1" << "Dubbio: no -> sì";
    QTest::newRow("the same value again") << "ResMantenuto = 50.0" << "";
    QTest::newRow("a column outside the split") << "Oggetto = 'Nuovo'" << "";
}

void TestHistory::whatIsRecorded()
{
    QFETCH(QString, set);
    QFETCH(QString, change);
    // Gives ResMantenuto a value first, so the "emptied" and "same value again" cases have
    // something before them. The row count is taken after this update, so whatever it adds is not
    // counted.
    store().exec("UPDATE tEntrate SET ResMantenuto = 50.0 WHERE Id = 1");
    const int before = historyRows();
    store().exec(QStringLiteral("UPDATE tEntrate SET %1 WHERE Id = 1").arg(set));
    // Newest first, so first() is the change made just above.
    const QList<ResidueHistory::Entry> entries = ResidueHistory::entries(store(), kFirst);
    if (change.isEmpty()) {
        QCOMPARE(historyRows(), before);
        return;
    }
    QCOMPARE(historyRows(), before + 1);
    // Each case sets a single column, so its entry carries exactly one change.
    QCOMPARE(entries.first().changes.size(), 1);
    QCOMPARE(entries.first().changes.first().text(), change);
}

void TestHistory::registrationRecordsWhoWhatAndWith()
{
    auto q = residues(store());
    q->edit();
    q->fieldByName("ResEliminato").setValue(30.0);
    q->fieldByName("ResMantenuto").setValue(20.0);
    // One post that sets two fields gives one entry holding two changes.
    q->post();
    // Registered again without a change: nothing more on record.
    q->edit();
    // A second post with nothing changed must add no entry, as the count of 1 below shows.
    q->post();
    const QList<ResidueHistory::Entry> entries = ResidueHistory::entries(store(), kFirst);
    QCOMPARE(entries.size(), 1);
    const ResidueHistory::Entry& entry = entries.first();
    // On the server the author is the database session user; on a local store it is officerName().
    QCOMPARE(entry.who, TestStore::onServer() ? m_store->scalar("SELECT session_user").toString() : officerName());
    QCOMPARE(entry.program, programName());
    const QDateTime when = QDateTime::fromString(entry.when, "yyyy-MM-dd HH:mm:ss");
    // The time is kept as local "yyyy-MM-dd HH:mm:ss" text. Ten minutes of slack allows for a slow
    // run.
    QVERIFY2(qAbs(when.secsTo(QDateTime::currentDateTime())) < 600, qPrintable(entry.when));
    QStringList changes;
    for (const ResidueHistory::Change& change : entry.changes)
        changes.append(change.text());
    QCOMPARE(changes, QStringList({"ResEliminato: vuoto -> 30,00", "ResMantenuto: vuoto -> 20,00"}));
    // The other residue has none.
    QVERIFY(ResidueHistory::entries(store(), {ResidueKind::Revenue, 2013, "7", 1}).isEmpty());
    // Kind, year, number and sub must all match: the same year, number and sub as an expenditure
    // is another residue.
    QVERIFY(ResidueHistory::entries(store(), {ResidueKind::Expenditure, 2014, "10", 0}).isEmpty());
}

void TestHistory::newestFirstAndAsJson()
{
    store().exec("UPDATE tEntrate SET ResAnno1 = 10.0 WHERE Id = 1");
    // Two updates give two entries. The newer one carries two changes: ResAnno1 and Causa.
    store().exec("UPDATE tEntrate SET ResAnno1 = 15.0, Causa = 'inesigibile' WHERE Id = 1");
    const QList<ResidueHistory::Entry> entries = ResidueHistory::entries(store(), kFirst);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].changes.size(), 2);
    QCOMPARE(entries[0].changes[0].text(), QStringLiteral("ResAnno1: 10,00 -> 15,00"));
    QCOMPARE(entries[1].changes[0].text(), QStringLiteral("ResAnno1: vuoto -> 10,00"));
    // latest() must give the same entry as the head of entries().
    QCOMPARE(ResidueHistory::latest(store(), kFirst)->id, entries[0].id);
    const QJsonArray json = ResidueHistory::json(entries);
    const QJsonObject newest = json[0].toObject();
    QCOMPARE(newest["utente"].toString(), entries[0].who);
    const QJsonArray changes = newest["modifiche"].toArray();
    QCOMPARE(changes[0].toObject()["campo"].toString(), QStringLiteral("ResAnno1"));
    // In the JSON, amounts are numbers and text stays text. An empty value before the change is
    // JSON null, as the next lines check.
    QCOMPARE(changes[0].toObject()["prima"].toDouble(), 10.0);
    QCOMPARE(changes[0].toObject()["dopo"].toDouble(), 15.0);
    QCOMPARE(changes[1].toObject()["dopo"].toString(), QStringLiteral("inesigibile"));
    QVERIFY(json[1].toObject()["modifiche"].toArray()[0].toObject()["prima"].isNull());
    const QString text = ResidueHistory::text(kFirst, entries);
    // The report starts with its heading and lists the newest entry first, so "15,00" comes before
    // the older entry's "vuoto".
    QVERIFY2(text.startsWith("Storia del residuo E/2014/10/0\n") && text.indexOf("15,00") < text.indexOf("vuoto"),
             qPrintable(text));
}

void TestHistory::conflictNamesWhoChangedItAndWhen()
{
    // Two copies of the program, each with its connection.
    LocalStore other(QStringLiteral("other"));
    // A second LocalStore on the same data source plays the other copy of the program.
    other.setDataSource(m_store->storeSource());
    auto mine = residues(store());
    auto theirs = residues(other);
    mine->edit();
    mine->fieldByName("ResAnno1").setValue(5.0);
    theirs->edit();
    theirs->fieldByName("ResAnno1").setValue(7.0);
    // theirs is posted first, so the row that mine read is no longer the one stored.
    theirs->post();
    try {
        mine->post();
        QFAIL("the other copy's registration was overwritten");
    } catch (const EDatabaseError& e) {
        const auto latest = ResidueHistory::latest(store(), kFirst);
        QVERIFY(latest);
        // The message names the author and time of the latest history entry, and the program, of
        // the change that caused the conflict.
        QVERIFY2(e.message().startsWith(QStringLiteral("Questo record è stato modificato da %1 il %2, con %3")
                                            .arg(latest->who, latest->whenText(), programName())),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains("Controllarli e registrare di nuovo"), qPrintable(e.message()));
    }
    // What was typed stays, to be registered again once seen.
    QVERIFY(mine->isEditing());
    // The refused post keeps mine in edit with the typed 5.0, while the store still holds theirs,
    // 7.0.
    QCOMPARE(mine->fieldByName("ResAnno1").asFloat(), 5.0);
    QCOMPARE(m_store->scalar("SELECT ResAnno1 FROM tEntrate WHERE Id = 1").toDouble(), 7.0);
    // Posting again once the conflict has been shown writes 5.0 over 7.0.
    mine->post();
    QCOMPARE(m_store->scalar("SELECT ResAnno1 FROM tEntrate WHERE Id = 1").toDouble(), 5.0);
    // Two entries: theirs and mine's second post. The refused post added none.
    QCOMPARE(ResidueHistory::entries(store(), kFirst).size(), 2);
}

void TestHistory::deleteConflictNamesWhoChangedIt()
{
    // A data set of the whole rows: its deletions go by the row's version.
    DataSet mine(QStringLiteral("tEntrate"), &store());
    mine.setSql({"SELECT * FROM tEntrate"});
    // Gives a plain data set of whole rows the same conflict message that names who changed the
    // row.
    ResidueHistory::nameAuthorOfConflicts(mine, ResidueKind::Revenue);
    mine.open();
    mine.locate("Id", 1);
    // Changes the row through the connection after mine has read it, so mine holds an old version.
    store().exec("UPDATE tEntrate SET Causale2 = 'ALTRA COPIA' WHERE Id = 1");
    try {
        mine.deleteRecord();
        QFAIL("a residue changed meanwhile was deleted");
    } catch (const EDatabaseError& e) {
        // On a delete the message ends by speaking of deleting it ("eliminarlo") instead of
        // registering again.
        QVERIFY2(e.message().startsWith("Questo record è stato modificato da ") && e.message().contains("eliminarlo"),
                 qPrintable(e.message()));
    }
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tEntrate WHERE Id = 1").toInt(), 1);
}

void TestHistory::olderStoreGetsItsHistory()
try {
    // A store of format 4, as the previous version left it.
    const bool server = TestStore::onServer();
    // On the server DROP TRIGGER needs the table it belongs to; SQLite does not take it.
    store().exec(QStringLiteral("DROP TRIGGER tEntrate_storia") + (server ? QStringLiteral(" ON tEntrate") : QString()));
    store().exec(QStringLiteral("DROP TRIGGER tUscite_storia") + (server ? QStringLiteral(" ON tUscite") : QString()));
    store().exec("DROP TABLE tStoria");
    store().exec("DROP TABLE tCampione");
    if (TestStore::onServer()) {
        store().exec("DROP FUNCTION storia_tentrate()");
        store().exec("DROP FUNCTION storia_tuscite()");
        store().exec("ALTER TABLE tFirmeSettori ALTER COLUMN Id DROP IDENTITY");
        store().exec("UPDATE tArchivio SET Formato = 4");
        store().forgetTableColumns();
        // Upgrading the server store must report the format it found, 4.
        QCOMPARE(StoreSchema::upgradeServer(store()), 4);
    } else {
        store().exec("PRAGMA user_version = 4");
        // A local store keeps its format in user_version. Reopening it must bring it to kFormat,
        // as the next line checks.
        m_store->restart();
    }
    QCOMPARE(StoreSchema::format(store()), StoreSchema::kFormat);
    store().exec("UPDATE tEntrate SET ResAnno3 = 1.0 WHERE Id = 1");
    store().exec("UPDATE tEntrate SET Oggetto = 'Solo la descrizione' WHERE Id = 2");
    // Once upgraded, the triggers record again: the split change on row 1 adds a row, and a
    // description-only change on row 2 adds none.
    QCOMPARE(historyRows(), 1);
    QCOMPARE(ResidueHistory::entries(store(), kFirst).size(), 1);
} catch (const Error& e) {
    QFAIL(qPrintable(e.message()));
}

void TestHistory::officerCannotChangeTheHistory()
try {
    SKIP_UNLESS_ON_SERVER("the officers' rights are the server's");
    // A random suffix keeps roles left over from other runs from clashing with this one.
    const QString role = QStringLiteral("ostrel_funzionario_%1").arg(QRandomGenerator::global()->bounded(1000000));
    store().exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'prova-storia'").arg(role));
    // Of the finance office: the officer who may change the most.
    store().exec(QStringLiteral("SELECT concedi_diritti('%1', 'finanza', NULL)").arg(role));
    QUrl uri(m_store->storeSource());
    // The same store, reached as the new role, so its writes run with that role's rights.
    uri.setUserName(role);
    uri.setPassword(QStringLiteral("prova-storia"));
    {
        LocalStore officer(QStringLiteral("officer"));
        officer.setDataSource(uri.toString());
        // The officer's change goes on record under the officer's name.
        officer.exec("UPDATE tEntrate SET ResAnno1 = 9.0 WHERE Id = 1");
        // The officer may read tStoria even though it may not change it.
        QCOMPARE(officer.exec("SELECT COUNT(*) FROM tStoria").next(), true);
        for (const char* sql : {"UPDATE tStoria SET Utente = 'qualcun altro'", "DELETE FROM tStoria",
                                "TRUNCATE tStoria",
                                "INSERT INTO tStoria (Quando, Utente, Programma, Tipo, Prima, Dopo) "
                                "VALUES ('2026-01-01 00:00:00', 'x', 'psql', 'E', '{}', '{}')"}) {
            // Each statement must throw EDatabaseError. If one goes through, the test fails and
            // shows that statement.
            try {
                officer.exec(QString::fromLatin1(sql));
                QFAIL(sql);
            } catch (const EDatabaseError&) {
            }
        }
    }
    // Reads the result, then revokes the rights and drops the role before any check, because a
    // failing QVERIFY returns at once and would leave the role behind.
    const auto latest = ResidueHistory::latest(store(), kFirst);
    store().exec(QStringLiteral("SELECT revoca_diritti('%1')").arg(role));
    store().exec(QStringLiteral("DROP ROLE %1").arg(role));
    QVERIFY(latest);
    QCOMPARE(latest->who, role);
    QCOMPARE(latest->changes.first().text(), QStringLiteral("ResAnno1: vuoto -> 9,00"));
    // Only the officer's update is on record; the refused statements left nothing.
    QCOMPARE(historyRows(), 1);
} catch (const Error& e) {
    QFAIL(qPrintable(e.message()));
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
