/*
 * Runs the ostrelctl command-line program as a child process and checks its exit status, its
 * output and the files and store rows it leaves behind. Each test builds a fresh TestStore, often
 * fills it through ostrelctl itself (demo-files, import, import-csv) or by direct SQL, and then
 * runs further commands against it. A shared FileLock on StoreCopies::holdFile stands in for the
 * desktop program holding the store, and every command that writes is expected to refuse while it
 * is held. The year-2024 tests use makeYearStore with a fixture, and the spreadsheet checks read
 * results back through Sheet and XlsxReader.
 */
#include "SheetReadBack.h"
#include "StoredZip.h"
#include "TestStore.h"
#include "YearFixture.h"

#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreCopies.h"
#include "core/platform/FileLock.h"
#include "core/xlsx/XlsxReader.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <csignal>

using namespace ostrel;

class TestOstrelctl : public QObject {
    Q_OBJECT
private slots:
    void createStoreRefusesToOverwrite();
    void importPrintsRowsPerTable();
    void importFailsWithoutFiles();
    void importOverTypedWorkAndRestore();
    void restoreRefusedWhileTheProgramHoldsTheStore();
    void accountingStatus();
    void demoFilesAreDeterministic();
    void unknownCommandShowsUsage();
    void helpPointsToTheGuide();
    void setFundsAndReportJson();
    void setAuthorityAndReportChecks();
    void progressOfBothTables();
    void historyOfAResidue();
    void stoppedReportLeavesNoFile();
    void createStoreForAYear_data();
    void createStoreForAYear();
    void yearCommands();
    void reportAsSpreadsheet_data();
    void reportAsSpreadsheet();
    void yearReports_data();
    void yearReports();
    void worklistRoundTrip_data();
    void worklistRoundTrip();

private:
    // What one ostrelctl run produced: the exit code, then standard output and standard error as
    // text.
    struct Result {
        int status;
        QString out;
        QString err;
    };
    // The default environment is read again on each call, so a qputenv made earlier in a test
    // reaches the child.
    static Result run(const QStringList& args,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
};

TestOstrelctl::Result TestOstrelctl::run(const QStringList& args, const QProcessEnvironment& environment)
{
    // Starts OSTRELCTL with the given arguments and waits up to two minutes for it to end. Both
    // streams are decoded as UTF-8 and CRLF is turned into LF, so the expected texts below hold on
    // Windows as well.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(OSTRELCTL, args);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).replace("\r\n", "\n"),
            QString::fromUtf8(process.readAllStandardError()).replace("\r\n", "\n")};
}

void TestOstrelctl::createStoreRefusesToOverwrite()
{
    TestStore store;
    const QString path = store.path("nuovo.db");
    // Without --year the command makes a new store; a second run on the same path must fail and
    // leave the existing file in place.
    QCOMPARE(run({"create-store", path}).status, 0);
    QVERIFY(QFile::exists(path));
    const Result again = run({"create-store", path});
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains("esiste già"), qPrintable(again.err));
}

void TestOstrelctl::importPrintsRowsPerTable()
{
    TestStore store;
    // demo-files writes both text files (97RIAE14.TXT and 97RIAU14.TXT) into the store folder, 25
    // lines each. The plain "import" below finds the store and those files with no --ini argument.
    QCOMPARE(run({"demo-files", store.path(""), "--lines", "25"}).status, 0);
    const Result result = run({"import"});
    QCOMPARE(result.status, 0);
    // Which files, from where.
    QCOMPARE(result.out, QStringLiteral("tEntrate: 25 righe importate da %1\ntUscite: 25 righe importate da %2\n")
                             .arg(QDir::toNativeSeparators(store.path("97RIAE14.TXT")),
                                  QDir::toNativeSeparators(store.path("97RIAU14.TXT"))));
    // Each table gets exactly the 25 lines written for it.
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tUscite").toInt(), 25);

    // Not under a program that shows the store: refused, nothing replaced.
    store.tables().cnOstrel.exec("UPDATE tUscite SET Numero = 'SHOWN' WHERE Id = 1");
    // The lock is held until the test ends, so the import below meets it.
    const FileLock program(StoreCopies::holdFile(store.storePath()), FileLock::Mode::Shared);
    const Result held = run({"import"});
    QCOMPARE(held.status, 1);
    QVERIFY2(held.err.contains("è aperto nel programma Ostrel"), qPrintable(held.err));
    QCOMPARE(store.scalar("SELECT Numero FROM tUscite WHERE Id = 1").toString(), QStringLiteral("SHOWN"));
}

void TestOstrelctl::importFailsWithoutFiles()
{
    TestStore store;
    // A fresh store with no text files next to it: the error names tEntrate, so that table is read
    // first.
    const Result result = run({"--ini", store.iniPath(), "import"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("tabella tEntrate"), qPrintable(result.err));
}

void TestOstrelctl::importOverTypedWorkAndRestore()
{
    TestStore store;
    QCOMPARE(run({"demo-files", store.path(""), "--lines", "25"}).status, 0);
    QCOMPARE(run({"import"}).status, 0);
    // Every uscita now counts as reassessed by hand: its amount has moved to AvLibero and Importo
    // is zero.
    store.tables().cnOstrel.exec("UPDATE tUscite SET AvLibero = ImportoBak, Importo = 0, Causale1 = 'typed'");
    const auto typed = [&] { return store.scalar("SELECT COUNT(*) FROM tUscite WHERE Causale1 = 'typed'").toInt(); };

    // Typed work, even with every residue in the files: refused unless told.
    const Result again = run({"import"});
    // The refusal gives the count of typed residues (25 here) in the table that holds them.
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains("nella tabella tUscite 25 residui riaccertati"), qPrintable(again.err));
    // With an empty uscite file, the reimport would drop residues that hold typed work. The
    // refusal then shows the question and the flag that answers it.
    store.writeLines("97RIAU14.TXT", {});
    const Result refused = run({"import"});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("Proseguo? -> No (per rispondere Sì: --replace-registered)"),
             qPrintable(refused.err));
    // Neither refusal touched either table.
    QCOMPARE(typed(), 25);
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tEntrate").toInt(), 25);

    // The flag lets the import go ahead: tUscite is emptied from the empty file, and a copy of the
    // store is made first.
    const Result replaced = run({"import", "--replace-registered"});
    QCOMPARE(replaced.status, 0);
    QVERIFY2(replaced.out.endsWith("tUscite: 0 righe importate da " + QDir::toNativeSeparators(store.path("97RIAU14.TXT"))
                                   + "\n"),
             qPrintable(replaced.out));
    const QRegularExpressionMatch copy =
        QRegularExpression("copia dell'archivio: (\\S+dbOstrel-\\d{8}-\\d{6}\\.db)\n").match(replaced.err);
    QVERIFY2(copy.hasMatch(), qPrintable(replaced.err));
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tUscite").toInt(), 0);

    // A bare name is looked for in the work folder.
    const Result restored = run({"restore", QFileInfo(copy.captured(1)).fileName()});
    QCOMPARE(restored.status, 0);
    // The restore names the store it replaced, and the 25 typed rows come back.
    QVERIFY2(restored.out.startsWith("Archivio " + store.storePath() + " ripristinato"), qPrintable(restored.out));
    QCOMPARE(typed(), 25);
    // What it replaced held no typed work: no second copy.
    QCOMPARE(QDir(store.path("")).entryList({"dbOstrel-*.db"}).size(), 1);
}

