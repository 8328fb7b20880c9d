/*
 * Tests that StoreCopies makes, lists, describes and restores copies of the store, and that
 * StoreHold runs work only when no other program holds the store. init gives every test and data
 * row a fresh TestStore with one tEntrate row numbered 'NOW', and cleanup drops it. numbers()
 * reads the Numero values back to show which state a restore left. Copies come from copyNow at
 * fixed times, so their names are predictable, and a refused restore must leave the live store as
 * it was.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/app/StoreHold.h"
#include "core/app/StoreSchema.h"
#include "core/platform/Errors.h"
#include "core/platform/FileLock.h"
#include "core/platform/LocalStore.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace ostrel;

class TestStoreCopies : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_store.reset(); }
    void unusableCopyIsRefused_data();
    void unusableCopyIsRefused();
    void copyOfBeforeAnExportAsksAndKeepsTheRecord_data();
    void copyOfBeforeAnExportAsksAndKeepsTheRecord();
    void copiesAreDescribed();
    void oldestOfTheCopiesIsRestored();
    void programAloneReplacesItsStore();

private:
    // A copy of the store as it is now, as if made at `when`.
    QString copyNow(const QDateTime& when = QDateTime(QDate(2015, 1, 1), QTime(8, 0)))
    {
        // With the default time, the local copy is named dbOstrel-20150101-080000.db, the name the
        // 'text' row overwrites.
        return StoreCopies::copy(m_store->tables().cnOstrel, when);
    }
    void execIn(const QString& copy, const QString& sql)
    {
        // A second connection on the copy, so the damage lands in the copy and not in the live
        // store.
        LocalStore other("other");
        other.setDataSource(m_store->tables().cnOstrel.copySource(copy));
        other.exec(sql);
    }
    // group_concat joins the Numero values with commas; with the single row, the result is that
    // row's value.
    QString numbers() const { return m_store->scalar("SELECT group_concat(Numero) FROM tEntrate").toString(); }

    std::unique_ptr<TestStore> m_store;
};

void TestStoreCopies::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Numero, ResEliminato) VALUES (1, 'NOW', 1)");
}

void TestStoreCopies::unusableCopyIsRefused_data()
{
    QTest::addColumn<QString>("damage"); // done to the copy
    QTest::addColumn<QString>("message");
    QTest::newRow("damaged pages") << "pages" << "è danneggiata";
    QTest::newRow("made by a newer version") << "PRAGMA user_version = 9"
                                             << "da una versione più recente di Ostrel (formato 9";
    QTest::newRow("without tUscite") << "DROP TABLE tUscite" << "manca la tabella tUscite";
    QTest::newRow("not a store") << "text" << "non è un archivio di Ostrel";
}

void TestStoreCopies::unusableCopyIsRefused()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    if (TestStore::onServer() && (damage == "pages" || damage == "text"))
        QSKIP("on the PostgreSQL store: a copy is a schema of the server, not a file");
    if (TestStore::onServer() && damage.startsWith("PRAGMA user_version"))
        damage = "UPDATE tArchivio SET Formato = 9";
    const QString copy = copyNow();
    if (damage == "pages") {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Keeps the first 4096 bytes and overwrites the next 12288 with 0x5a, so the damage lies
        // past the file's start.
        QVERIFY(file.seek(4096));
        file.write(QByteArray(3 * 4096, '\x5a'));
    } else if (damage == "text") {
        QFile::remove(copy);
        m_store->writeFile("dbOstrel-20150101-080000.db", "hello");
    } else {
        execIn(copy, damage);
    }
    try {
        StoreCopies::restore(m_store->tables().cnOstrel, copy, m_store->feedback());
        // Reached only if restore accepted the copy.
        QFAIL("restored");
    } catch (const Error& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        // The message must not show the raw exception class name.
        QVERIFY2(!e.message().contains("EDatabaseError"), qPrintable(e.message()));
    }
    // The refused restore left the live row as it was, and describe reports a problem for the same
    // copy.
    QCOMPARE(numbers(), QStringLiteral("NOW"));
    QCOMPARE(StoreCopies::describe(m_store->tables().cnOstrel, copy).problem.isEmpty(), false);
}

void TestStoreCopies::copyOfBeforeAnExportAsksAndKeepsTheRecord_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("No") << false;
    QTest::newRow("Si") << true;
}

void TestStoreCopies::copyOfBeforeAnExportAsksAndKeepsTheRecord()
{
    QFETCH(bool, answer);
    m_store->tables().cnOstrel.exec("UPDATE tEntrate SET Numero = 'BEFORE'");
    // The copy holds 'BEFORE'. The store then holds 'AFTER' and an export dated after the copy was
    // made, which makes restore ask first.
    const QString copy = copyNow();
    m_store->tables().cnOstrel.exec("UPDATE tEntrate SET Numero = 'AFTER'");
    m_store->tables().cnOstrel.exec(
        "INSERT INTO tEsportazioni (Tipo, Data, Server, Accertamenti, Impegni, IdCreati) VALUES "
        "('DB', '2015-06-15 10:30:00', 'kestra:1521', 10, 4, 'accertamenti 1, 2')");
    // The scripted box answers the warning. False stands for No, which makes restore throw EAbort;
    // true lets it go ahead.
    m_store->boxes().queueAnswer(answer);
    try {
        StoreCopies::restore(m_store->tables().cnOstrel, copy, m_store->feedback());
        QVERIFY(answer);
    } catch (const EAbort&) {
        QVERIFY(!answer);
    }
    const auto& shown = m_store->boxes().shown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].kind, ScriptedMessageBoxes::Kind::ConfirmWarningDefaultNo);
    // The stored time 2015-06-15 10:30:00 appears as 15/06/2015 alle 10:30, followed by the
    // export's counts of created records.
    QVERIFY2(shown[0].text.contains("è di prima di 1 esportazioni registrate nell'archivio:\n- l'esportazione nella "
                                    "banca dati di Kestra del 15/06/2015 alle 10:30 (10 accertamenti e 4 impegni "
                                    "creati)"),
             qPrintable(shown[0].text));
    QCOMPARE(numbers(), answer ? QStringLiteral("BEFORE") : QStringLiteral("AFTER"));
    // Restored or not, the export stays on record: the next one asks.
    QCOMPARE(m_store->scalar("SELECT COUNT(*) || ' ' || MIN(Data) || ' ' || MIN(IdCreati) FROM tEsportazioni")
                 .toString(),
             QStringLiteral("1 2015-06-15 10:30:00 accertamenti 1, 2"));
}

void TestStoreCopies::copiesAreDescribed()
{
    const QString copy = copyNow(QDateTime(QDate(2015, 3, 4), QTime(10, 11, 12)));
    QCOMPARE(StoreCopies::list(m_store->tables().cnOstrel), QStringList{copy});
    // describe reads the time and counts from the copy: one residue and one registered, both from
    // the single row init added.
    const StoreCopies::Copy c = StoreCopies::describe(m_store->tables().cnOstrel, copy);
    QCOMPARE(c.made, QDateTime(QDate(2015, 3, 4), QTime(10, 11, 12)));
    QCOMPARE(c.residues, 1);
    QCOMPARE(c.registered, 1);
    QVERIFY2(c.problem.isEmpty(), qPrintable(c.problem));
}

void TestStoreCopies::oldestOfTheCopiesIsRestored()
{
    LocalStore& cn = m_store->tables().cnOstrel;
    cn.exec("UPDATE tEntrate SET Numero = 'OLDEST'");
    const QDateTime first(QDate(2015, 1, 1), QTime(8, 0));
    const QString oldest = copyNow(first);
    cn.exec("UPDATE tEntrate SET Numero = 'LATER'");
    // Together with the oldest, these fill the list to kKept copies, one second apart.
    for (int i = 1; i < StoreCopies::kKept; ++i)
        copyNow(first.addSecs(i));
    QCOMPARE(StoreCopies::list(cn).size(), StoreCopies::kKept);
    // The store holds work: it is copied first, and that copy must not push
    // out the one being restored.
    StoreCopies::restore(cn, oldest, m_store->feedback());
    QCOMPARE(numbers(), QStringLiteral("OLDEST"));
    const QStringList copies = StoreCopies::list(cn);
    QCOMPARE(copies.size(), StoreCopies::kKept);
    // The list is still full and still holds the copy just restored.
    QVERIFY(copies.contains(oldest));
}

void TestStoreCopies::programAloneReplacesItsStore()
{
    SKIP_ON_SERVER("the program's hold on a local file is a file lock");
    StoreHold program(m_store->tables().cnOstrel);
    bool ran = false;
    {
        // Another copy of the program, perhaps on another computer.
        const FileLock other(StoreCopies::holdFile(m_store->storePath()), FileLock::Mode::Shared);
        try {
            // While another program holds the lock shared, alone throws EDatabaseError and never
            // runs its function. The other lock ends with the block.
            program.alone([&] { ran = true; });
            QFAIL("ran beside another program");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().startsWith("L'archivio è aperto anche in un'altra copia del programma Ostrel"),
                     qPrintable(e.message()));
        }
        QVERIFY(!ran);
    }
    program.alone([&] {
        ran = true;
        // Meanwhile nobody else takes it, not even to read it.
        QVERIFY(!FileLock(StoreCopies::holdFile(m_store->storePath()), FileLock::Mode::Shared).isLocked());
    });
    QVERIFY(ran);
    // Held again, shared: ostrelctl refuses, another program starts.
    QVERIFY(!FileLock(StoreCopies::holdFile(m_store->storePath()), FileLock::Mode::Exclusive).isLocked());
    QVERIFY(FileLock(StoreCopies::holdFile(m_store->storePath()), FileLock::Mode::Shared).isLocked());
}

QTEST_GUILESS_MAIN(TestStoreCopies)
#include "tst_storecopies.moc"
