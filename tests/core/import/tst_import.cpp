/*
 * Qt Test cases for ResidueImport, which replaces tEntrate and tUscite with the residues read from
 * 97RIAE14.TXT and 97RIAU14.TXT. init gives each test a fresh TestStore holding the rows OLD1 and
 * OLD2 in tEntrate and OLDU in tUscite, so when both() returns "OLD1,OLD2/OLDU" nothing was
 * changed. line() builds one valid residue line. The tests write files, run Importa or importBoth
 * with the store's feedback or a scripted subclass, and check rows, error texts, message boxes and
 * the copies listed by StoreCopies. The cases cover field mapping, refusals that name file and
 * line, encoding and size limits, a full disk, the copy taken before typed work is replaced, the
 * pruning of copies, the confirmation question and a stop asked mid-import.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/import/ResidueImport.h"
#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <QTest>

using namespace ostrel;

class TestImport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eachFileFeedsItsTable();
    void fieldsGoToTheirColumns();
    void blankDescriptionTakesChapterDescription();
    void emptyLinesYieldNoRow_data();
    void emptyLinesYieldNoRow();
    void refusalNamesFileAndLine_data();
    void refusalNamesFileAndLine();
    void largestAmountsAndDistinctSubsAreImported();
    void fileChangedWhileReadIsRefused();
    void missingFileIsReportedAndTableKept();
    void fileThatIsNoResidueTextIsRefused_data();
    void fileThatIsNoResidueTextIsRefused();
    void windows1252AccentsAreNotMistakenForUtf8();
    void fullDiskKeepsOldRows();
    void loneCarriageReturnIsText();
    void readingIsBounded_data();
    void readingIsBounded();
    void typedWorkIsCopiedFirst();
    void copiesBeyondTheLastTenGo();
    void registeredWorkIsAskedAbout_data();
    void registeredWorkIsAskedAbout();
    void workRegisteredMeanwhileIsAskedAgainAndCopied();
    void stopAskedChangesNothing_data();
    void stopAskedChangesNothing();

private:
    // Builds one residue line: seventeen pieces joined by '|', with the first and last empty, so
    // the line starts and ends with '|' and holds the 15 fields that the error messages count.
    static QString line(const QString& numero, const QString& descrizione = "Descrizione",
                        const QString& importo = "100,50", const QString& sub = "0");
    int count(const QString& table) const
    {
        return m_store->scalar("SELECT COUNT(*) FROM " + table).toInt();
    }
    // What both tables hold, to see them left as they were.
    QString both() const
    {
        // Numero of both tables in Id order, joined by commas, with '/' between the tables, e.g.
        // "OLD1,OLD2/OLDU" straight after init.
        return m_store->scalar("SELECT (SELECT group_concat(Numero) FROM (SELECT Numero FROM tEntrate ORDER BY Id) e) "
                               "|| '/' || "
                               "(SELECT group_concat(Numero) FROM (SELECT Numero FROM tUscite ORDER BY Id) u)")
            .toString();
    }
    // The revenue file valid, the expenditure file as given: both are
    // refused, tEntrate too. Returns the error's text.
    QString refusedWithValidRevenues(const QByteArray& expenditures);
    // Sets ResEliminato and Causale1 on the rows with Id up to rows. This is the registered work
    // that the import asks about and copies before replacing it.
    void typeWork(int rows)
    {
        m_store->tables().cnOstrel.exec(
            QStringLiteral("UPDATE tEntrate SET ResEliminato = 1, Causale1 = 'typed' WHERE Id <= %1").arg(rows));
    }
    std::unique_ptr<TestStore> m_store;
};

QString TestImport::line(const QString& numero, const QString& descrizione, const QString& importo,
                         const QString& sub)
{
    // The amount is written with a decimal comma, "100,50", and reaches the table as 100.5.
    return QStringList{"", "E", "1020", "5", "00", "Canoni d'affitto città", "3010100", "RES", numero,
                       sub, "2014", descrizione, importo, "7", "D'ANGELO MARIA", "FINE", ""}
        .join('|');
}

void TestImport::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->tables().cnOstrel.exec(
        "INSERT INTO tEntrate (Id, Numero) VALUES (1, 'OLD1'), (2, 'OLD2')");
    m_store->tables().cnOstrel.exec("INSERT INTO tUscite (Id, Numero) VALUES (1, 'OLDU')");
}

void TestImport::cleanup()
{
    m_store.reset();
}

void TestImport::eachFileFeedsItsTable()
{
    m_store->writeLines("97RIAE14.TXT", {line("E1"), line("E2")});
    m_store->writeLines("97RIAU14.TXT", {line("U1")});
    ResidueImport import(m_store->tables(), m_store->feedback());
    // Importa returns the number of rows written. Ids are given from 1 again, as the "1E1,2E2"
    // check shows.
    QCOMPARE(import.Importa(ResidueKind::Revenue), 2);
    QCOMPARE(import.Importa(ResidueKind::Expenditure), 1);
    QCOMPARE(m_store->scalar("SELECT group_concat(Id || Numero) FROM tEntrate").toString(),
             QStringLiteral("1E1,2E2"));
    QCOMPARE(m_store->scalar("SELECT group_concat(Numero) FROM tUscite").toString(),
             QStringLiteral("U1"));
}

void TestImport::fieldsGoToTheirColumns()
{
    m_store->writeLines("97RIAU14.TXT", {line("123", "Fattura dell'Edil Città", "1234,56", "2")});
    ResidueImport(m_store->tables(), m_store->feedback()).Importa(ResidueKind::Expenditure);
    // ImportoBak takes the same amount as Importo, and ResAnno1 stays NULL: an imported residue
    // has no split yet.
    QCOMPARE(m_store
                 ->scalar("SELECT Cap || '|' || Art || '|' || Oggetto || '|' || UEB || '|' || Numero || "
                          "'|' || Sub || '|' || Anno || '|' || Descrizione || '|' || Importo || '|' || "
                          "CodResp || '|' || Responsabile || '|' || ImportoBak || '|' || FlCop1 || Gara "
                          "|| '|' || COALESCE(CAST(ResAnno1 AS TEXT), 'null') FROM tUscite")
                 .toString(),
             QStringLiteral("1020|5|Canoni d'affitto città|3010100|123|2|2014|Fattura dell'Edil "
                            "Città|1234.56|7|D'ANGELO MARIA|1234.56|00|null"));
}

void TestImport::blankDescriptionTakesChapterDescription()
{
    // A description of a single blank counts as empty and is replaced by the chapter's
    // description.
    m_store->writeLines("97RIAE14.TXT", {line("1", " ")});
    ResidueImport(m_store->tables(), m_store->feedback()).Importa(ResidueKind::Revenue);
    QCOMPARE(m_store->scalar("SELECT Descrizione FROM tEntrate").toString(),
             QStringLiteral("Canoni d'affitto città"));
}

void TestImport::emptyLinesYieldNoRow_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty file") << QStringList{} << 0;
    QTest::newRow("extra empty line at the end") << QStringList{line("1"), ""} << 1;
    // A line of nothing but separators and blanks is treated like an empty line: no row and no
    // error.
    QTest::newRow("line of separators and blanks") << QStringList{line("1"), " | |\t"} << 1;
}

void TestImport::emptyLinesYieldNoRow()
{
    QFETCH(QStringList, lines);
    QFETCH(int, rows);
    m_store->writeLines("97RIAE14.TXT", lines);
    QCOMPARE(ResidueImport(m_store->tables(), m_store->feedback()).Importa(ResidueKind::Revenue), rows);
    QCOMPARE(count("tEntrate"), rows);
}

QString TestImport::refusedWithValidRevenues(const QByteArray& expenditures)
{
    m_store->writeLines("97RIAE14.TXT", {line("E1"), line("E2"), line("E3")});
    m_store->writeFile("97RIAU14.TXT", expenditures);
    DataSet& tEntrate = m_store->tables().tEntrate;
    // The open tEntrate cursor must keep its row count and return to Browse, not only the stored
    // rows.
    const int cursorRows = tEntrate.recordCount();
    QString message;
    try {
        ResidueImport(m_store->tables(), m_store->feedback()).importBoth();
        // No exception: "imported" makes the caller's check for the refusal text fail.
        message = "imported";
    } catch (const Error& e) {
        message = e.message();
    }
    if (both() != "OLD1,OLD2/OLDU" || tEntrate.recordCount() != cursorRows
        || tEntrate.state() != DataSet::State::Browse)
        message += " - and the tables changed: " + both();
    return message;
}

void TestImport::refusalNamesFileAndLine_data()
{
    QTest::addColumn<QByteArray>("expenditures");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    const auto lines = [](const QStringList& l) { return Ansi::encode(l.join("\r\n") + "\r\n"); };
    const auto between = [&](const QString& bad) { return lines({line("1"), bad, line("3")}); };
    QTest::newRow("decimal point") << between(line("2", "x", "100.50")) << 2
                                   << "'100.50' non è un numero valido per il campo 'Importo'";
    // 40000 is beyond a two-byte integer (at most 32767).
    QTest::newRow("sub over int2") << between(line("2", "x", "1", "40000")) << 2 << "Il valore 40000 del campo 'Sub'";
    QTest::newRow("letters in chapter") << between(QString(line("2")).replace("|1020|", "|10A0|")) << 2
                                        << "'10A0' non è un valore intero valido per il campo 'Cap'";
    QTest::newRow("number too long for the store") << between(line("123456789")) << 2
                                                   << "Il campo Numero accetta al massimo 8";
    QTest::newRow("five fields") << between("|E|1020|5|00|Canoni|") << 2
                                 << "la riga ha 5 campi, mentre una riga di residuo ne ha 15";
    // An empty field written as "||" is no field: every later one would move down.
    QTest::newRow("doubled separator") << between(QString(line("2")).replace("|5|00|", "|5||")) << 2
                                       << "la riga ha 14 campi";
    QString cut = line("2", "x", "2563,25");
    // Cuts the text right after "2563,2", so the file ends inside the amount with no line end.
    cut.truncate(cut.indexOf("2563,2") + 6);
    QTest::newRow("last line cut in its amount") << lines({line("1")}) + Ansi::encode(cut) << 2
                                                 << "l'ultima riga non termina con il ritorno a capo";
    QTest::newRow("line ending in a bare CR")
        << Ansi::encode(line("1") + "\r\n" + line("2") + "\r" + line("3") + "\r\n") << 2
        << "la riga ha 31 campi, mentre una riga di residuo ne ha 15 separati da \"|\" (contiene un ritorno a capo CR";
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten.append(line(QString::number(i)));
    // With CR only, the whole file is one line: ten lines of 15 fields, plus one field for each of
    // the ten CRs, gives 160.
    QTest::newRow("CR-only line ends") << Ansi::encode(ten.join("\r") + "\r") << 1 << "la riga ha 160 campi";
    QTest::newRow("same residue again") << lines({line("1"), line("7"), line("7", "y"), line("7", "z")}) << 3
                                        << "il residuo 2014 / 7 (anno, numero e sub) è già alla riga 2";
    // A sub other than 0 is written after the number with " - ".
    QTest::newRow("same residue, another sub") << lines({line("7", "x", "1", "1"), line("7", "x", "1", "1")}) << 2
                                               << "il residuo 2014 / 7 - 1 (anno, numero e sub) è già alla riga 1";
    QTest::newRow("amount of 30 digits") << between(line("2", "x", QString(30, '9'))) << 2
                                         << "è oltre € 9.999.999.999,99, il massimo che il programma tratta";
    QTest::newRow("amount 1e300") << between(line("2", "x", "1e300")) << 2 << "l'importo 1e300 del campo 'Importo' è oltre";
    // -10000000000 is one unit beyond the bound shown in the message for the 30-digit case.
    QTest::newRow("amount just beyond") << between(line("2", "x", "-10000000000")) << 2 << "è oltre";
}

void TestImport::refusalNamesFileAndLine()
{
    QFETCH(QByteArray, expenditures);
    QFETCH(int, line);
    QFETCH(QString, message);
    const QString error = refusedWithValidRevenues(expenditures);
    QVERIFY2(error.contains(message), qPrintable(error));
    // Every refusal opens with the line number and the full path of the expenditure file, and says
    // that nothing was changed.
    QVERIFY2(error.startsWith(QStringLiteral("Importazione annullata alla riga %1 del file '").arg(line)
                              + m_store->path("97RIAU14.TXT") + "', nessun dato è stato modificato: "),
             qPrintable(error));
}

void TestImport::largestAmountsAndDistinctSubsAreImported()
{
    // The bounds themselves, positive and negative, are accepted. The same number with sub 0 and
    // sub 1 makes two residues, not a duplicate.
    m_store->writeLines("97RIAE14.TXT", {line("1", "x", "9999999999,99"), line("1", "x", "-9999999999,99", "1"),
                                         line("2", "x", "0,5")});
    QCOMPARE(ResidueImport(m_store->tables(), m_store->feedback()).Importa(ResidueKind::Revenue), 3);
    QCOMPARE(m_store->scalar("SELECT group_concat(Importo, ';') FROM tEntrate").toString(),
             QStringLiteral("9999999999.99;-9999999999.99;0.5"));
}

void TestImport::fileChangedWhileReadIsRefused()
{
    // The accounting product still writing the file while it is read.
    class Appending : public OperationFeedback {
    public:
        QString path;
        int calls = 0;
        void progress(const QString&, int, int) override
        {
            // The first call comes before any byte is read.
            if (calls++ == 0 || path.isEmpty())
                return;
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("|E|1020|5|00|x|3010100|RES|99|0|2014|x|1,00|7|Z|FINE|\r\n");
            path.clear();
        }
    } feedback;
    // path is set before the file is written, but nothing is appended until the import calls
    // progress.
    feedback.path = m_store->path("97RIAE14.TXT");
    m_store->writeLines("97RIAE14.TXT", {line("1"), line("2")});
    try {
        ResidueImport(m_store->tables(), feedback).Importa(ResidueKind::Revenue);
        QFAIL("imported");
    } catch (const Error& e) {
        // path was cleared, so the refusal follows a real change to the file.
        QVERIFY2(feedback.path.isEmpty(), "the file was not changed");
        QVERIFY2(e.message().startsWith("Il file '" + m_store->path("97RIAE14.TXT") + "' non è un file di residui "
                                        "valido: è cambiato mentre veniva letto"),
                 qPrintable(e.message()));
    }
    QCOMPARE(both(), QStringLiteral("OLD1,OLD2/OLDU"));
}

void TestImport::missingFileIsReportedAndTableKept()
{
    // As the program always did: tEntrate is replaced, then tUscite is named.
    m_store->writeLines("97RIAE14.TXT", {line("1")});
    ResidueImport import(m_store->tables(), m_store->feedback());
    QVERIFY_THROWS_EXCEPTION(EAbort, import.importBoth());
    QCOMPARE(m_store->boxes().texts(),
             QStringList{"Non è stato trovato il file che serve a generare la tabella tUscite"});
    // The missing file is told in an error box, then EAbort ends the import.
    QCOMPARE(m_store->boxes().shown().first().kind, ScriptedMessageBoxes::Kind::Error);
    QCOMPARE(both(), QStringLiteral("1/OLDU"));
    QCOMPARE(import.rows(ResidueKind::Revenue), 1);
    // -1 shows that tUscite was not imported at all, which differs from 0 rows imported.
    QCOMPARE(import.rows(ResidueKind::Expenditure), -1);

    // Without the revenue file nothing is touched.
    QFile::remove(m_store->path("97RIAE14.TXT"));
    m_store->writeLines("97RIAU14.TXT", {line("U1")});
    m_store->boxes().clear();
    // The revenue file is now missing, so the import stops before either table is touched: both()
    // is still "1/OLDU".
    QVERIFY_THROWS_EXCEPTION(EAbort, import.importBoth());
    QCOMPARE(m_store->boxes().texts(),
             QStringList{"Non è stato trovato il file che serve a generare la tabella tEntrate"});
    QCOMPARE(both(), QStringLiteral("1/OLDU"));
}

void TestImport::fileThatIsNoResidueTextIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = line("1").toLatin1() + "\r\n";
    QTest::newRow("UTF-8") << (line("1") + "\r\n" + line("2")).toUtf8() << "UTF-8";
    QTest::newRow("UTF-8 byte order mark") << "\xEF\xBB\xBF" + good << "UTF-8";
    QTest::newRow("UTF-8 after a bad value") << (line("1", "x", "1.5") + "\r\n" + line("2", "Città")).toUtf8()
                                             << "UTF-8";
    QTest::newRow("NUL byte on the third line")
        << good + good + QByteArray("|E|1020|5|\0|x|\r\n", 15) << "la riga 3 contiene un carattere nullo";
    QTest::newRow("1 MB line") << good + QByteArray(1 << 20, 'x') + "\r\n" + good
                               << "la riga 2 supera i 4096 caratteri";
    QTest::newRow("1 MB line without end") << QByteArray(1 << 20, '|') << "la riga 1 supera i 4096 caratteri";
    // A line of 4097 characters is too long even though its CR LF follows it.
    QTest::newRow("4097 characters and CR LF") << good + QByteArray(4097, 'x') + "\r\n"
                                               << "la riga 2 supera i 4096 caratteri";
}

void TestImport::fileThatIsNoResidueTextIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString error = refusedWithValidRevenues(bytes);
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY2(error.endsWith("Nessun dato è stato modificato."), qPrintable(error));
    // The refusal of a file that is not residue text stays short, with no dump of the file.
    QVERIFY(error.size() < 400);
}

void TestImport::windows1252AccentsAreNotMistakenForUtf8()
{
    // "è" followed by "©" in Windows-1252 is E8 A9: not a valid UTF-8 sequence.
    m_store->writeLines("97RIAE14.TXT", {line("1", "Caff\u00e8\u00a9 \u20ac")});
    QCOMPARE(ResidueImport(m_store->tables(), m_store->feedback()).Importa(ResidueKind::Revenue), 1);
    QCOMPARE(m_store->scalar("SELECT Descrizione FROM tEntrate").toString(),
             QString("Caff\u00e8\u00a9 \u20ac"));
}

void TestImport::fullDiskKeepsOldRows()
{
    QStringList lines;
    // The lines are built before the skip, but nothing is written unless the store is local.
    for (int i = 0; i < 2000; ++i)
        lines.append(line(QString::number(i)));
    SKIP_ON_SERVER("the full disk is played by the local file's page limit");
    m_store->writeLines("97RIAE14.TXT", lines);
    LocalStore& cn = m_store->tables().cnOstrel;
    // The store may not grow: as a disk with no room left.
    StoreRows count = cn.exec("PRAGMA page_count");
    QVERIFY(count.next());
    // Limits the file to the pages it already has, so any insert that needs a new page fails as on
    // a full disk.
    cn.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(count.value(0).toInt()));
    try {
        ResidueImport(m_store->tables(), m_store->feedback()).Importa(ResidueKind::Revenue);
        QFAIL("imported on a full disk");
    } catch (const Error& e) {
        QVERIFY2(e.message().contains("il disco è pieno"), qPrintable(e.message()));
        QVERIFY2(e.message().contains("nessun dato è stato modificato"), qPrintable(e.message()));
    }
    QCOMPARE(m_store->scalar("SELECT group_concat(Numero) FROM tEntrate").toString(), QStringLiteral("OLD1,OLD2"));
    // After the failure the old rows are still there and the cursor is back in Browse.
    QCOMPARE(m_store->tables().tEntrate.state(), DataSet::State::Browse);
}

void TestImport::loneCarriageReturnIsText()
{
    // LF and CR LF end lines; a CR alone is a character of its field.
    m_store->writeFile("97RIAE14.TXT", (line("1", "Canoni\rarretrati") + "\n" + line("2") + "\r\n" + line("3")
                                        + "\n")
                                           .toLatin1());
    QCOMPARE(ResidueImport(m_store->tables(), m_store->feedback()).Importa(ResidueKind::Revenue), 3);
    QCOMPARE(m_store->scalar("SELECT group_concat(Numero || '=' || Descrizione, ';') FROM tEntrate").toString(),
             QStringLiteral("1=Canoni\rarretrati;2=Descrizione;3=Descrizione"));
}

void TestImport::readingIsBounded_data()
{
    QTest::addColumn<QString>("target"); // what 97RIAE14.TXT is
    QTest::addColumn<QString>("message");
    QTest::newRow("over 512 MB") << "big" << "è di 513 MB, mentre un file di residui non supera i 512 MB";
    QTest::newRow("a device") << "/dev/zero" << "non è un file ordinario";
}

void TestImport::readingIsBounded()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    const QString path = m_store->path("97RIAE14.TXT");
    if (target == "big") {
        QFile big(path);
        // Sparse: nothing of it is written, nor read.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize((qint64(512) << 20) + 1));
    } else {
#ifdef Q_OS_WIN
        QSKIP("no devices to link to on Windows");
#endif
        // 97RIAE14.TXT becomes a link to a device, which has no end to read to.
        QVERIFY(QFile::link(target, path));
    }
    // A valid expenditure file, so the refusal can only come from the revenue one.
    m_store->writeLines("97RIAU14.TXT", {line("U1")});
    try {
        ResidueImport(m_store->tables(), m_store->feedback()).importBoth();
        QFAIL("imported");
    } catch (const Error& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().endsWith("Nessun dato è stato modificato."), qPrintable(e.message()));
    }
    QCOMPARE(both(), QStringLiteral("OLD1,OLD2/OLDU"));
}

void TestImport::typedWorkIsCopiedFirst()
{
    // Row 1 holds typed work, so the import asks first. The queued yes lets it go on, and a copy
    // is taken.
    typeWork(1);
    m_store->writeLines("97RIAE14.TXT", {line("E1"), line("E2")});
    m_store->writeLines("97RIAU14.TXT", {line("U1")});
    m_store->boxes().queueAnswer(true);
    ResidueImport(m_store->tables(), m_store->feedback()).importBoth();
    QCOMPARE(both(), QStringLiteral("E1,E2/U1"));
    LocalStore& cn = m_store->tables().cnOstrel;
    const QStringList copies = StoreCopies::list(cn);
    QCOMPARE(copies.size(), 1);
    // On the server a copy is a schema named copia_YYYYMMDD_HHMMSS; locally it is a file
    // dbOstrel-YYYYMMDD-HHMMSS.db.
    const QRegularExpression name(TestStore::onServer() ? "^copia_\\d{8}_\\d{6}$" : "/dbOstrel-\\d{8}-\\d{6}\\.db$");
    QVERIFY2(name.match(copies[0]).hasMatch(), qPrintable(copies[0]));
    // Two boxes: the question, then a notice that names the copy with native separators.
    QCOMPARE(m_store->boxes().shown().size(), 2);
    QCOMPARE(m_store->boxes().shown().last().kind, ScriptedMessageBoxes::Kind::Information);
    QVERIFY(m_store->boxes().texts().last().contains(QDir::toNativeSeparators(copies[0])));
#ifndef Q_OS_WIN
    if (!TestStore::onServer())
        QVERIFY(isOwnerOnly(copies[0]));
#endif
    {
        LocalStore copy("copy");
        copy.setDataSource(cn.copySource(copies[0]));
        // The copy holds both old rows, with row 1's typed work.
        StoreRows q = copy.exec("SELECT COUNT(*), SUM(CASE WHEN Numero = 'OLD1' AND Causale1 = 'typed' THEN 1 END) "
                                "FROM tEntrate");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        QCOMPARE(q.value(1).toInt(), 1);
    }

    // The restore brings the typed work back.
    StoreCopies::restore(cn, copies[0], m_store->feedback());
    QCOMPARE(both(), QStringLiteral("OLD1,OLD2/OLDU"));
    QCOMPARE(m_store->scalar("SELECT Causale1 FROM tEntrate WHERE Id = 1").toString(), QStringLiteral("typed"));

    // Without typed work there is nothing to keep.
    m_store->tables().cnOstrel.exec("UPDATE tEntrate SET ResEliminato = NULL, Causale1 = ''");
    ResidueImport(m_store->tables(), m_store->feedback()).importBoth();
    QCOMPARE(StoreCopies::list(cn).size(), 1);
}

void TestImport::copiesBeyondTheLastTenGo()
{
    LocalStore& cn = m_store->tables().cnOstrel;
    const bool server = TestStore::onServer();
    // Old copies, and something that only looks like one.
    for (int day = 1; day <= 12; ++day) {
        if (server)
            cn.exec(QStringLiteral("CREATE SCHEMA copia_201501%1_080000").arg(day, 2, 10, QChar('0')));
        else
            m_store->writeFile(QStringLiteral("dbOstrel-201501%1-080000.db").arg(day, 2, 10, QChar('0')), "old");
    }
    if (server)
        cn.exec("CREATE SCHEMA copia_mia");
    else
        m_store->writeFile("dbOstrel-mine.db", "not a copy");
    typeWork(1);
    m_store->writeLines("97RIAE14.TXT", {line("E1")});
    m_store->boxes().queueAnswer(true);
    ResidueImport(m_store->tables(), m_store->feedback()).Importa(ResidueKind::Revenue);
    QStringList names;
    for (const QString& path : StoreCopies::list(cn))
        names.append(QFileInfo(path).fileName());
    // Twelve old copies plus the new one, pruned to ten: days 04 to 12 and today's, so days 01 to
    // 03 are gone.
    QCOMPARE(names.size(), 10);
    const QString prefix = server ? "copia_" : "dbOstrel-";
    QCOMPARE(names.first(), prefix + (server ? "20150104_080000" : "20150104-080000.db"));
    QVERIFY(names.last().startsWith(prefix + QDate::currentDate().toString("yyyyMMdd")));
    if (server)
        QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM pg_namespace WHERE nspname = 'copia_mia'").toInt(), 1);
    else
        QVERIFY(QFile::exists(m_store->path("dbOstrel-mine.db")));
}

void TestImport::registeredWorkIsAskedAbout_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("after");
    // typed is how many rows get typed work, lines is the new revenue file, answer is the reply to
    // the question, and after is tEntrate's numbers once the import ends.
    const QStringList four = {line("N1"), line("N2"), line("N3"), line("N4")};
    QTest::newRow("no typed work: not asked") << 0 << QStringList{line("N1")} << false << "N1";
    QTest::newRow("empty file, No") << 4 << QStringList{} << false << "OLD1,OLD2,OLD3,OLD4";
    QTest::newRow("as many residues, No") << 4 << four << false << "OLD1,OLD2,OLD3,OLD4";
    // A question is asked even when the file brings as many residues or more; only typed work
    // decides.
    QTest::newRow("one typed, No") << 1 << four << false << "OLD1,OLD2,OLD3,OLD4";
    QTest::newRow("one of four, Si") << 4 << QStringList{line("N1")} << true << "N1";
}

void TestImport::registeredWorkIsAskedAbout()
{
    QFETCH(int, typed);
    QFETCH(QStringList, lines);
    QFETCH(bool, answer);
    QFETCH(QString, after);
    // Rows 3 and 4 are added so typeWork(4) can mark all four.
    m_store->tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Numero) VALUES (3, 'OLD3'), (4, 'OLD4')");
    typeWork(typed);
    m_store->writeLines("97RIAE14.TXT", lines);
    m_store->boxes().queueAnswer(answer);
    const bool asked = typed > 0;
    try {
        ResidueImport(m_store->tables(), m_store->feedback()).Importa(ResidueKind::Revenue);
        // The import ends normally when nothing was asked or the answer was yes; a no ends it with
        // EAbort.
        QVERIFY(!asked || answer);
    } catch (const EAbort&) {
        QVERIFY(asked && !answer);
    }
    QCOMPARE(m_store->scalar("SELECT COALESCE(group_concat(Numero), '') "
                             "FROM (SELECT Numero FROM tEntrate ORDER BY Id) e")
                 .toString(),
             after);
    const auto& shown = m_store->boxes().shown();
    // The question defaults to no. Each typed row has ResEliminato 1, so the text shows typed rows
    // and € typed,00, e.g. 4 residui for € 4,00.
    QCOMPARE(!shown.isEmpty() && shown.first().kind == ScriptedMessageBoxes::Kind::ConfirmWarningDefaultNo, asked);
    if (asked)
        QVERIFY2(shown.first().text.contains(QStringLiteral("nella tabella tEntrate %1 residui riaccertati, per "
                                                            "€ %1,00 ripartiti")
                                                 .arg(typed)),
                 qPrintable(shown.first().text));
    // A copy only when typed work is replaced.
    QCOMPARE(StoreCopies::list(m_store->tables().cnOstrel).size(), asked && answer ? 1 : 0);
}

void TestImport::workRegisteredMeanwhileIsAskedAgainAndCopied()
{
    // Another copy of the program registers a split while the question is
    // on screen: it is asked about, copied and only then replaced; the copy
    // is told once the new rows are in.
    class OtherCopyMeanwhile : public BoxFeedback {
    public:
        using BoxFeedback::BoxFeedback;
        TestStore* store = nullptr;
        QStringList told;
        bool ask(Question question, const QString& text) override
        {
            // Only the first question triggers the other connection's change.
            if (asked++ == 0) {
                LocalStore other("other-copy");
                other.setDataSource(store->storeSource());
                // Row 2 gets work too: with row 1's ResEliminato of 1, the second question reads 2
                // residues for € 3,00.
                other.exec("UPDATE tEntrate SET ResMantenuto = 2, Causale3 = 'MEANWHILE' WHERE Id = 2");
            }
            return BoxFeedback::ask(question, text);
        }
        void tell(Notice notice, const QString& text) override
        {
            // Records tEntrate's numbers when the notice comes, to show that it comes after the
            // new rows are in.
            told.append(store->scalar("SELECT group_concat(Numero) FROM tEntrate").toString() + ": " + text);
            BoxFeedback::tell(notice, text);
        }
        int asked = 0;
    } feedback(m_store->boxes());
    feedback.store = m_store.get();
    typeWork(1);
    m_store->writeLines("97RIAE14.TXT", {line("N1")});
    m_store->boxes().setDefaultAnswer(true);
    ResidueImport(m_store->tables(), feedback).Importa(ResidueKind::Revenue);
    // Asked twice: the work is counted again after the first yes, and it had grown.
    QCOMPARE(feedback.asked, 2);
    QVERIFY2(m_store->boxes().texts().value(0).contains("tEntrate 1 residui riaccertati"),
             qPrintable(m_store->boxes().texts().value(0)));
    QVERIFY2(m_store->boxes().texts().value(1).contains("tEntrate 2 residui riaccertati, per € 3,00"),
             qPrintable(m_store->boxes().texts().value(1)));
    QCOMPARE(m_store->scalar("SELECT group_concat(Numero) FROM tEntrate").toString(), QStringLiteral("N1"));
    const QStringList copies = StoreCopies::list(m_store->tables().cnOstrel);
    QCOMPARE(copies.size(), 1);
    LocalStore copy("copy");
    copy.setDataSource(m_store->tables().cnOstrel.copySource(copies[0]));
    StoreRows q = copy.exec("SELECT Causale3 FROM tEntrate WHERE Id = 2");
    QVERIFY(q.next());
    // The copy holds the work registered between the two questions.
    QCOMPARE(q.value(0).toString(), QStringLiteral("MEANWHILE"));
    QCOMPARE(feedback.told.size(), 1);
    // One notice, given once N1 has replaced the old rows.
    QVERIFY2(feedback.told[0].startsWith("N1: Prima di sostituire il lavoro registrato"), qPrintable(feedback.told[0]));
}

void TestImport::stopAskedChangesNothing_data()
{
    QTest::addColumn<QString>("when"); // the progress text that asks to stop
    QTest::newRow("while reading") << "Lettura dei file dei residui";
    QTest::newRow("while writing") << "Scrittura di tUscite";
}

void TestImport::stopAskedChangesNothing()
{
    QFETCH(QString, when);
    class Stopping : public BoxFeedback {
    public:
        using BoxFeedback::BoxFeedback;
        QString when;
        bool stop = false;
        QStringList seen;
        // Asks to stop once a progress report carries the wanted text with done strictly between 0
        // and total, that is, in the middle of that phase.
        void progress(const QString& what, int done, int total) override
        {
            seen.append(what);
            stop = stop || (what == when && done > 0 && done < total);
        }
        bool cancelled() override { return stop; }
    } feedback(m_store->boxes());
    feedback.when = when;
    typeWork(1);
    QStringList many;
    // 20000 lines in each file, so each phase reports a progress count strictly between 0 and
    // total, where the stop is asked.
    for (int i = 0; i < 20000; ++i)
        many.append(line(QString::number(i)));
    m_store->writeLines("97RIAE14.TXT", many);
    m_store->writeLines("97RIAU14.TXT", many);
    // Every question is answered yes, so only the stop ends the import.
    m_store->boxes().setDefaultAnswer(true);
    QVERIFY_THROWS_EXCEPTION(EAbort, ResidueImport(m_store->tables(), feedback).importBoth());
    QVERIFY2(feedback.seen.contains(when), qPrintable(feedback.seen.join(", ")));
    QCOMPARE(both(), QStringLiteral("OLD1,OLD2/OLDU"));
    // Neither table changed and no copy is left, whichever phase the stop came in.
    QCOMPARE(StoreCopies::list(m_store->tables().cnOstrel).size(), 0);
    QCOMPARE(m_store->tables().tEntrate.state(), DataSet::State::Browse);
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