void TestOstrelctl::restoreRefusedWhileTheProgramHoldsTheStore()
{
    TestStore store;
    // The copy below holds 'NOW'; the store is then changed to 'LATER', so the text shows which
    // one is in place.
    store.tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Numero) VALUES (1, 'NOW')");
    const QString copy = store.path("copia.db");
    store.tables().cnOstrel.backupTo(copy);
    store.tables().cnOstrel.exec("UPDATE tEntrate SET Numero = 'LATER'");
    {
        // As the program does for as long as it runs.
        const FileLock hold(StoreCopies::holdFile(store.storePath()), FileLock::Mode::Shared);
        // The block's end releases the lock, and the last restore relies on that.
        QVERIFY(hold.isLocked());
        const Result refused = run({"restore", copy});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains("è aperto nel programma Ostrel"), qPrintable(refused.err));
        // The refused restore left the later value in place.
        QCOMPARE(store.scalar("SELECT Numero FROM tEntrate").toString(), QStringLiteral("LATER"));
    }
    // The settings file is a real file but not a store, so it is rejected by content, not by a
    // missing path.
    const Result notAStore = run({"restore", store.iniPath()});
    QCOMPARE(notAStore.status, 1);
    QVERIFY2(notAStore.err.contains("non è un archivio di Ostrel"), qPrintable(notAStore.err));
    QCOMPARE(run({"restore", copy}).status, 0);
    QCOMPARE(store.scalar("SELECT Numero FROM tEntrate").toString(), QStringLiteral("NOW"));
}

void TestOstrelctl::accountingStatus()
{
    TestStore store;
    // The server address here is a single space, so the check fails before any connection is
    // tried.
    SettingsFile::write(store.iniPath(), store.storePath(), " ", "KESTRA481307");
    Result result = run({"accounting-status"});
    QCOMPARE(result.status, 1);
    // The verdict goes to standard output and the reason to standard error, with exit 1.
    QCOMPARE(result.out.trimmed(), QStringLiteral("KESTRA NON CONNESSA"));
    QCOMPARE(result.err.trimmed(),
             QStringLiteral("Impossibile connettersi alla banca dati di Kestra: non è indicato l'indirizzo del server"));

    // What a new installation gets: Oracle's ODBC driver, absent here.
    SettingsFile::write(store.iniPath(), store.storePath(), "127.0.0.1:1521", "KESTRA481307");
    // With neither variable set, ostrelctl uses its default driver, which this machine lacks; the
    // message must say so and name the address.
    QProcessEnvironment defaults = QProcessEnvironment::systemEnvironment();
    defaults.remove("OSTREL_ACCOUNTING_DRIVER");
    defaults.remove("OSTREL_ACCOUNTING_ODBC");
    result = run({"accounting-status"}, defaults);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.startsWith("Impossibile connettersi alla banca dati di Kestra su 127.0.0.1:1521: il driver ODBC "
                                   "\"Oracle in instantclient_21\" non è installato su questo computer"),
             qPrintable(result.err));
    // The error text must not echo the name given as the last setting.
    QVERIFY2(!result.err.contains("KESTRA481307"), qPrintable(result.err));

    const QString host = qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST");
    // The live check runs only when a test server's address is given in the environment.
    if (host.isEmpty())
        QSKIP("no accounting server (run scripts/test)");
    if (qEnvironmentVariableIsEmpty("OSTREL_ACCOUNTING_DRIVER"))
        qputenv("OSTREL_ACCOUNTING_DRIVER", "QPSQL");
    SettingsFile::write(store.iniPath(), store.storePath(), host, "KESTRA481307");
    result = run({"accounting-status"});
    QCOMPARE(result.out.trimmed(), QStringLiteral("KESTRA CONNESSA"));
    // Output is compared before status so that a failure shows the printed verdict.
    QCOMPARE(result.status, 0);
}

