/*
 * Runs the program at OSTRELCTL as a separate process against a TestStore, and for export-db also
 * against a test accounting server named by OSTREL_TEST_ACCOUNTING_HOST, checking exit status,
 * standard output and standard error. Example seeds one revenue residue in the store and its
 * chapter on the server, and empties the server tables when it goes out of scope. The tests cover
 * export-db refusing without exactly one of --commit or --rollback, the text export, what a commit
 * or a rollback creates, and how a recorded export or a restored older copy stops a second commit
 * unless --again or --before-exports is given. initTestCase skips everything when the driver check
 * gives a reason; the server tests also skip without a host.
 */
#include "OdbcPath.h"
#include "TestLedger.h"
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/app/SettingsFile.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace ostrel;

namespace {

// One revenue residue in the store and the chapter of its year on the test
// server, whose tables are emptied again at the end.
class Example {
public:
    Example(TestStore& store, const QString& host)
    {
        // QPSQL is the default driver unless the environment already names one.
        if (qEnvironmentVariableIsEmpty("OSTREL_ACCOUNTING_DRIVER"))
            qputenv("OSTREL_ACCOUNTING_DRIVER", "QPSQL");
        // Points the program's settings file at the store and at the server host.
        SettingsFile::write(store.iniPath(), store.storeSource(), host, "KESTRA481308");
        // A residue of 2012 on chapter 410/2 with 250.75 in ResAnno2; the export prints it under
        // 2016.
        store.tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Numero, Anno, Cap, Art, Descrizione, ResAnno2) "
                                     "VALUES (1, '123', 2012, 410, 2, 'Canoni', 250.75)");
        m_db = addTestLedger("ledger", host, "KESTRA481308");
        // Chapter 410/2 of 2012 with id 9; failing to open the server or to insert the chapter
        // stops the whole run.
        if (!m_db.open() || !QSqlQuery(m_db).exec("INSERT INTO cfcapitolipeg (idcapitolo, eser, app, cap, art, "
                                                  "flcopfplur) VALUES (9, 2012, 'E', 410, 2, 'N')"))
            qFatal("cannot prepare the test server");
    }
    ~Example()
    {
        // Empties the tables the export writes to, and the seeded chapter table, so the next test
        // finds only what it seeds.
        for (const char* table : {"cfdettaccertamenti", "cfaccertamenti", "cfpegperprogrammi", "cfpegpercdc",
                                  "cfcapitolipeg"})
            QSqlQuery(m_db).exec(QStringLiteral("DELETE FROM %1").arg(table));
        // The handle is released before removeDatabase, because Qt warns when a connection is
        // removed while still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase("ledger");
    }
    // Row count of one server table, with no check of the query's result.
    int count(const QString& table)
    {
        QSqlQuery c(m_db);
        c.exec("SELECT COUNT(*) FROM " + table);
        c.next();
        return c.value(0).toInt();
    }

private:
    QSqlDatabase m_db;
};

} // namespace

class TestExportCtl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void restoredCopyOfBeforeTheExportDoesNotRepeatIt();
    void exportDbRefusesWithoutFinalAnswer_data();
    void exportDbRefusesWithoutFinalAnswer();
    void exportTextWritesBothFiles();
    void exportDbPrintsWhatItCreated_data();
    void exportDbPrintsWhatItCreated();
    void confirmedExportIsNotRepeatedUnawares();

private:
    struct Result {
        int status;
        QString out;
        QString err;
    };
    // Waits up to 120 seconds, then returns the exit code and both streams as UTF-8 with CRLF
    // turned into LF, so the expected texts compare the same on Windows.
    static Result run(const QStringList& args)
    {
        QProcess process;
        process.start(OSTRELCTL, args);
        process.waitForFinished(120000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).replace("\r\n", "\n"),
                QString::fromUtf8(process.readAllStandardError()).replace("\r\n", "\n")};
    }
};

void TestExportCtl::initTestCase()
{
    // A non-empty reason from odbcDriverMissing skips every test in the class.
    if (const QString why = odbcDriverMissing(qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST")); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void TestExportCtl::exportDbRefusesWithoutFinalAnswer_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no flag") << QStringList{"export-db"};
    QTest::newRow("unknown flag") << QStringList{"export-db", "--yes"};
    QTest::newRow("both flags") << QStringList{"export-db", "--commit", "--rollback"};
}

void TestExportCtl::exportDbRefusesWithoutFinalAnswer()
{
    QFETCH(QStringList, args);
    TestStore store;
    const Result result = run(args);
    // For each wrong set of flags: status 1 and the usage text on standard error.
    QCOMPARE(result.status, 1);
    QVERIFY(result.err.contains("Uso: ostrelctl"));
}

void TestExportCtl::exportTextWritesBothFiles()
{
    TestStore store;
    store.tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Numero, Anno) VALUES (1, '1', 2012)");
    const Result result = run({"export-text"});
    QCOMPARE(result.status, 0);
    // The run answers its own question with Sì; entrate.txt holds the one revenue row in 370 bytes
    // and uscite.txt stays empty.
    QVERIFY2(result.err.contains("-> Sì\n-> Kemo: Esportazione terminata."), qPrintable(result.err));
    QCOMPARE(QFileInfo(store.path("entrate.txt")).size(), 370);
    QCOMPARE(QFileInfo(store.path("uscite.txt")).size(), 0);
}

