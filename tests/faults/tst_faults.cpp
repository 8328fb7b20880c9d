// The program killed halfway through its writes, and two copies on one store.
// Each kill is repeated at several points of the run it interrupts.

#include "TestLedger.h"
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/demo/DemoResidues.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace ostrel;

namespace {

// True only on Windows builds whose ntdll exports wine_get_version, which a native ntdll does not;
// every other platform answers false.
bool underWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// One run of ostrelctl or of the worker, in the test store's folder.
class Copy {
public:
    // Starts the program at once and aborts the whole test run if it cannot start, so every Copy
    // that exists has a process behind it.
    Copy(const QString& program, const QStringList& args)
    {
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.start();
        if (!m_process.waitForStarted())
            qFatal("cannot start %s", qPrintable(program));
    }
    // A run still going when its Copy leaves scope, for instance after a failed check returned
    // early, is killed and reaped so it cannot keep writing to the store the next check reads.
    ~Copy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Waits for the given number of lines on standard output; false when
    // the run ended first.
    bool waitForLines(int count)
    {
        // Buffered lines are taken before the state is checked, so lines written just before the
        // process ended still count; otherwise it polls in 100 ms steps until enough lines arrive
        // or the process stops.
        while (m_lines.size() < count) {
            if (m_process.canReadLine()) {
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
                continue;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    void kill()
    {
        m_process.kill(); // SIGKILL, or TerminateProcess on Windows
        // Waiting for the end releases the child before the test inspects the store, and readRest
        // then collects what the run printed before dying, which the checks on lines() rely on.
        m_process.waitForFinished();
        readRest();
    }
    int finish()
    {
        // Waits at most 180000 ms, three minutes; a crash or a kill gives -1 instead of an exit
        // code, so only a normal exit can compare equal to 0.
        m_process.waitForFinished(180000);
        readRest();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    const QStringList& lines() const { return m_lines; }
    const QString& errors() const { return m_errors; }

private:
    void readRest()
    {
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
    }
    QProcess m_process;
    QStringList m_lines;
    QString m_errors;
};

Copy ostrelctl(const QStringList& args)
{
    // Returning by value relies on C++17 guaranteed copy elision, since a class holding a QProcess
    // can be neither copied nor moved; OSTRELCTL is a string-literal macro naming the program.
    return Copy(QStringLiteral(OSTRELCTL), args);
}

// Points at which to kill a run of the given length: spread over it up to
// its end, plus some random ones.
QList<int> killPoints(qint64 runMs, int spread, int random)
{
    // For runMs 1200 and spread 6 the even points are 200, 400, ... 1200, the last at the measured
    // end; bounded(runMs + 1) puts each random point anywhere in 0..1200 inclusive.
    QList<int> points;
    for (int i = 1; i <= spread; ++i)
        points.append(int(runMs * i / spread));
    for (int i = 0; i < random; ++i)
        points.append(QRandomGenerator::global()->bounded(int(runMs) + 1));
    return points;
}

// Wall-clock milliseconds of one complete run, used as the window in which the kill points are
// placed.
qint64 timed(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.elapsed();
}

void replaceFile(const QString& from, const QString& to)
{
    // The -journal file goes too, so a rollback journal left by the previous killed run cannot sit
    // beside the fresh copy and be rolled back into it on the next open.
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s", qPrintable(from));
}

// What a residue table holds, to tell the old rows from the new ones.
QString tableState(const TestStore& store, const QString& table)
{
    // Gives row count, distinct Id count, TOTAL of Importo and every Numero concatenated; the
    // inner ORDER BY Id fixes the concatenation order, so two states compare equal only when all
    // of these match.
    return store
        .scalar(QStringLiteral("SELECT COUNT(*) || ' ' || COUNT(DISTINCT Id) || ' ' || TOTAL(Importo) "
                               "|| ' ' || group_concat(Numero, '') FROM (SELECT * FROM %1 ORDER BY Id)")
                    .arg(table))
        .toString();
}

} // namespace

// Each slot builds its own TestStore, so nothing passes between tests; within a slot the store is
// restored or reused from one kill point to the next.
class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void killedImportLeavesBothTablesOldOrNew();
    void killedRegistrationsLeaveEveryRowWhole();
    void killedCorrectionsLeaveEveryRowWhole();
    void killedTextExportLeavesEachFileOldOrNew();
    void killedDatabaseExportLeavesNothingOnTheServer();
    void importWhileAnotherCopyReads();
    void twoCopiesRegisterSplits();
    void twoCopiesAddRowsWithUniqueIds();

private:
    // A store holding `lines` demo residues per table.
    static void importDemo(TestStore& store, int lines, quint32 seed)
    {
        DemoResidues::write(store.path(QString()), lines, seed);
        // The import runs as a separate ostrelctl process and reads the demo files just written
        // into the store's folder.
        Copy run = ostrelctl({"import"});
        QCOMPARE(run.finish(), 0);
    }
};

void TestFaults::killedImportLeavesBothTablesOldOrNew()
{
    TestStore store;
    importDemo(store, 500, 1);
    const QString oldE = tableState(store, "tEntrate"), oldU = tableState(store, "tUscite");
    // A byte copy of the 500-row store, put back before every kill so each interrupted import
    // starts from the same old state.
    const QString pristine = store.path("old.db");
    QVERIFY(QFile::copy(store.storePath(), pristine));
    // 30000 rows per table make the import long enough to be killed at several points; its one
    // full run gives the new states and the timing.
    DemoResidues::write(store.path(QString()), 30000, 2);
    const qint64 runMs = timed([] { QCOMPARE(ostrelctl({"import"}).finish(), 0); });
    const QString newE = tableState(store, "tEntrate"), newU = tableState(store, "tUscite");
    // Both states must differ, or old-or-new could not be told apart.
    QVERIFY(newE != oldE && newU != oldU);
    for (const int ms : killPoints(runMs, 6, 4)) {
        replaceFile(pristine, store.storePath());
        Copy run = ostrelctl({"import"});
        // The sleep counts from process start, so the smallest points may kill it before it
        // touches the store, which must also leave the old state.
        QThread::msleep(ms);
        run.kill();
        // Both tables are replaced in one transaction: both old or both new.
        const QString e = tableState(store, "tEntrate"), u = tableState(store, "tUscite");
        QVERIFY2((e == oldE && u == oldU) || (e == newE && u == newU),
                 qPrintable(QString("tables mixed after %1 ms").arg(ms)));
        // A kill must leave the file structurally sound, not only with the right contents.
        QCOMPARE(store.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    }
    QCOMPARE(ostrelctl({"import"}).finish(), 0); // the store is still usable
    // Matching newU shows the earlier kills left nothing behind that keeps a later import from
    // completing.
    QCOMPARE(tableState(store, "tUscite"), newU);
}

void TestFaults::killedRegistrationsLeaveEveryRowWhole()
{
    TestStore store;
    importDemo(store, 300, 3);
    // Kills after 1, 40, 250 and 700 reported steps; with 300 rows the worker's ids are 1 + i %
    // 300, so 700 means every row has been registered at least twice. The store is not reset
    // between rounds, so each round also meets rows written by the earlier ones.
    for (const int registered : {1, 40, 250, 700}) {
        // COUNT 100000 is far more than any round waits for, so the worker is always killed
        // mid-run.
        Copy worker(QStringLiteral(STORE_WORKER), {"Ostrel.ini", "register", "100000", "1", "1"});
        QVERIFY2(worker.waitForLines(registered), qPrintable(worker.errors()));
        // A random extra 0 to 19 ms lets the kill land anywhere in the following write, not only
        // right after a printed line.
        QThread::msleep(QRandomGenerator::global()->bounded(20));
        worker.kill();
        // Every registration writes the three columns together.
        QCOMPARE(store.scalar("SELECT COUNT(*) FROM tEntrate WHERE ResEliminato IS NOT NULL AND NOT "
                              "(abs(ResEliminato + ResMantenuto - Importo) < 0.005 AND "
                              "Causale1 = 'R' || CAST(ResEliminato AS INTEGER))")
                     .toInt(),
                 0);
        // What was reported registered is in the store.
        const QStringList last = worker.lines().last().split(' ');
        QCOMPARE(last.value(0), QStringLiteral("registered"));
        // The worker prints only after post, so the last reported step must be stored; the
        // expected ResEliminato repeats its formula, e.g. step 250 on an Importo of 100.5 gives
        // 250 % 100 = 50.
        const double importo =
            store.scalar("SELECT Importo FROM tEntrate WHERE Id = " + last[1]).toDouble();
        QCOMPARE(store.scalar("SELECT ResEliminato FROM tEntrate WHERE Id = " + last[1]).toDouble(),
                 double(last[2].toInt() % std::max(1, int(importo))));
        QCOMPARE(store.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    }
}

void TestFaults::killedCorrectionsLeaveEveryRowWhole()
{
    TestStore store;
    importDemo(store, 300, 9);
    // Every residue split and caused, so that a half-written correction shows.
    store.tables().cnOstrel.exec("UPDATE tEntrate SET ResEliminato = ImportoBak, Importo = 0, Causale1 = 'typed'");
    // Summary of the untouched table, which the paused kill must leave exactly as it is.
    const QString before = tableState(store, "tEntrate");
    // Counts rows in neither whole shape: untouched as set above, or with split and cause cleared
    // and Importo equal to ImportoBak; a row carrying only one of a correction's two writes falls
    // outside both.
    const auto mixed = [&] {
        return store
            .scalar("SELECT COUNT(*) FROM tEntrate WHERE NOT ((Causale1 = 'typed' AND Importo = 0 AND "
                    "ResEliminato = ImportoBak) OR (Causale1 IS NULL AND ResEliminato IS NULL AND "
                    "Importo = ImportoBak))")
            .toInt();
    };
    {
        // Killed between its two writes: neither stays.
        Copy worker(QStringLiteral(STORE_WORKER), {"Ostrel.ini", "correct", "1", "pause"});
        // With pause the worker prints "between 1" after the first write of Id 1 and sleeps 600 s,
        // so this kill lands between the two writes.
        QVERIFY2(worker.waitForLines(1), qPrintable(worker.errors()));
        QCOMPARE(worker.lines().first(), QStringLiteral("between 1"));
        worker.kill();
        QCOMPARE(tableState(store, "tEntrate"), before);
    }
    // Rows are not reset between rounds, so each round starts from whatever the previous kill
    // left.
    for (const int corrected : {1, 30, 150}) {
        Copy worker(QStringLiteral(STORE_WORKER), {"Ostrel.ini", "correct", "300"});
        // Each correction prints a "between" and a "corrected" line, so 2 * corrected lines mean
        // that many corrections reported.
        QVERIFY2(worker.waitForLines(2 * corrected), qPrintable(worker.errors()));
        // A random extra 0 to 4 ms moves the kill off the printed line into the next correction.
        QThread::msleep(QRandomGenerator::global()->bounded(5));
        worker.kill();
        QCOMPARE(mixed(), 0);
        QCOMPARE(store.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    }
}

void TestFaults::killedTextExportLeavesEachFileOldOrNew()
{
    TestStore store;
    importDemo(store, 20000, 4);
    // Short known contents differ from the export's output, so a file the kill left untouched is
    // recognisable.
    store.writeFile("entrate.txt", "old revenues\r\n");
    store.writeFile("uscite.txt", "old expenditures\r\n");
    // A missing file reads as "missing", which equals neither expected content, so a file removed
    // and not written again fails.
    const auto read = [&](const QString& name) {
        QFile file(store.path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    };
    const QByteArray oldE = read("entrate.txt"), oldU = read("uscite.txt");
    const qint64 runMs = timed([] { QCOMPARE(ostrelctl({"export-text"}).finish(), 0); });
    const QByteArray newE = read("entrate.txt"), newU = read("uscite.txt");
    // Over a megabyte each, so a kill can land while a file is being written.
    QVERIFY(newE.size() > 1000000 && newU.size() > 1000000);
    for (const int ms : killPoints(runMs, 6, 4)) {
        // Restoring both files before each kill makes every attempt start from the same old
        // contents.
        store.writeFile("entrate.txt", oldE);
        store.writeFile("uscite.txt", oldU);
        Copy run = ostrelctl({"export-text"});
        QThread::msleep(ms);
        run.kill();
        const QByteArray e = read("entrate.txt"), u = read("uscite.txt");
        // Each file is checked alone: one old and the other new is accepted.
        QVERIFY2(e == oldE || e == newE, qPrintable(QString("entrate.txt cut after %1 ms").arg(ms)));
        QVERIFY2(u == oldU || u == newU, qPrintable(QString("uscite.txt cut after %1 ms").arg(ms)));
    }
}

void TestFaults::killedDatabaseExportLeavesNothingOnTheServer()
{
    // Skipped unless the environment names a ledger server host; the driver defaults to QPSQL when
    // none is set.
    const QString host = qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST");
    if (host.isEmpty())
        QSKIP("no accounting server (run scripts/test)");
    if (underWine())
        QSKIP("under Wine a killed program's sockets stay open until the Wine server ends, so the "
              "accounting server keeps its transaction and the next export waits for it");
    if (qEnvironmentVariableIsEmpty("OSTREL_ACCOUNTING_DRIVER"))
        qputenv("OSTREL_ACCOUNTING_DRIVER", "QPSQL");
    TestStore store;
    SettingsFile::write(store.iniPath(), store.storePath(), host, "KESTRA481308");
    // Adds 400 revenue residues with Id 1 to 400, all with the same year, chapter 410 and article
    // 2 as the single cfcapitolipeg row that clear() puts back.
    store.tables().cnOstrel.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
        "INSERT INTO tEntrate (Id, Numero, Anno, Cap, Art, Descrizione, ResAnno2) "
        "SELECT i, CAST(i AS TEXT), 2012, 410, 2, 'Canoni', 10.0 + i FROM n");
    // The order of these tables fixes the order of the counts that rows() joins.
    const QStringList tables = {"cfdettaccertamenti", "cfaccertamenti", "cfpegperprogrammi",
                                "cfpegpercdc", "cfcapitolipeg"};
    {
        QSqlDatabase db = addTestLedger("ledger", host, "KESTRA481308");
        QVERIFY(db.open());
        // After clear() the counts read "0 0 0 0 1": only the chapter row remains.
        const auto clear = [&] {
            for (const QString& table : tables)
                QVERIFY(QSqlQuery(db).exec("DELETE FROM " + table));
            QVERIFY(QSqlQuery(db).exec("INSERT INTO cfcapitolipeg (idcapitolo, eser, app, cap, art, "
                                       "flcopfplur) VALUES (9, 2012, 'E', 410, 2, 'N')"));
        };
        const auto rows = [&] {
            QStringList counts;
            for (const QString& table : tables) {
                QSqlQuery c(db);
                c.exec("SELECT COUNT(*) FROM " + table);
                c.next();
                counts.append(c.value(0).toString());
            }
            return counts.join(' ');
        };
        clear();
        const QString before = rows();
        // The full run gives the after counts and the time window for the kill points.
        const qint64 runMs = timed([] { QCOMPARE(ostrelctl({"export-db", "--commit", "--again"}).finish(), 0); });
        const QString after = rows();
        QVERIFY(after != before);
        for (const int ms : killPoints(runMs, 5, 3)) {
            clear();
            Copy run = ostrelctl({"export-db", "--commit", "--again"});
            QThread::msleep(ms);
            run.kill();
            const QString now = rows();
            // Any other count would mean part of the export reached the server without the rest.
            QVERIFY2(now == before || now == after,
                     qPrintable(QString("after %1 ms the server holds %2").arg(ms).arg(now)));
        }
        clear();
        QCOMPARE(ostrelctl({"export-db", "--commit", "--again"}).finish(), 0); // nothing left locked
        QCOMPARE(rows(), after);
        // Leaves every server table empty, chapter row included, once the checks are done.
        for (const QString& table : tables)
            QSqlQuery(db).exec("DELETE FROM " + table);
    }
    // Called after the block so that db has gone out of scope, since Qt wants no live handle to a
    // connection when it is removed.
    QSqlDatabase::removeDatabase("ledger");
}

void TestFaults::importWhileAnotherCopyReads()
{
    TestStore store;
    importDemo(store, 1000, 5);
    DemoResidues::write(store.path(QString()), 40000, 6);
    // The reader reopens the revenue table 150 times; waiting for its first line ensures it has
    // read the 1000-row store before the 40000-row import starts.
    Copy reader(QStringLiteral(STORE_WORKER), {"Ostrel.ini", "read", "150"});
    QVERIFY(reader.waitForLines(1));
    Copy import = ostrelctl({"import"});
    QCOMPARE(import.finish(), 0);
    QCOMPARE(reader.finish(), 0);
    // An empty stderr means no read failed while the import was replacing the table.
    QCOMPARE(reader.errors(), QString());
    // Every read must see the whole old table or the whole new one, never a count in between.
    for (const QString& line : reader.lines())
        QVERIFY2(line == "rows 1000" || line == "rows 40000", qPrintable(line));
}

void TestFaults::twoCopiesRegisterSplits()
{
    TestStore store;
    importDemo(store, 200, 7);
    // Each copy its own residues, both at once: odd ids and even ids.
    Copy odd(QStringLiteral(STORE_WORKER), {"Ostrel.ini", "register", "400", "1", "2"});
    Copy even(QStringLiteral(STORE_WORKER), {"Ostrel.ini", "register", "400", "2", "2"});
    QCOMPARE(odd.finish(), 0);
    QCOMPARE(even.finish(), 0);
    QCOMPARE(odd.errors() + even.errors(), QString());
    // The last registration of every residue is the one in the store.
    QHash<QString, int> last;
    // Lines come in write order, so a later step overwrites an earlier one: Id 5 is written at
    // steps 2 and 102, and 102 stays.
    for (const Copy* copy : {&odd, &even})
        for (const QString& line : copy->lines())
            last[line.section(' ', 1, 1)] = line.section(' ', 2, 2).toInt();
    // 200 keys means every Id from 1 to 200 was reported registered.
    QCOMPARE(last.size(), 200);
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        const double importo = store.scalar("SELECT Importo FROM tEntrate WHERE Id = " + it.key()).toDouble();
        QCOMPARE(store.scalar("SELECT ResEliminato FROM tEntrate WHERE Id = " + it.key()).toDouble(),
                 double(it.value() % std::max(1, int(importo))));
    }
}

void TestFaults::twoCopiesAddRowsWithUniqueIds()
{
    TestStore store;
    importDemo(store, 100, 8);
    // Two copies append at once into the same table; each prints the Id the store gave each new
    // row.
    Copy first(QStringLiteral(STORE_WORKER), {"Ostrel.ini", "append", "300"});
    Copy second(QStringLiteral(STORE_WORKER), {"Ostrel.ini", "append", "300"});
    QCOMPARE(first.finish(), 0);
    QCOMPARE(second.finish(), 0);
    QCOMPARE(first.errors() + second.errors(), QString());
    QSet<QString> ids;
    for (const Copy* copy : {&first, &second})
        for (const QString& line : copy->lines())
            ids.insert(line.section(' ', 1, 1));
    // 600 distinct reported ids means no Id went to two rows; adding the 100 imported rows gives
    // the 700 below.
    QCOMPARE(ids.size(), 600);
    QCOMPARE(store.scalar("SELECT COUNT(DISTINCT Id) || ' ' || COUNT(*) FROM tEntrate").toString(),
             QStringLiteral("700 700"));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