void TestOstrelctl::demoFilesAreDeterministic()
{
    TestStore store;
    // Writes demo files with a fixed seed into a subfolder and returns the raw bytes of the uscite
    // file.
    auto digest = [&](const QString& folder) {
        run({"demo-files", store.path(folder), "--lines", "300", "--seed", "7"});
        QFile file(store.path(folder + "/97RIAU14.TXT"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    const QByteArray a = digest("a");
    // Two runs with the same seed and line count must give byte-identical files.
    QCOMPARE(digest("b"), a);
    // 300 lines asked for, each ending in CRLF.
    QCOMPARE(a.count("\r\n"), 300);
    QVERIFY(a.contains("citt\xe0") || a.contains("attivit\xe0")); // Windows-1252, not UTF-8
    QVERIFY(a.contains("| |"));                                    // residues without description
    // A name with an apostrophe must come through as is.
    QVERIFY(a.contains("D'ANGELO"));
}

void TestOstrelctl::unknownCommandShowsUsage()
{
    const Result result = run({"frobnicate"});
    QCOMPARE(result.status, 1);
    // Usage goes to standard error with exit 1 for a command that does not exist.
    QVERIFY(result.err.contains("Uso: ostrelctl"));
}

void TestOstrelctl::helpPointsToTheGuide()
{
    // --help, unlike a wrong command, prints usage on standard output and exits 0.
    const Result result = run({"--help"});
    QCOMPARE(result.status, 0);
    QVERIFY(result.out.contains("Uso: ostrelctl"));
    QVERIFY2(result.out.contains("La guida di Ostrel") && result.out.contains("index.html"), qPrintable(result.out));
}

void TestOstrelctl::setFundsAndReportJson()
{
    TestStore store;
    // Values are name=value pairs with a decimal comma; "1234,5" is read as 1234.5.
    QCOMPARE(run({"set-funds", "Punto_a=1234,5", "FondoAl=10"}).status, 0);
    // Any name that is not a known fund field fails the whole command.
    QCOMPARE(run({"set-funds", "Nonesiste=1"}).status, 1);
    QCOMPARE(run({"report", "all52", "--out", store.path("a.json")}).status, 0);
    QFile file(store.path("a.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // A JSON report holds "datasets", each an array of row objects; the first row of the main
    // dataset carries the fields just set.
    const QJsonObject row = doc["datasets"]["frxDBAll52"][0].toObject();
    QCOMPARE(row["Punto_a"].toDouble(), 1234.5);
    // A field never set comes out as JSON null, not as zero.
    QCOMPARE(row["Punto_b"].type(), QJsonValue::Null);
    // The calculated dataset carries 1234.5 in Punto_h with only Punto_a and FondoAl set.
    QCOMPARE(doc["datasets"]["Calcoli52"][0]["Punto_h"].toDouble(), 1234.5);

    const Result detail = run({"report", "detail", "--kind", "U", "--amounts", "without",
                               "--out", store.path("d.json")});
    QCOMPARE(detail.status, 0);
    QFile listing(store.path("d.json"));
    QVERIFY(listing.open(QIODevice::ReadOnly));
    const QJsonDocument d = QJsonDocument::fromJson(listing.readAll());
    // --kind U together with --amounts without shows up in the report's title variable.
    QCOMPARE(d["variables"]["titolo"].toString(),
             QString("STAMPA DETTAGLIO USCITE - SENZA ELIMINATI"));
    QVERIFY(d["datasets"]["frxDBDettaglioU"].isArray());
    // The output form comes from the extension of --out: .txt is refused, and so is an unknown
    // --order even with a valid .pdf.
    QCOMPARE(run({"report", "detail", "--out", store.path("d.txt")}).status, 1);
    QCOMPARE(run({"report", "detail", "--order", "other", "--out", store.path("d.pdf")}).status, 1);
}

namespace {

// Reads a JSON file. A file that cannot be opened gives an empty document, so lookups on it return
// undefined values and the test fails at its comparison.
QJsonDocument jsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

} // namespace

void TestOstrelctl::setAuthorityAndReportChecks()
{
    TestStore store;
    // set-authority needs both the authority's name and the deliberation text; with only one it
    // fails.
    QCOMPARE(run({"set-authority", "Comune di Roccaverde", "n. 45 del 28/04/2015"}).status, 0);
    QCOMPARE(run({"set-authority", "solo il nome"}).status, 1);
    QCOMPARE(run({"report", "all51", "--out", store.path("a.json")}).status, 0);
    const QJsonDocument a = jsonFile(store.path("a.json"));
    QCOMPARE(a["variables"]["ente"].toString(), QString("Comune di Roccaverde"));
    QCOMPARE(a["variables"]["deliberazione"].toString(), QString("n. 45 del 28/04/2015"));

    // One uscita whose Importo still equals ImportoBak, i.e. not yet reassessed.
    store.tables().cnOstrel.exec("INSERT INTO tUscite (Id, UEB, ImportoBak, Importo) VALUES (1, '1010100', 9.5, 9.5)");
    QCOMPARE(run({"report", "checks", "--out", store.path("c.json")}).status, 0);
    const QJsonArray list = jsonFile(store.path("c.json"))["checks"].toArray();
    // The checks report always lists six checks. The first counts residues still to be reassessed
    // and totals their amount: here the single 9.5 row.
    QCOMPARE(list.size(), 6);
    QCOMPARE(list[0]["code"].toString(), QString("da_riaccertare"));
    QCOMPARE(list[0]["total"].toDouble(), 9.5);
    QCOMPARE(list[0]["rows"][0]["table"].toString(), QString("tUscite"));
    // Without its template the report is refused, not written as a blank
    // page: the message names the template and both places it was looked for.
    const Result missing = run({"report", "checks", "--out", store.path("c.pdf")});
    QCOMPARE(missing.status, 1);
    // The error names the template file, the current folder and the store's folder, the two places
    // searched.
    for (const QString& named : {QStringLiteral("\"Verifiche.html\" non trovato"),
                                 QDir::toNativeSeparators(QDir::currentPath()),
                                 QDir::toNativeSeparators(QDir::cleanPath(store.path("")))})
        QVERIFY2(missing.err.contains(named), qPrintable(missing.err));
    QVERIFY(!QFile::exists(store.path("c.pdf")));
    // A template copied into the store folder is found there, and the PDF is then written.
    QVERIFY(QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/Verifiche.html"), store.path("Verifiche.html")));
    QCOMPARE(run({"report", "checks", "--out", store.path("c.pdf")}).status, 0);
    QVERIFY(QFile::exists(store.path("c.pdf")));
    // The checks report takes no positional argument.
    QCOMPARE(run({"report", "checks", "extra", "--out", store.path("c.pdf")}).status, 1);
}

void TestOstrelctl::historyOfAResidue()
{
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    // Residue U/2013/45/2 gets two recorded changes; 46 gets none. The inserts themselves are not
    // part of the history, as the count of two entries below shows.
    cn.exec("INSERT INTO tUscite (Id, Anno, Numero, Sub, Importo, ImportoBak) VALUES (1, 2013, '45', 2, 100, 100), "
            "(2, 2013, '46', 0, 5, 5)");
    cn.exec("UPDATE tUscite SET AvLibero = 60.5, Causale1 = 'ECONOMIA' WHERE Id = 1");
    cn.exec("UPDATE tUscite SET AvLibero = 70.5 WHERE Id = 1");
    // The key is kind/year/number/sub.
    const Result text = run({"history", "U/2013/45/2"});
    QCOMPARE(text.status, 0);
    const QStringList lines = text.out.split(u'\n');
    QCOMPARE(lines[0], QStringLiteral("Storia del residuo U/2013/45/2"));
    QVERIFY2(lines[2].contains(", tst_ostrelctl") || lines[2].contains("(tst_ostrelctl)"), qPrintable(text.out));
    // Amounts use a decimal comma and two decimals.
    QCOMPARE(lines[3], QStringLiteral("  AvLibero: 60,50 -> 70,50"));
    QCOMPARE(lines.mid(6, 2), QStringList({"  AvLibero: vuoto -> 60,50", "  Causale1: vuoto -> \"ECONOMIA\""}));
    const Result json = run({"history", "U/2013/45/2", "--json"});
    QCOMPARE(json.status, 0);
    const QJsonObject history = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(history["residuo"].toString(), QStringLiteral("U/2013/45/2"));
    // In JSON the same two changes appear under "storia", newest first, each naming its program.
    QCOMPARE(history["storia"].toArray().size(), 2);
    QCOMPARE(history["storia"][0]["programma"].toString(), QStringLiteral("tst_ostrelctl"));
    // A residue without changes, one not in the store, a key not understood.
    const Result none = run({"history", "U/2013/46/0"});
    QCOMPARE(none.status, 0);
    QVERIFY2(none.out.contains("Nessuna modifica registrata."), qPrintable(none.out));
    // Same year, number and sub, but as an entrata: no such residue, exit 1.
    const Result missing = run({"history", "E/2013/45/2"});
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.contains("E/2013/45/2 non è nell'archivio"), qPrintable(missing.err));
    const Result wrong = run({"history", "U-2013-45"});
    QCOMPARE(wrong.status, 1);
    QVERIFY2(wrong.err.contains("'U-2013-45' non è un residuo"), qPrintable(wrong.err));
    // history needs a key.
    QCOMPARE(run({"history"}).status, 1);
}

void TestOstrelctl::progressOfBothTables()
{
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    // Five entrate with edge amounts: a leftover of 0.004, a never-assigned 1234.5, an all-zero
    // row and a negative -0.5 left over.
    cn.exec("INSERT INTO tEntrate (Id, Importo, ImportoBak, ResEliminato, ResMantenuto) VALUES "
            "(1, 0, 1000, 400, 600), (2, 0.004, 10, 9.996, NULL), (3, 1234.5, 1234.5, NULL, NULL), "
            "(4, 0, 0, NULL, NULL), (5, -0.5, 10, 10.5, NULL)");
    cn.exec("INSERT INTO tUscite (Id, Importo, ImportoBak, AvVincolato) VALUES (1, 0, 70, 70)");
    const Result text = run({"progress"});
    QCOMPARE(text.status, 0);
    // Unassigned is the plain sum of Importo: 0 + 0.004 + 1234.5 + 0 - 0.5 = 1234.004, shown to
    // cents as 1.234,00. A zero total prints as "€ ,00", with no leading zero.
    QCOMPARE(text.out,
             QStringLiteral("tEntrate: residui 5, riaccertati 2, da riaccertare 3, da assegnare € 1.234,00\n"
                            "tUscite: residui 1, riaccertati 1, da riaccertare 0, da assegnare € ,00\n"));
    const Result json = run({"progress", "--json"});
    QCOMPARE(json.status, 0);
    const QJsonObject figures = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // One object per table, keyed by table name.
    QCOMPARE(figures.keys(), (QStringList{"tEntrate", "tUscite"}));
    const QJsonObject revenue = figures["tEntrate"].toObject();
    QCOMPARE(revenue["total"].toInt(), 5);
    QCOMPARE(revenue["done"].toInt(), 2);
    QCOMPARE(revenue["todo"].toInt(), 3);
    // The JSON keeps the unrounded sum, unlike the text form.
    QCOMPARE(revenue["unassigned"].toDouble(), 1234.004);
    QCOMPARE(figures["tUscite"].toObject()["unassigned"].toDouble(), 0.0);
    // --xml is not an accepted output option.
    QCOMPARE(run({"progress", "--xml"}).status, 1);
}

void TestOstrelctl::stoppedReportLeavesNoFile()
{
#ifndef Q_OS_LINUX
    QSKIP("Stopping a console program from outside is a signal, looked for in /proc");
#endif
    TestStore store;
    // 8000 lines make the detail report slow enough to be stopped while it runs.
    QCOMPARE(run({"demo-files", store.path(""), "--lines", "8000"}).status, 0);
    QCOMPARE(run({"import"}).status, 0);
    // The PDF needs its layout template next to the store.
    QVERIFY(QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/dettaglioU.html"), store.path("dettaglioU.html")));
    QProcess process;
    process.start(OSTRELCTL, {"report", "detail", "--kind", "U", "--out", store.path("d.pdf")});
    QVERIFY(process.waitForStarted());
    // Stopped once it takes the request to end (SIGTERM caught): the report
    // is then being laid out or written.
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    bool caught = false;
    while (!caught && process.state() == QProcess::Running) {
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("SigCgt:"))
                    caught = line.mid(7).trimmed().toULongLong(nullptr, 16) & (1u << (SIGTERM - 1));
            status.close();
        }
        // Polls every millisecond until the handler is in place or the process has ended.
        QThread::msleep(1);
    }
    if (!caught)
        QSKIP("The report was written before it could be stopped");
    process.terminate();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("Stampa annullata"));
    // No file beginning with d.pdf remains, so no partly written or temporary file is left over.
    QCOMPARE(QDir(store.path("")).entryList({"d.pdf*"}, QDir::Files), QStringList());
}

void TestOstrelctl::createStoreForAYear_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    // Years from 2015 to 2099 are accepted; 2024 announces an ordinary reassessment as of
    // 31/12/2024.
    QTest::newRow("2024") << QStringList{"--year", "2024"} << 0
                          << "(Riaccertamento ordinario dei residui al 31/12/2024)";
    QTest::newRow("the year before the first")
        << QStringList{"--year", "2014"} << 1 << "deve essere un anno tra 2015 e 2099, non 2014";
    QTest::newRow("after the last") << QStringList{"--year", "2100"} << 1 << "tra 2015 e 2099, non 2100";
    QTest::newRow("not a year") << QStringList{"--year", "duemila"} << 1 << "è un anno, non 'duemila'";
    // --year with no value falls back to the usage text.
    QTest::newRow("no year") << QStringList{"--year"} << 1 << "Uso: ostrelctl";
}

void TestOstrelctl::createStoreForAYear()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);
    TestStore store;
    const QString path = store.path("anno.db");
    const Result result = run(QStringList{"create-store", path} + args);
    QCOMPARE(result.status, status);
    // The message may be on either stream, so both are searched.
    QVERIFY2((result.out + result.err).contains(said), qPrintable(result.out + result.err));
    // The store file exists only when the command succeeded.
    QCOMPARE(QFile::exists(path), status == 0);
}