void TestExportCtl::exportDbPrintsWhatItCreated_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("kept");
    QTest::newRow("rollback") << "--rollback" << "Annullato: nulla è stato scritto.\n" << 0;
    QTest::newRow("commit") << "--commit" << "Confermato.\n" << 1;
}

void TestExportCtl::exportDbPrintsWhatItCreated()
{
    QFETCH(QString, flag);
    QFETCH(QString, ending);
    QFETCH(int, kept);
    const QString host = qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST");
    if (host.isEmpty())
        QSKIP("no accounting server (run scripts/test)");
    TestStore store;
    Example example(store, host);
    const Result result = run({"export-db", flag});
    QCOMPARE(result.status, 0);
    // The output names the created chapter 10 for 410/2 in 2016 and the accertamento on it, then
    // the ending line for the flag.
    QCOMPARE(result.out, "capitolo creato 10: E 410/2 2016 flag N + 250.75\n"
                         "accertamento 1: 1/2016 capitolo 10 250.75 \"123/2012 Canoni\"\n"
                             + ending);
    // On rollback only the seeded chapter remains; on commit one accertamento and a second chapter
    // stay.
    QCOMPARE(example.count("cfaccertamenti"), kept);
    QCOMPARE(example.count("cfcapitolipeg"), 1 + kept);
}

void TestExportCtl::confirmedExportIsNotRepeatedUnawares()
{
    const QString host = qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST");
    if (host.isEmpty())
        QSKIP("no accounting server (run scripts/test)");
    TestStore store;
    Example example(store, host);
    QCOMPARE(run({"export-db", "--commit"}).status, 0);

    // The second commit finds the recorded export and refuses: status 1, and the rollback line on
    // standard output.
    const Result second = run({"export-db", "--commit"});
    QCOMPARE(second.status, 1);
    QVERIFY2(second.err.contains("È già stata confermata un'esportazione il ")
                 && second.err.contains("duplica gli impegni. Proseguo? -> No (per rispondere Sì: --again)"),
             qPrintable(second.err));
    QCOMPARE(second.out, QStringLiteral("Annullato: nulla è stato scritto.\n"));
    QCOMPARE(example.count("cfaccertamenti"), 1);

    // --again overrides the refusal and adds a second accertamento.
    QCOMPARE(run({"export-db", "--commit", "--again"}).status, 0);
    QCOMPARE(example.count("cfaccertamenti"), 2);

    // A residue whose chapter the accounting database lacks: the run fails.
    store.tables().cnOstrel.exec("UPDATE tEntrate SET Cap = 999");
    const Result failed = run({"export-db", "--commit", "--again"});
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.err.contains("Si è verificato un errore, nulla è stato scritto nella banca dati di Kestra: Accertamento 123/2012, capitolo 999/2: "),
             qPrintable(failed.err));
    QVERIFY2(failed.out.endsWith("Annullato: nulla è stato scritto.\n"), qPrintable(failed.out));
    QCOMPARE(example.count("cfaccertamenti"), 2);
    // The failed run rolled back and added no record, so two DB exports stay on record.
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tEsportazioni WHERE Tipo = 'DB'").toInt(), 2);
}

void TestExportCtl::restoredCopyOfBeforeTheExportDoesNotRepeatIt()
{
    const QString host = qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST");
    if (host.isEmpty())
        QSKIP("no accounting server (run scripts/test)");
    TestStore store;
    Example example(store, host);
    // A copy of the store taken before any export, with a fixed timestamp.
    const QString copy = StoreCopies::copy(store.tables().cnOstrel, QDateTime(QDate(2015, 1, 1), QTime(8, 0)));
    QCOMPARE(run({"export-db", "--commit"}).status, 0);
    QCOMPARE(example.count("cfaccertamenti"), 1);

    // The copy lacks the export: said, and refused unless told.
    const Result refused = run({"restore", copy});
    // Restoring the copy is refused, with the count of exports recorded since.
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("è di prima di 1 esportazioni registrate nell'archivio")
                 && refused.err.contains("-> No (per rispondere Sì: --before-exports)"),
             qPrintable(refused.err));
    QCOMPARE(run({"restore", copy, "--before-exports"}).status, 0);

    // Restored, the export is still on record: the next one is not run unasked.
    const Result again = run({"export-db", "--commit"});
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains("È già stata confermata un'esportazione il "), qPrintable(again.err));
    // And with the record gone as well, the server tells.
    store.tables().cnOstrel.exec("DELETE FROM tEsportazioni");
    const Result unrecorded = run({"export-db", "--commit"});
    QCOMPARE(unrecorded.status, 1);
    QVERIFY2(unrecorded.err.contains("Nella banca dati di Kestra ci sono già 1 accertamenti e 0 impegni di questo "
                                     "riaccertamento"),
             qPrintable(unrecorded.err));
    QCOMPARE(example.count("cfaccertamenti"), 1);
}

QTEST_GUILESS_MAIN(TestExportCtl)
#include "tst_exportctl.moc"