void TestOstrelctl::yearCommands()
{
    TestStore store;
    // TestStore has already made a store at this path, and create-store refuses to overwrite it.
    QFile::remove(store.storePath());
    QCOMPARE(run({"create-store", store.storePath(), "--year", "2024"}).status, 0);
    // With --year, demo-files also writes residui.csv, whose 80 lines are shared between the two
    // tables.
    QCOMPARE(run({"demo-files", store.path(""), "--year", "2024", "--lines", "80"}).status, 0);
    const QString csv = store.path("residui.csv");
    Result result = run({"import-csv", csv});
    QCOMPARE(result.status, 0);
    const int revenues = store.scalar("SELECT COUNT(*) FROM tEntrate").toInt();
    // Both tables come from the one CSV; uscite get whatever the entrate did not, 80 - revenues.
    QCOMPARE(result.out, QStringLiteral("tEntrate: %1 righe importate da %3\ntUscite: %2 righe importate da %3\n")
                             .arg(revenues)
                             .arg(80 - revenues)
                             .arg(QDir::toNativeSeparators(csv)));
    // The text files belong to the extraordinary store.
    QCOMPARE(run({"demo-files", store.path(""), "--lines", "5"}).status, 0);
    result = run({"import"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("è per il riaccertamento ordinario dei residui al 31/12/2024"), qPrintable(result.err));

    // An unknown sector is refused with the list of sectors that have residues.
    result = run({"worklist", "--sector", "99", "--out", store.path("s.xlsx")});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("non ci sono residui del settore '99'. I settori sono: 1 (D'ANGELO MARIA)"),
             qPrintable(result.err));
    result = run({"worklist", "--sector", "3", "--out", store.path("settore3.xlsx")});
    QCOMPARE(result.status, 0);
    // Sector 3's residues across both tables; the worklist reports that count.
    const int sector = store.scalar("SELECT (SELECT COUNT(*) FROM tEntrate WHERE CodResp = 3) + "
                                    "(SELECT COUNT(*) FROM tUscite WHERE CodResp = 3)")
                           .toInt();
    QVERIFY(sector > 0);
    QVERIFY2(result.out.contains(QStringLiteral("settore 3 (BIANCHI LUCIA): %1 residui scritti").arg(sector)),
             qPrintable(result.out));
    QVERIFY(QFile::exists(store.path("settore3.xlsx")));

    // The sector keeps every residue, with a motivation for the old ones.
    QStringList lines{"tipo;anno;numero;sub;eliminato;causa;reimputato_n1;reimputato_n2;reimputato_n3;"
                      "reimputato_oltre;mantenuto;dubbio;motivazione"};
    {
        StoreRows q = store.tables().cnOstrel.exec(
            "SELECT 'E', Anno, Numero, Sub, ImportoBak FROM tEntrate WHERE CodResp = 3 UNION ALL "
            "SELECT 'U', Anno, Numero, Sub, ImportoBak FROM tUscite WHERE CodResp = 3");
        while (q.next())
            lines.append(QStringLiteral("%1;%2;%3;%4;;;;;;;%5;;Ancora dovuto")
                             .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                  q.value(3).toString(), QString::number(q.value(4).toDouble(), 'f', 2)));
    }
    // Lines joined with CRLF, as a spreadsheet program would save them.
    store.writeFile("esiti.csv", lines.join("\r\n").toUtf8());
    {
        // The program holding the store: refused, nothing written.
        const FileLock hold(StoreCopies::holdFile(store.storePath()), FileLock::Mode::Shared);
        result = run({"outcomes", store.path("esiti.csv")});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains("è aperto nel programma Ostrel"), qPrintable(result.err));
    }
    result = run({"outcomes", store.path("esiti.csv")});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QStringLiteral("Esiti registrati: %1 residui da %2\n")
                             .arg(sector)
                             .arg(QDir::toNativeSeparators(store.path("esiti.csv"))));
    const QJsonObject progress = QJsonDocument::fromJson(run({"progress", "--json"}).out.toUtf8()).object();
    // Only sector 3 was reviewed, so the done counts of both tables add up to its residue count.
    QCOMPARE(progress["tEntrate"].toObject()["done"].toInt() + progress["tUscite"].toObject()["done"].toInt(), sector);

    // A line for a residue the store lacks: nothing written.
    store.writeFile("altro.csv", (lines.first() + "\r\nU;2024;99999;0;;;;;;;1;;\r\n").toUtf8());
    result = run({"outcomes", store.path("altro.csv")});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("riga 2, colonna numero: il residuo uscita 2024 / 99999 non è nell'archivio"),
             qPrintable(result.err));

    // Sector 3, wholly reviewed, signs; the others cannot yet.
    QVERIFY(QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/AttoSettore.html"), store.path("AttoSettore.html")));
    result = run({"sign-off", "--sector", "1", "--act-number", "3/2025", "--date", "2025-03-10", "--out",
                  store.path("atto1.pdf")});
    QCOMPARE(result.status, 1);
    // Sector 1 still has residues to review, and the refusal lists what is missing.
    QVERIFY2(result.err.contains("Il settore 1 non può chiudere la ricognizione; manca:\n- "), qPrintable(result.err));
    // Without --act-number the act is refused.
    QCOMPARE(run({"sign-off", "--sector", "3", "--date", "2025-03-10", "--out", store.path("a.pdf")}).status, 1);
    result = run({"sign-off", "--sector", "3", "--act-number", "12/2025", "--date", "2025-02-30", "--out",
                  store.path("atto3.pdf")});
    QCOMPARE(result.status, 1);
    // A date that does not exist in the calendar is rejected by its text.
    QVERIFY2(result.err.contains("\"2025-02-30\" non è valida"), qPrintable(result.err));
    result = run({"sign-off", "--sector", "3", "--act-number", "12/2025", "--date", "2025-03-10", "--out",
                  store.path("atto3.pdf")});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.startsWith("Atto n. 12/2025 del 10/03/2025 del settore 3 firmato da "), qPrintable(result.out));
    result = run({"verify-act", store.path("atto3.pdf")});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("È l'atto in vigore"), qPrintable(result.out));
    // One object per sector: exactly one is signed, sector 3, with nothing left to reassess.
    const QJsonArray bySector = QJsonDocument::fromJson(run({"progress", "--by-sector", "--json"}).out.toUtf8()).array();
    QStringList signedOff;
    for (const QJsonValue& v : bySector)
        signedOff.append(QStringLiteral("%1:%2:%3").arg(v["settore"].toInt()).arg(v["da_riaccertare"].toInt()).arg(v["firmato"].toBool() ? "true" : "false"));
    QVERIFY2(signedOff.contains("3:0:true") && signedOff.filter(":true").size() == 1, qPrintable(signedOff.join(' ')));
    // Its residues are closed to the outcomes until reopened on record.
    result = run({"outcomes", store.path("esiti.csv")});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("Settore 3 chiuso il"), qPrintable(result.err));
    QCOMPARE(run({"reopen", "--sector", "3"}).status, 1);
    QCOMPARE(run({"reopen", "--sector", "3", "--reason", "Rivedere le motivazioni"}).status, 0);
    // After the reopen the same act is no longer in force: exit 1, with the verdict on standard
    // output.
    result = run({"verify-act", store.path("atto3.pdf")});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.out.contains("Non è più in vigore"), qPrintable(result.out));
    QCOMPARE(run({"outcomes", store.path("esiti.csv")}).status, 0);
    // The auditor's sample, drawn again by its seed.
    QCOMPARE(run({"audit-sample", "--size", "6", "--seed", "77", "--out", store.path("c1.json")}).status, 0);
    QCOMPARE(run({"audit-sample", "--size", "6", "--seed", "77", "--out", store.path("c2.json")}).status, 0);
    QFile one(store.path("c1.json"));
    QFile two(store.path("c2.json"));
    QVERIFY(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
    const QByteArray sample = one.readAll();
    QCOMPARE(sample, two.readAll());
    QCOMPARE(QJsonDocument::fromJson(sample).object()["residui"].toArray().size(), 6);
}

void TestOstrelctl::reportAsSpreadsheet_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("cell");
    // Each row gives the report arguments, the one sheet name expected and a cell text that must
    // appear in it.
    QTest::newRow("detail") << QStringList{"detail", "--kind", "U", "--order", "chapter", "--type", "2"}
                            << "Dettaglio uscite" << "Spesa di prova";
    QTest::newRow("all51") << QStringList{"all51"} << "Allegato 5-1" << "(20)";
    QTest::newRow("all52") << QStringList{"all52"} << "Allegato 5-2" << "(n)";
    QTest::newRow("checks") << QStringList{"checks"} << "Verifiche" << "1. Residui non ancora riaccertati";
}

// Written from the data, not laid out by a template: none is needed.
void TestOstrelctl::reportAsSpreadsheet()
{
    QFETCH(QStringList, args);
    QFETCH(QString, sheet);
    QFETCH(QString, cell);
    TestStore store;
    // One uscita with every column the four reports show, including the description looked for in
    // the detail sheet.
    store.tables().cnOstrel.exec("INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Responsabile, "
                                 "Descrizione, ImportoBak, Importo) VALUES (1, 2014, '7', 0, 10, 1, '1010100', "
                                 "'ROSSI', 'Spesa di prova', 9.5, 9.5)");
    const QString path = store.path("documento.xlsx");
    const Result result = run(QStringList{"report"} + args + QStringList{"--out", path});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, "Stampa scritta: " + path + "\n");
    XlsxReader reader(path);
    // The workbook holds exactly one sheet, named for the report.
    QCOMPARE(reader.sheetNames(), QStringList{sheet});
    XlsxReader::Row row;
    QStringList texts;
    // Gathers every cell text of the sheet; the order does not matter.
    while (reader.nextRow(row))
        for (const XlsxReader::Cell& c : std::as_const(row.cells))
            texts.append(c.text);
    QVERIFY2(texts.contains(cell), qPrintable(texts.join(" | ")));
}

void TestOstrelctl::yearReports_data()
{
    QTest::addColumn<bool>("yearStore");
    // Each row picks the store (year 2024 or the default extraordinary one), the report arguments
    // and output file, and the expected status and text.
    QTest::addColumn<QStringList>("args"); // after "report", before "--out"
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected"); // in the file written, or on standard error

    QTest::newRow("fpv as JSON") << true << QStringList{"fpv"} << "fpv.json" << 0
                                 << "\"fondo_iniziale\": 1650.25";
    QTest::newRow("variation as JSON") << true << QStringList{"variation"} << "variazione.json" << 0
                                       << "\"totale_entrate\": 2150.25";
    QTest::newRow("checks as JSON") << true << QStringList{"checks"} << "verifiche.json" << 0
                                    << "\"code\": \"reimputazioni_non_ammesse\", \"count\": 2";
    // PDF and XLSX are checked by their leading bytes: "%PDF" and the "PK" of a ZIP archive.
    QTest::newRow("by-year as PDF") << true << QStringList{"by-year"} << "per-anno.pdf" << 0 << "%PDF";
    QTest::newRow("eliminations as RTF") << true << QStringList{"eliminations"} << "eliminazioni.rtf" << 0
                                         << "Motivazione: Credito di dubbia esigibilit";
    QTest::newRow("stralcio as XLSX") << true << QStringList{"stralcio"} << "stralcio.xlsx" << 0 << "PK";
    QTest::newRow("an option the year's documents do not take")
        << true << QStringList{"reimputations", "--kind", "E"} << "r.pdf" << 1 << "Uso: ostrelctl";
    QTest::newRow("all51 in a store of 2024")
        << true << QStringList{"all51"} << "all51.pdf" << 1
        << "Stampa non scritta: La stampa \"all51\" è del riaccertamento straordinario dei residui al 31/12/2014: "
           "l'archivio contiene il riaccertamento ordinario dei residui al 31/12/2024";
    QTest::newRow("detail in a store of 2024") << true << QStringList{"detail", "--kind", "U"} << "d.xlsx" << 1
                                               << "La stampa \"detail\" è del riaccertamento straordinario";
    QTest::newRow("fpv in the extraordinary store")
        << false << QStringList{"fpv"} << "fpv.json" << 1
        << "Stampa non scritta: La stampa \"fpv\" è del riaccertamento ordinario di un esercizio: l'archivio "
           "contiene il riaccertamento straordinario dei residui al 31/12/2014, le cui stampe sono detail, all51, "
           "all52, checks.";
}

// The year's documents from a store of 2024, each in the form asked; a
// document of the other reassessment refused, and no file written.
void TestOstrelctl::yearReports()
{
    QFETCH(bool, yearStore);
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QFETCH(int, status);
    QFETCH(QString, expected);
    TestStore store;
    // All templates are copied so that PDF and RTF outputs can be laid out.
    for (const QString& name : QDir(OSTREL_TEMPLATES).entryList({"*.html"}))
        QFile::copy(QDir(OSTREL_TEMPLATES).filePath(name), store.path(name));
    if (yearStore)
        makeYearStore(store, 2024, QStringLiteral(OSTREL_YEAR_FIXTURE));
    // The test's own connection is closed before ostrelctl opens the store.
    store.tables().cnOstrel.close();
    const QString path = store.path(out);
    const Result result = run(QStringList{"report"} + args + QStringList{"--out", path});
    QCOMPARE(result.status, status);
    if (status != 0) {
        QVERIFY2(result.err.contains(expected), qPrintable(result.err));
        // A refused report writes no file at all.
        QVERIFY(!QFile::exists(path));
        return;
    }
    QCOMPARE(result.out, "Stampa scritta: " + path + "\n");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is decoded as UTF-8 only to search for the expected text.
    QVERIFY2(QString::fromUtf8(file.readAll()).contains(expected), qPrintable(expected));
}

void TestOstrelctl::worklistRoundTrip_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("CSV") << "csv";
    QTest::newRow("XLSX") << "xlsx";
    QTest::newRow("XLSX saved again by LibreOffice") << "libreoffice";
}

// Sector 3 of the store of 2024 takes its worklist from ostrelctl, fills it
// in and gives it back: the year's documents show what it filled.
void TestOstrelctl::worklistRoundTrip()
{
    QFETCH(QString, form);
    // LibreOffice is needed only for the third form, which re-saves the filled workbook.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (form == "libreoffice" && soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed: scripts/install-deps installs it");
    TestStore store;
    makeYearStore(store, 2024, QStringLiteral(OSTREL_YEAR_FIXTURE));
    // Clears sector 3's outcome columns in both tables, so its worklist starts blank and only the
    // values below end up in the store.
    for (const char* table : {"tEntrate", "tUscite"})
        store.tables().cnOstrel.exec(QStringLiteral("UPDATE %1 SET ResEliminato = NULL, ResAnno1 = NULL, ResAnno2 = NULL, "
                                                    "ResAnno3 = NULL, ResOltre = NULL, ResMantenuto = NULL, Causa = NULL, "
                                                    "Motivazione = NULL WHERE CodResp = 3")
                                         .arg(table));

    // What the sector writes, by residue; "150,00" stays a text in the sheet.
    const QMap<QString, QMap<QString, QString>> filled{
        {"E 2023 5", {{"eliminato", "80"}, {"causa", "inesigibile"}, {"motivazione", "Debitore irreperibile"}}},
        {"E 2024 2", {{"reimputato_n1", "600"}}},
        {"U 2024 12", {{"reimputato_n2", "500"}}},
        {"U 2024 13", {{"reimputato_n1", "150,00"}, {"mantenuto", "50"}}},
    };
    const bool csv = form == "csv";
    const QString worklist = store.path(csv ? "settore3.csv" : "settore3.xlsx");
    Result result = run({"worklist", "--sector", "3", "--out", worklist});
    QCOMPARE(result.status, 0);
    QString sheet = store.path(csv ? "esiti.csv" : "esiti.xlsx");
    QStringList seen;
    if (csv) {
        QFile file(worklist);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The worklist is UTF-8 with a BOM before the header, which must be stripped before
        // columns are looked up by name.
        QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
        const QStringList header = lines.first().remove(QChar(0xFEFF)).split(u';');
        for (int i = 1; i < lines.size(); ++i) {
            QStringList fields = lines[i].split(u';');
            const QString key = QStringList{fields[header.indexOf("tipo")], fields[header.indexOf("anno")],
                                            fields[header.indexOf("numero")]}
                                    .join(u' ');
            // Rows not in the map keep their fields and are written back unchanged.
            const QMap<QString, QString> values = filled.value(key);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                fields[header.indexOf(it.key())] = it.value();
            if (!values.isEmpty())
                seen.append(key);
            lines[i] = fields.join(u';');
        }
        store.writeFile("esiti.csv", lines.join("\r\n").toUtf8());
    } else {
        // Typed into the empty cells the worklist leaves for the outcomes.
        const Sheet written(worklist);
        // Row index of the header: the row whose "tipo" column reads "tipo". Rows up to it are
        // skipped.
        const int header = written.find(written.column("tipo"), "tipo");
        XlsxReader reader(worklist);
        // The cells are edited in the sheet's raw XML rather than rebuilt.
        QString xml = QString::fromUtf8(reader.part("xl/worksheets/sheet1.xml"));
        for (auto r = written.rows.cbegin(); r != written.rows.cend(); ++r) {
            if (r.key() <= header)
                continue;
            const QString key = QStringList{written.text(r.key(), written.column("tipo")),
                                            written.text(r.key(), written.column("anno")),
                                            written.text(r.key(), written.column("numero"))}
                                    .join(u' ');
            const QMap<QString, QString> values = filled.value(key);
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                // The column index becomes a single letter from A, which covers only columns up to
                // Z. Sheet rows count from 0, XLSX rows from 1.
                const QString ref = QChar(u'A' + written.column(it.key())) + QString::number(r.key() + 1);
                // The worklist leaves each outcome cell as an empty self-closed element, possibly
                // styled.
                const QRegularExpression empty(QStringLiteral("<c r=\"%1\"( s=\"\\d+\")?/>").arg(ref));
                QVERIFY2(xml.contains(empty), qPrintable(ref));
                bool number = false;
                it.value().toDouble(&number);
                // A value that parses as a number becomes a numeric cell; any other text, such as
                // "150,00", becomes an inline string. \1 keeps the cell's style.
                xml.replace(empty, number ? QStringLiteral("<c r=\"%1\"\\1><v>%2</v></c>").arg(ref, it.value())
                                          : QStringLiteral("<c r=\"%1\"\\1 t=\"inlineStr\"><is><t>%2</t></is></c>")
                                                .arg(ref, it.value()));
            }
            if (!values.isEmpty())
                seen.append(key);
        }
        // The workbook is rebuilt from its known parts with the edited sheet XML. A part the
        // worklist lacks reads as empty and is left out.
        QList<QPair<QByteArray, QByteArray>> parts;
        for (const char* name : {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                                 "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                 "xl/theme/theme1.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
            const QByteArray bytes = QByteArray(name) == "xl/worksheets/sheet1.xml" ? xml.toUtf8()
                                                                                     : reader.part(name);
            if (!bytes.isEmpty())
                parts.append({name, bytes});
        }
        store.writeFile("esiti.xlsx", storedZip(parts));
    }
    seen.sort();
    // QMap keys come sorted, so a sorted seen list must equal them exactly.
    QCOMPARE(seen, QStringList(filled.keys()));
    if (form == "libreoffice") {
        const QString out = store.path("libreoffice");
        QProcess convert;
        convert.setProcessChannelMode(QProcess::MergedChannels);
        // A profile inside the test folder keeps soffice away from the user's own settings, and
        // headless mode needs no display.
        convert.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(store.path("profilo")).toString(),
                                "--headless", "--convert-to", "xlsx", "--outdir", out, sheet});
        QVERIFY(convert.waitForFinished(240000));
        sheet = out + "/esiti.xlsx";
        QVERIFY2(QFile::exists(sheet), convert.readAll().constData());
        // The re-saved workbook keeps its texts in shared strings rather than inline, so the
        // outcomes reader must handle that form too.
        QVERIFY(!XlsxReader(sheet).part("xl/sharedStrings.xml").isEmpty());
    }

    result = run({"outcomes", sheet});
    QCOMPARE(result.status, 0);
    // Four residues were filled, and all four are registered from the file.
    QCOMPARE(result.out, QStringLiteral("Esiti registrati: 4 residui da %1\n").arg(QDir::toNativeSeparators(sheet)));

    // The fund: sector 3 holds the whole capital account, by hand
    // F = max(0, 650 - 600) = 50; 2025: 50 - (150 - 600) = 500; 2026: 500 - 500 = 0.
    QCOMPARE(run({"report", "fpv", "--out", store.path("fpv.json")}).status, 0);
    QFile fpv(store.path("fpv.json"));
    QVERIFY(fpv.open(QIODevice::ReadOnly));
    const QJsonObject fund = QJsonDocument::fromJson(fpv.readAll()).object();
    const QJsonObject capital = fund["conto_capitale"].toObject();
    QCOMPARE(capital["fondo_iniziale"].toDouble(), 50.0);
    QStringList years;
    for (const QJsonValue& y : capital["anni"].toArray())
        years.append(QStringLiteral("%1: %2 %3 %4")
                         .arg(y["anno"].toString())
                         .arg(y["spese_reimputate"].toDouble(), 0, 'f', 2)
                         .arg(y["entrate_reimputate"].toDouble(), 0, 'f', 2)
                         .arg(y["fondo_fine"].toDouble(), 0, 'f', 2));
    // Each year shows spese_reimputate, entrate_reimputate and fondo_fine to two decimals.
    QCOMPARE(years, QStringList({"2025: 150.00 600.00 500.00", "2026: 500.00 0.00 0.00", "2027: 0.00 0.00 0.00",
                                 "oltre: 0.00 0.00 0.00"}));
    QCOMPARE(capital["residuo_finale"].toDouble(), 0.0);
    // The other sectors' residues as they were.
    QCOMPARE(fund["parte_corrente"]["fondo_iniziale"].toDouble(), 1650.25);

    // The lists: each residue's line shows what the sector filled.
    struct Line {
        const char* document;
        const char* sheet;
        const char* anno;
        const char* numero;
        const char* column;
        const char* text;
    };
    // Each entry names the document, the sheet, the residue (by Anno and Numero), the column and
    // the text expected there. The causa comes back capitalised, "150,00" comes back as 150, and a
    // reimputation column shows as its year.
    const Line lines[] = {
        {"eliminations", "Residui attivi", "2023", "5", "Eliminato", "80"},
        {"eliminations", "Residui attivi", "2023", "5", "Causa", "Inesigibile"},
        {"eliminations", "Residui attivi", "2023", "5", "Motivazione", "Debitore irreperibile"},
        {"reimputations", "Residui attivi", "2024", "2", "Reimputato", "600"},
        {"reimputations", "Residui attivi", "2024", "2", "Esercizio di reimputazione", "esercizio 2025"},
        {"reimputations", "Residui passivi", "2024", "12", "Reimputato", "500"},
        {"reimputations", "Residui passivi", "2024", "12", "Esercizio di reimputazione", "esercizio 2026"},
        {"reimputations", "Residui passivi", "2024", "13", "Reimputato", "150"},
        {"by-year", "Residui passivi", "2024", "13", "Mantenuto", "50"},
    };
    QMap<QString, QString> documents;
    for (const Line& line : lines) {
        // Each document is written once, on its first use, and reused for the later lines.
        QString& path = documents[line.document];
        if (path.isEmpty()) {
            path = store.path(QString(line.document) + ".xlsx");
            QCOMPARE(run({"report", line.document, "--out", path}).status, 0);
        }
        const Sheet read(path, line.sheet);
        int row = -1;
        // The first row whose Anno and Numero match; at least one match must be found.
        for (auto r = read.rows.cbegin(); r != read.rows.cend() && row < 0; ++r)
            if (read.text(r.key(), read.column("Anno")) == line.anno
                && read.text(r.key(), read.column("Numero")) == line.numero)
                row = r.key();
        // Row 0 holds the header, so a real match has a row above 0.
        QVERIFY2(row > 0, qPrintable(QStringLiteral("%1 %2 %3").arg(line.document, line.anno, line.numero)));
        QCOMPARE(read.text(row, read.column(line.column)), QString(line.text));
    }
}

QTEST_GUILESS_MAIN(TestOstrelctl)
#include "tst_ostrelctl.moc"
