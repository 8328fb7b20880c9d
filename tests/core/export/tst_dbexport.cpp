/*
 * Drives DatabaseExport, which sends a store's residues into an accounting database, against a
 * server named by OSTREL_TEST_ACCOUNTING_HOST; scripted message boxes answer its questions. Ledger
 * is a separate autocommit connection: it seeds chapters and commitments and snapshots the seven
 * accounting tables before and after a run. cleanup empties those tables, which is why
 * initTestCase requires them empty at the start. init builds a fresh store and exporter with a
 * fixed today for each case; the case then runs bbExportDbClick and checks the outcome, the
 * statement log, the boxes shown, the feedback events and the rows left behind. Cases that need
 * the server are skipped without a host.
 */
#include "OdbcPath.h"
#include "RecordingFeedback.h"
#include "TestLedger.h"
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/export/DatabaseExport.h"
#include "core/platform/MessageBoxes.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

using namespace ostrel;

namespace {

using Kind = ScriptedMessageBoxes::Kind;
using Outcome = DatabaseExport::Outcome;

// The export tests have this installation to themselves.
const QString kSchema = QStringLiteral("KESTRA481308");
// Tables that snapshot reads and that cleanup empties completely after each case.
const QStringList kTables = {"cfcapitolipeg",  "cfaccertamenti",    "cfimpegni",  "cfdettaccertamenti",
                             "cfdettimpegni", "cfpegperprogrammi", "cfpegpercdc"};

// First question of every run; a no ends it as Declined before any statement is logged.
const QString kQuestion = QStringLiteral(
    "Attenzione, si stanno per esportare i riaccertamenti straordinari nel programma Kestra "
    "(Brenvale). Continuo?");
// Closes the summary box; only a yes to it commits the transaction, and a no gives Discarded.
const QString kConfirm = QStringLiteral(
    "Elaborazione terminata. Confermi?\nSe rispondi \"Sì\" l'elaborazione diventerà definitiva.");
const QString kDone = QStringLiteral("-> Brenvale: Esportazione terminata.");
// The one parameterised statement. It finds the target year's chapter by type, year, chapter,
// article and flag; an empty result leads to creating the chapter.
const QString kLookup = QStringLiteral(
    "SELECT\nidcapitolo\nFROM\ncfcapitolipeg\nWHERE\napp = :Tipo AND\neser = :Anno AND\ncap = "
    ":Capitolo AND\nart = :Articolo AND\nflcopfplur = :FlCop");
// Adds a side row for each chapter that lacks one. The worked example runs it twice, and the
// second run finds nothing left to add.
const QString kSidePrograms = QStringLiteral(
    "INSERT INTO CFPEGPERPROGRAMMI (IDCAPITOLO, IDPROGETTO, STANZINI, VARAUM, VARDIM) SELECT "
    "IDCAPITOLO, 0, STANZINI, VARAUM, VARDIM FROM CFCAPITOLIPEG WHERE IDCAPITOLO NOT IN (SELECT "
    "IDCAPITOLO FROM CFPEGPERPROGRAMMI)");
// Same for CFPEGPERCdC, which also receives ASSESTANNPREC.
const QString kSideCentres = QStringLiteral(
    "INSERT INTO CFPEGPERCdC (IDCAPITOLO, CODCDC, IMPSTA, IMPVARAUM, IMPVARDIM, ASSESTANNPREC) "
    "SELECT IDCAPITOLO, 0 , STANZINI, VARAUM, VARDIM, ASSESTANNPREC FROM CFCAPITOLIPEG WHERE "
    "IDCAPITOLO NOT IN (SELECT IDCAPITOLO FROM CFPEGPERCdC)");

// A connection of its own to the installation, committing every statement,
// for fixtures and for reading what the export left behind.
class Ledger {
public:
    // A UUID names the connection, so this Ledger can coexist with the one in initTestCase. High
    // precision returns numerics as exact text such as 250.75 or 0.00 rather than doubles.
    explicit Ledger(const QString& host) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = addTestLedger(m_name, host, kSchema);
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!db.open())
            qFatal("ledger: %s", qPrintable(db.lastError().text()));
    }
    // Removal by name; the QSqlQuery objects created in the methods are gone by now, so the
    // connection is unused.
    ~Ledger() { QSqlDatabase::removeDatabase(m_name); }

    void exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        // qFatal aborts the whole run, so a case never continues on a half-built ledger.
        if (!q.exec(sql))
            qFatal("ledger: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    // Each row as its values joined by "|", a null as an empty text.
    QStringList rows(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!q.exec(sql))
            qFatal("ledger: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        QStringList result;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values.append(q.isNull(i) ? QString() : q.value(i).toString());
            result.append(values.join(u'|'));
        }
        return result;
    }
    // Each row is prefixed with its table's name and ordered by the table's first two columns (2
    // and 3, after the literal). Equal snapshots therefore mean nothing was written or removed.
    QStringList snapshot()
    {
        QStringList all;
        for (const QString& table : kTables)
            all += rows("SELECT '" + table + "', * FROM " + table + " ORDER BY 2, 3");
        return all;
    }

    // Inserts a chapter with fixed amounts: proposta and stanzini 900, varaum 10, vardim 5,
    // assestannplur 0 and assestannprec 800. flag is FLCOPFPLUR, and codvoce is what a created
    // chapter copies.
    void chapter(int id, int eser, const QString& app, int cap, int art, const QString& flag = "N",
                 const QString& codvoce = "V1")
    {
        exec(QStringLiteral("INSERT INTO cfcapitolipeg VALUES (%1, %2, '%3', %4, %5, '%6', 7, '3010100', "
                            "'%7', 3, 1, 0, 4, 0, 0, 'G1', 900, 900, 10, 5, 0, 800)")
                 .arg(id)
                 .arg(eser)
                 .arg(app)
                 .arg(cap)
                 .arg(art)
                 .arg(flag, codvoce));
    }
    // Inserts an accertamento when revenue is true, otherwise an impegno, with initial amount 1.
    void commitment(bool revenue, int id, int eser, int number, int idCapitolo, int idCredDeb = 0)
    {
        exec(QStringLiteral("INSERT INTO %1 (%2, eser, %3, idcapitolo, impini) VALUES (%4, %5, %6, %7, 1)")
                 .arg(revenue ? "cfaccertamenti" : "cfimpegni", revenue ? "idacc" : "idimp",
                      revenue ? "numacc" : "numimp")
                 .arg(id)
                 .arg(eser)
                 .arg(number)
                 .arg(idCapitolo));
        // A non-zero creditor adds detail row 1 carrying it; that is the creditor the export's
        // detail subquery looks up.
        if (idCredDeb)
            exec(QStringLiteral("INSERT INTO %1 (%2, %3, idcreddeb) VALUES (%4, 1, %5)")
                     .arg(revenue ? "cfdettaccertamenti" : "cfdettimpegni", revenue ? "idacc" : "idimp",
                          revenue ? "numdettacc" : "numdettimp")
                     .arg(id)
                     .arg(idCredDeb));
    }
    // Side rows for every chapter so far, so that a run adds only its own.
    void sideRows()
    {
        // Without these rows, the export's side-table inserts would also cover seeded chapters and
        // change the counts the cases check.
        exec("INSERT INTO cfpegperprogrammi SELECT idcapitolo, 0, stanzini, varaum, vardim FROM cfcapitolipeg");
        exec("INSERT INTO cfpegpercdc SELECT idcapitolo, 0, stanzini, varaum, vardim, assestannprec FROM "
             "cfcapitolipeg");
    }

private:
    QString m_name;
};

} // namespace

// QSKIP skips only the current case, so cases that do not use it still run without a ledger.
#define REQUIRE_SERVER()                                                                           \
    if (m_host.isEmpty())                                                                          \
        QSKIP("no accounting server (run scripts/test)");

class TestDbExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void amountText_data();
    void amountText();
    void sessionNotOpenedShowsMessageAndParameters_data();
    void sessionNotOpenedShowsMessageAndParameters();
    void workedExampleStatementByStatement();
    void secondQuotaOfTheChapterAddsToIt();
    void updateTouchesOnlyTheRowFound();
    void quotasExportedInYearOrder_data();
    void quotasExportedInYearOrder();
    void flagsSAndNGiveTwoChapters();
    void apostrophesReachTheSubjectOnce();
    void noQuotaStillCompletesSideTables();
    void detailSubqueryWithSeveralRowsRollsBack();
    void emptyCapEndsThroughErrorPath();
    void missingSourceChapterStops();
    void severalSourceChaptersCopyTheLowest();
    void finalNoLeavesServerUnchanged();
    void connectionDroppedBeforeTheAnswerLeavesNothing();
    void firstNoSendsNothing();
    void summaryPrecedesTheFinalQuestion();
    void confirmedExportIsOnRecordAndARepeatAsks();
    void earlierExportOnTheServerAsksWithoutARecord_data();
    void earlierExportOnTheServerAsksWithoutARecord();
    void otherResiduesOnTheServerAskNothing();
    void negativeQuotaStopsBeforeConnecting();

private:
    // Ids count up from 1 within each case, since init resets m_id.
    void insert(const QString& table, const QString& columns, const QString& values)
    {
        m_store->tables().cnOstrel.exec(
            QStringLiteral("INSERT INTO %1 (Id, %2) VALUES (%3, %4)").arg(table, columns).arg(++m_id).arg(values));
    }
    // The worked example's accounting database: no 2016 chapter 410/2, the
    // highest accertamento 811, the highest 2016 number 44, the highest
    // chapter 309; the 2012 chapter has one accertamento with a creditor.
    void workedExampleLedger()
    {
        // Chapter 200 only gives the 2016 accertamento 811 a chapter. Chapter 309 is the 2012
        // source that the export copies into new chapter 310.
        m_ledger->chapter(200, 2016, "E", 999, 1);
        m_ledger->chapter(309, 2012, "E", 410, 2);
        // Creditor 5555 is what the new detail row must receive through its subquery.
        m_ledger->commitment(true, 700, 2012, 3, 309, 5555);
        m_ledger->commitment(true, 811, 2016, 44, 200);
        m_ledger->sideRows();
    }
    void workedExampleResidue(const QString& numero = "'123'", const QString& quota = "250.75")
    {
        // A 2012 revenue residue on chapter 410/2 with only a ResAnno2 quota, which the worked
        // example sends to 2016. numero and quota are SQL literals.
        insert("tEntrate", "Numero, Anno, Cap, Art, Descrizione, ResAnno2",
               numero + ", 2012, 410, 2, 'Canoni d''affitto', " + quota);
    }
    Outcome run()
    {
        return m_exporter->bbExportDbClick(*m_feedback);
    }
    // SQL texts only, without parameters or results, for membership checks.
    QStringList executed() const
    {
        QStringList texts;
        for (const ExecutedStatement& s : m_exporter->log())
            texts.append(s.sql);
        return texts;
    }
    // Checks a failed run. Only the first question and one plain box starting with start were
    // shown, and the ledger equals before, since everything was rolled back. Feedback went busy
    // then idle@1, and the store recorded no export.
    void verifyFailed(const QString& start, const QStringList& before)
    {
        const auto& shown = m_store->boxes().shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.first().text, kQuestion);
        QCOMPARE(shown.last().kind, Kind::Plain);
        QVERIFY2(shown.last().text.startsWith(start), qPrintable(shown.last().text));
        QCOMPARE(m_ledger->snapshot(), before);
        QCOMPARE(m_feedback->events, (QStringList{"busy@1", "idle@1"}));
        QCOMPARE(records(), 0);
    }
    int records() const { return m_store->scalar("SELECT COUNT(*) FROM tEsportazioni").toInt(); }

    QString m_host;
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<Ledger> m_ledger;
    std::unique_ptr<DatabaseExport> m_exporter;
    std::unique_ptr<RecordingFeedback> m_feedback;
    int m_id = 0;
};

void TestDbExport::initTestCase()
{
    m_host = qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST");
    // QPSQL is the default; a driver already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("OSTREL_ACCOUNTING_DRIVER"))
        qputenv("OSTREL_ACCOUNTING_DRIVER", "QPSQL");
    // A non-empty reason skips every case.
    if (const QString why = odbcDriverMissing(m_host); !why.isEmpty())
        QSKIP(qPrintable(why));
    // Without a host, only the cases that need no server run.
    if (m_host.isEmpty())
        return;
    Ledger ledger(m_host);
    // Cleanup empties these tables, so they must hold nothing of anybody else.
    QCOMPARE(ledger.snapshot(), QStringList());
}

void TestDbExport::init()
{
    m_store = std::make_unique<TestStore>();
    TdTabelle& tables = m_store->tables();
    tables.Host = m_host;
    tables.CodIstat = kSchema;
    // Every question is answered yes unless a case queues other answers or sets another default.
    m_store->boxes().setDefaultAnswer(true);
    m_exporter = std::make_unique<DatabaseExport>(tables, "Ostrel");
    // A fixed date, which appears in the inserts as to_date('15/06/2015', ...).
    m_exporter->today = [] { return QDate(2015, 6, 15); };
    m_feedback = std::make_unique<RecordingFeedback>(m_store->boxes());
    if (!m_host.isEmpty())
        m_ledger = std::make_unique<Ledger>(m_host);
    m_id = 0;
}

void TestDbExport::cleanup()
{
    // Exporter and feedback are dropped before the store whose tables and boxes their constructors
    // received.
    m_exporter.reset();
    m_feedback.reset();
    m_store.reset();
    if (m_ledger)
        for (const QString& table : kTables)
            m_ledger->exec("DELETE FROM " + table);
    m_ledger.reset();
}

// Amounts become SQL text with at most 15 significant digits, no trailing zeros and no exponent.
// For example, 0.1 + 0.2 rounds to 0.3, while 123456789012.345 keeps all 15 digits.
void TestDbExport::amountText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("cents") << 250.75 << "250.75";
    QTest::newRow("whole, no trailing zeros") << 1000.0 << "1000";
    QTest::newRow("15 significant digits") << 0.1 + 0.2 << "0.3";
    QTest::newRow("small, no exponent") << 0.00001 << "0.00001";
    QTest::newRow("large, no exponent") << 1e15 << "1000000000000000";
    QTest::newRow("all 15 digits kept") << 123456789012.345 << "123456789012.345";
}

void TestDbExport::amountText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(DatabaseExport::amountText(value), text);
}

void TestDbExport::sessionNotOpenedShowsMessageAndParameters_data()
{
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("file");
    // The settings file named in the message is the base name plus .ini followed by the sentence's
    // full stop; an empty base leaves just .ini.
    QTest::newRow("settings named after the program") << "Ostrel" << "Ostrel.ini.";
    QTest::newRow("program name without .EXE") << "" << ".ini.";
}

void TestDbExport::sessionNotOpenedShowsMessageAndParameters()
{
    QFETCH(QString, baseName);
    QFETCH(QString, file);
    // A host of only spaces counts as no server address.
    m_store->tables().Host = "   ";
    insert("tEntrate", "Numero, Anno, Cap, Art, ResAnno2", "'1', 2012, 410, 2, 5");
    DatabaseExport exporter(m_store->tables(), baseName);
    QCOMPARE(exporter.bbExportDbClick(*m_feedback), Outcome::NotConnected);
    QCOMPARE(m_store->boxes().texts(),
             QStringList{"Non è stato possibile accedere alla banca dati di Kestra. Controllare nei "
                         "parametri, oppure il file "
                         + file
                         + "\nSuccessivamente rilanciare l'esportazione.\n\nImpossibile connettersi alla banca dati "
                           "di Kestra: non è indicato l'indirizzo del server"});
    QCOMPARE(m_store->boxes().shown().first().kind, Kind::Error);
    // The only feedback is one request to open the parameters; no busy or idle events are sent.
    QCOMPARE(m_feedback->events, QStringList{"parameters@1"});
    QVERIFY(exporter.log().empty());
}

void TestDbExport::workedExampleStatementByStatement()
{
    REQUIRE_SERVER();
    workedExampleLedger();
    workedExampleResidue();
    QCOMPARE(run(), Outcome::Committed);

    const QString subject = "'123/2012 Canoni d''affitto'";
    // Expected log, traced: new id 811+1=812 and 2016 number 44+1=45; the lookup finds no 2016
    // chapter 410/2; new chapter id 309+1=310; the source count returns '1,309'. Then come the
    // copy with 250.75 as proposta, stanzini and assestannplur, the accertamento, its detail
    // taking creditor 5555 by subquery, and both side inserts twice.
    const std::vector<ExecutedStatement> expected = {
        {"SELECT NVL(MAX(idacc), 0) + 1\nFROM cfaccertamenti", {}, "812"},
        {"SELECT NVL(MAX(numacc), 0) + 1\nFROM cfaccertamenti\nWHERE Eser = 2016", {}, "45"},
        {kLookup, {"E", "2016", "410", "2", "N"}, ""},
        {"SELECT NVL(MAX(idcapitolo), 0) + 1\nFROM cfcapitolipeg", {}, "310"},
        {"SELECT COUNT(*), MIN(IDCAPITOLO)\nFROM CFCAPITOLIPEG\nWHERE APP = 'E' AND CAP = 410 AND ART = 2 "
         "AND ESER = 2012",
         {},
         "1,309"},
        {"INSERT INTO CFCAPITOLIPEG (IDCAPITOLO, ESER, CODCDR, APP, UEB, CODVOCE, CAP, ART, CODTIT, "
         "CODCAT, CODFNZ, CODRIS, CODSER, CODINT, PROPOSTA, STANZINI, VARAUM, VARDIM, ASSESTANNPLUR, "
         "CODGEST, FLCOPFPLUR) SELECT 310, 2016, CODCDR, 'E', UEB, CODVOCE, 410, 2, CODTIT, CODCAT, "
         "CODFNZ, CODRIS, CODSER, CODINT, 250.75, 250.75, 0, 0, 250.75, CODGEST, 'N' FROM "
         "CFCAPITOLIPEG WHERE APP = 'E' AND CAP = 410 AND ART = 2 AND ESER = 2012",
         {},
         ""},
        {"INSERT INTO CFACCERTAMENTI (IDACC, ESER, NUMACC, DTAACC, IDATTO, OGGETTO, CODCDR, IDCAPITOLO, "
         "IMPINI) VALUES (812, 2016, 45, to_date('15/06/2015', 'DD/MM/YYYY'), 0, "
             + subject + ", 0, 310, 250.75)",
         {},
         ""},
        {"INSERT INTO CFDETTACCERTAMENTI (IDACC, NUMDETTACC, DTAMOV, IDATTO, OGGETTO, CODCDR, IDCREDDEB, "
         "IMPINI) VALUES (812, 1, to_date('15/06/2015', 'DD/MM/YYYY'), 0, "
             + subject
             + ", 0, (SELECT IDCREDDEB FROM CFDETTACCERTAMENTI WHERE IDACC = (SELECT IDACC FROM "
               "CFACCERTAMENTI WHERE IDCAPITOLO = (SELECT IDCAPITOLO FROM CFCAPITOLIPEG WHERE APP = 'E' "
               "AND ESER = 2012 AND CAP = 410 AND ART = 2))), 250.75)",
         {},
         ""},
        {kSidePrograms, {}, ""},
        {kSideCentres, {}, ""},
        {kSidePrograms, {}, ""},
        {kSideCentres, {}, ""},
    };
    const StatementLog& log = m_exporter->log();
    // Sizes first, then field by field, so a mismatch points at the statement that differs.
    QCOMPARE(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        QCOMPARE(log[i].sql, expected[i].sql);
        QCOMPARE(log[i].parameters, expected[i].parameters);
        QCOMPARE(log[i].result, expected[i].result);
    }

    // Copied fields come from chapter 309 (codcdr 7, codvoce V1, codgest G1). assestannprec is not
    // copied, so it is NULL and shows as the empty last field.
    QCOMPARE(m_ledger->rows("SELECT idcapitolo, eser, codcdr, app, ueb, codvoce, cap, art, codtit, codcat, "
                            "codfnz, codris, codser, codint, proposta, stanzini, varaum, vardim, "
                            "assestannplur, codgest, flcopfplur, assestannprec FROM cfcapitolipeg WHERE "
                            "idcapitolo = 310"),
             QStringList{"310|2016|7|E|3010100|V1|410|2|3|1|0|4|0|0|250.75|250.75|0.00|0.00|250.75|G1|N|"});
    QCOMPARE(m_ledger->rows("SELECT * FROM cfaccertamenti WHERE idacc = 812"),
             QStringList{"812|2016|45|2015-06-15|0|123/2012 Canoni d'affitto|0|310|250.75"});
    QCOMPARE(m_ledger->rows("SELECT * FROM cfdettaccertamenti WHERE idacc = 812"),
             QStringList{"812|1|2015-06-15|0|123/2012 Canoni d'affitto|0|5555|250.75"});
    QCOMPARE(m_ledger->rows("SELECT * FROM cfpegperprogrammi WHERE idcapitolo = 310"),
             QStringList{"310|0|250.75|0.00|0.00"});
    QCOMPARE(m_ledger->rows("SELECT * FROM cfpegpercdc WHERE idcapitolo = 310"),
             QStringList{"310|0|250.75|0.00|0.00|"});
    // Three rows: two seeded by sideRows plus the one for chapter 310.
    QCOMPARE(m_ledger->rows("SELECT COUNT(*) FROM cfpegperprogrammi"), QStringList{"3"});

    // The summary counts one created chapter and one 2016 accertamento of 250,75, with a comma as
    // the decimal mark.
    QCOMPARE(m_store->boxes().texts(),
             (QStringList{kQuestion,
                          "Capitoli creati: 1; capitoli aumentati: 0.\nAccertamenti 2016: 1, per € 250,75.\n"
                          "Totale: 1 tra accertamenti e impegni, per € 250,75.\n\n"
                              + kConfirm,
                          kDone}));
    QCOMPARE(m_store->boxes().shown().at(1).kind, Kind::Confirm);
    QCOMPARE(m_store->boxes().shown().at(2).kind, Kind::Information);
    // A committed run ends with idle@2, whereas failures checked by verifyFailed end with idle@1.
    QCOMPARE(m_feedback->events, (QStringList{"busy@1", "idle@2"}));
    // Revenues report 0/1 and then 1/1; expenditures report 0/0 because there are none.
    QCOMPARE(m_feedback->progressSteps, (QStringList{"Entrate 0/1", "Entrate 1/1", "Uscite 0/0"}));
    QCOMPARE(m_exporter->commitments().size(), size_t(1));
    QCOMPARE(m_exporter->chapters().size(), size_t(1));
    QVERIFY(m_exporter->chapters().front().created);
    QVERIFY(!m_exporter->qTemp);
}

void TestDbExport::secondQuotaOfTheChapterAddsToIt()
{
    REQUIRE_SERVER();
    workedExampleLedger();
    workedExampleResidue("'123'", "100");
    workedExampleResidue("'124'", "50.5");
    QCOMPARE(run(), Outcome::Committed);
    // The first residue creates 2016 chapter 310 with 100. The second finds it and adds 50.5, with
    // the UPDATE restricted to IDCAPITOLO 310.
    QVERIFY(executed().contains("UPDATE CFCAPITOLIPEG SET PROPOSTA = PROPOSTA + 50.5, STANZINI = "
                                "STANZINI + 50.5, ASSESTANNPLUR = ASSESTANNPLUR + 50.5 WHERE APP = 'E' "
                                "AND CAP = 410 AND ART = 2 AND ESER = 2016 AND IDCAPITOLO = 310"));
    // 100 + 50.5 gives 150.50 in each of the three amounts.
    QCOMPARE(m_ledger->rows("SELECT proposta, stanzini, assestannplur FROM cfcapitolipeg WHERE eser = 2016 "
                            "AND cap = 410"),
             QStringList{"150.50|150.50|150.50"});
    // Ids and numbers keep counting within one run: 812/45, then 813/46.
    QCOMPARE(m_ledger->rows("SELECT idacc, numacc, idcapitolo, impini FROM cfaccertamenti WHERE idacc > 811 "
                            "ORDER BY idacc"),
             (QStringList{"812|45|310|100.00", "813|46|310|50.50"}));
}

void TestDbExport::updateTouchesOnlyTheRowFound()
{
    REQUIRE_SERVER();
    // Two 2016 chapters 20/1 that differ only in their flag.
    m_ledger->chapter(50, 2016, "S", 20, 1, "S");
    m_ledger->chapter(51, 2016, "S", 20, 1, "N");
    m_ledger->sideRows();
    // FlCop2 0 sends the impegno to the N chapter 51.
    insert("tUscite", "Numero, Anno, Cap, Art, Descrizione, ResAnno2, FlCop2", "'9', 2013, 20, 1, 'x', 30, 0");
    QCOMPARE(run(), Outcome::Committed);
    // Chapter 51 rises from 900 to 930 in proposta and stanzini, and from 0 to 30 in
    // assestannplur; chapter 50 keeps its values.
    QCOMPARE(m_ledger->rows("SELECT idcapitolo, flcopfplur, proposta, stanzini, assestannplur FROM "
                            "cfcapitolipeg ORDER BY idcapitolo"),
             (QStringList{"50|S|900.00|900.00|0.00", "51|N|930.00|930.00|30.00"}));
    // The first impegno on an empty table gets id 1 and 2016 number 1.
    QCOMPARE(m_ledger->rows("SELECT idimp, eser, numimp, idcapitolo, impini FROM cfimpegni"),
             QStringList{"1|2016|1|51|30.00"});
    // No 2013 chapter: the detail's creditor is left empty.
    QCOMPARE(m_ledger->rows("SELECT idimp, idcreddeb FROM cfdettimpegni"), QStringList{"1|"});
}

void TestDbExport::quotasExportedInYearOrder_data()
{
    QTest::addColumn<QString>("quotas"); // ResAnno1, ResAnno2, ResAnno3, ResOltre
    // ResAnno1 is the 2015 quota and is never sent. ResAnno2, ResAnno3 and ResOltre go to 2016,
    // 2017 and 2018, and a zero or NULL quota makes no impegno. The last year in each list belongs
    // to the second residue.
    QTest::addColumn<QStringList>("years");
    QTest::newRow("all three") << "5, 10, 20, 30" << QStringList{"2016", "2017", "2018", "2016"};
    QTest::newRow("zero skipped") << "5, 0, 0, 7" << QStringList{"2018", "2016"};
    QTest::newRow("empty skipped") << "NULL, NULL, 3, NULL" << QStringList{"2017", "2016"};
    QTest::newRow("only the 2015 quota: not selected") << "9, NULL, NULL, NULL" << QStringList{"2016"};
}

void TestDbExport::quotasExportedInYearOrder()
{
    QFETCH(QString, quotas);
    QFETCH(QStringList, years);
    REQUIRE_SERVER();
    // The 2010 and 2011 source chapters for the two residues.
    m_ledger->chapter(1, 2010, "S", 20, 1);
    m_ledger->chapter(2, 2011, "S", 30, 1);
    insert("tUscite", "Numero, Anno, Cap, Art, Descrizione, ResAnno1, ResAnno2, ResAnno3, ResOltre",
           "'1', 2010, 20, 1, 'first', " + quotas);
    // The next residue comes after every quota of the first.
    insert("tUscite", "Numero, Anno, Cap, Art, Descrizione, ResAnno2", "'2', 2011, 30, 1, 'second', 1");
    QCOMPARE(run(), Outcome::Committed);
    QCOMPARE(m_ledger->rows("SELECT eser FROM cfimpegni ORDER BY idimp"), years);
    QCOMPARE(m_ledger->rows("SELECT oggetto FROM cfimpegni ORDER BY idimp DESC LIMIT 1"),
             QStringList{"2/2011 second"});
    // Progress counts residues, not quotas. A first residue with only a 2015 quota is not
    // selected, leaving 1.
    QCOMPARE(m_feedback->progressSteps.last(), QStringLiteral("Uscite %1/%1").arg(years.size() > 1 ? 2 : 1));
}

void TestDbExport::flagsSAndNGiveTwoChapters()
{
    REQUIRE_SERVER();
    m_ledger->chapter(1, 2013, "S", 20, 1);
    // FlCop2 1 and 0 pick 2016 chapters flagged S and N.
    insert("tUscite", "Numero, Anno, Cap, Art, Descrizione, ResAnno2, FlCop2", "'1', 2013, 20, 1, 'a', 10, 1");
    insert("tUscite", "Numero, Anno, Cap, Art, Descrizione, ResAnno2, FlCop2", "'2', 2013, 20, 1, 'b', 20, 0");
    insert("tUscite", "Numero, Anno, Cap, Art, Descrizione, ResAnno2, FlCop2", "'3', 2013, 20, 1, 'c', 5, 1");
    QCOMPARE(run(), Outcome::Committed);
    // The two S residues (10 + 5) share new chapter 2 with 15; the N residue gets chapter 3 with
    // 20. Ids follow chapter 1, the only seeded chapter.
    QCOMPARE(m_ledger->rows("SELECT idcapitolo, flcopfplur, stanzini FROM cfcapitolipeg WHERE eser = 2016 "
                            "ORDER BY idcapitolo"),
             (QStringList{"2|S|15.00", "3|N|20.00"}));
    QCOMPARE(m_ledger->rows("SELECT idcapitolo FROM cfimpegni ORDER BY idimp"), (QStringList{"2", "3", "2"}));
}

void TestDbExport::apostrophesReachTheSubjectOnce()
{
    REQUIRE_SERVER();
    m_ledger->chapter(1, 2012, "E", 410, 2);
    m_ledger->chapter(2, 2012, "S", 20, 1);
    // Doubled quotes in the store's literals must reach the subject single.
    insert("tEntrate", "Numero, Anno, Cap, Art, Oggetto, Descrizione, ResAnno3",
           "'12''A', 2012, 410, 2, 'Oggetto', 'Quota dell''ente', 5");
    insert("tUscite", "Numero, Anno, Cap, Art, Oggetto, ResAnno2", "'7', 2012, 20, 1, 'Spese d''ufficio', 5");
    QCOMPARE(run(), Outcome::Committed);
    // The subject is Numero/Anno followed by Descrizione, and the detail repeats the
    // accertamento's subject.
    QCOMPARE(m_ledger->rows("SELECT a.oggetto || '#' || d.oggetto FROM cfaccertamenti a JOIN "
                            "cfdettaccertamenti d USING (idacc)"),
             QStringList{"12'A/2012 Quota dell'ente#12'A/2012 Quota dell'ente"});
    // Descrizione is NULL here, so the subject uses Oggetto.
    QCOMPARE(m_ledger->rows("SELECT oggetto FROM cfimpegni"), QStringList{"7/2012 Spese d'ufficio"});
}

void TestDbExport::noQuotaStillCompletesSideTables()
{
    REQUIRE_SERVER();
    m_ledger->chapter(309, 2012, "E", 410, 2);
    // A ResAnno1 quota only, which is not sent.
    insert("tEntrate", "Numero, Anno, Cap, Art, ResAnno1", "'1', 2012, 410, 2, 5");
    QCOMPARE(run(), Outcome::Committed);
    // Only the side inserts run. Because sideRows was not called, they still add side rows for
    // seeded chapter 309.
    QCOMPARE(executed(), (QStringList{kSidePrograms, kSideCentres, kSidePrograms, kSideCentres}));
    QCOMPARE(m_store->boxes().texts(),
             (QStringList{kQuestion,
                          "Capitoli creati: 0; capitoli aumentati: 0.\nTotale: 0 tra accertamenti e impegni, "
                          "per € 0,00.\n\n"
                              + kConfirm,
                          kDone}));
    QCOMPARE(m_ledger->rows("SELECT * FROM cfpegperprogrammi"), QStringList{"309|0|900.00|10.00|5.00"});
    QCOMPARE(m_ledger->rows("SELECT * FROM cfpegpercdc"), QStringList{"309|0|900.00|10.00|5.00|800.00"});
}

void TestDbExport::detailSubqueryWithSeveralRowsRollsBack()
{
    REQUIRE_SERVER();
    workedExampleLedger();
    // A second accertamento on 2012 chapter 309 gives the detail subquery two creditors to choose
    // from.
    m_ledger->commitment(true, 701, 2012, 4, 309, 6666); // a second accertamento on the 2012 chapter
    m_ledger->chapter(150, 2010, "E", 100, 1);
    // A 2010 residue that is sent first as accertamento 812 on new chapter 310, before the worked
    // residue fails.
    insert("tEntrate", "Numero, Anno, Cap, Art, Descrizione, ResAnno2", "'1', 2010, 100, 1, 'first', 5");
    workedExampleResidue();
    const QStringList before = m_ledger->snapshot();
    QCOMPARE(run(), Outcome::Failed);
    // The first residue's chapter and accertamento went back too.
    verifyFailed("Si è verificato un errore, nulla è stato scritto nella banca dati di Kestra: Accertamento 123/2012, capitolo 410/2: Istruzione "
                 "rifiutata dalla banca dati di Kestra: ",
                 before);
    // The office's words first, the server's after them in brackets, no
    // class name of the program.
    const QString told = m_store->boxes().shown().last().text;
    QVERIFY2(told.contains(QRegularExpression("Istruzione rifiutata dalla banca dati di Kestra: una ricerca della "
                                              "banca dati ha trovato più righe dove ne attendeva una \\(.*\\) "
                                              "\\([^()]*more than one row")),
             qPrintable(told));
    QVERIFY2(!told.contains("EDatabaseError"), qPrintable(told));
    // Shows the first residue's insert did run, so the unchanged snapshot means it was rolled
    // back.
    QVERIFY(executed().contains(
        "INSERT INTO CFACCERTAMENTI (IDACC, ESER, NUMACC, DTAACC, IDATTO, OGGETTO, CODCDR, IDCAPITOLO, "
        "IMPINI) VALUES (812, 2016, 45, to_date('15/06/2015', 'DD/MM/YYYY'), 0, '1/2010 first', 0, 310, 5)"));
}

void TestDbExport::emptyCapEndsThroughErrorPath()
{
    REQUIRE_SERVER();
    workedExampleLedger();
    // No Cap, so the message names the chapter as /2 and the run fails with the ledger untouched.
    insert("tEntrate", "Numero, Anno, Art, Descrizione, ResAnno2", "'1', 2012, 2, 'no chapter', 5");
    const QStringList before = m_ledger->snapshot();
    QCOMPARE(run(), Outcome::Failed);
    verifyFailed("Si è verificato un errore, nulla è stato scritto nella banca dati di Kestra: Accertamento 1/2012, capitolo /2: ", before);
}

void TestDbExport::missingSourceChapterStops()
{
    REQUIRE_SERVER();
    // No 2012 source exists, so creating 2016 chapter 410/2 fails before any accertamento insert.
    m_ledger->chapter(309, 2011, "E", 410, 2); // another year than the residue's
    m_ledger->sideRows();
    workedExampleResidue();
    const QStringList before = m_ledger->snapshot();
    QCOMPARE(run(), Outcome::Failed);
    verifyFailed("Si è verificato un errore, nulla è stato scritto nella banca dati di Kestra: Accertamento 123/2012, capitolo 410/2: Impossibile "
                 "creare il capitolo di entrata 410 articolo 2 del 2016: nel 2012 non esiste il capitolo di "
                 "entrata 410 articolo 2 da copiare",
                 before);
    QVERIFY(!executed().join('\n').contains("INSERT INTO CFACCERTAMENTI"));
}

void TestDbExport::severalSourceChaptersCopyTheLowest()
{
    REQUIRE_SERVER();
    m_ledger->chapter(309, 2012, "E", 410, 2, "N", "LATER");
    // Sources 309 and 305 for the same year; the copy must use 305, the MIN(IDCAPITOLO) that the
    // count query returns.
    m_ledger->chapter(305, 2012, "E", 410, 2, "S", "LOWEST");
    workedExampleResidue();
    const QStringList before = m_ledger->snapshot();
    const Outcome outcome = run();
    const QStringList texts = executed();
    const auto copy = std::find_if(texts.begin(), texts.end(), [](const QString& t) {
        return t.startsWith("INSERT INTO CFCAPITOLIPEG");
    });
    QVERIFY(copy != texts.end());
    QVERIFY2(copy->endsWith("WHERE APP = 'E' AND CAP = 410 AND ART = 2 AND ESER = 2012 AND IDCAPITOLO = 305"),
             qPrintable(*copy));
    // Two chapter rows of the residue's year also make the detail's subquery
    // ambiguous: whether the server looks at it depends on its plan. When it
    // does, the run ends there and leaves nothing.
    if (outcome == Outcome::Failed)
        verifyFailed("Si è verificato un errore, nulla è stato scritto nella banca dati di Kestra: Accertamento 123/2012, capitolo 410/2: Istruzione "
                     "rifiutata",
                     before);
    else
        QCOMPARE(outcome, Outcome::Committed);
}

void TestDbExport::connectionDroppedBeforeTheAnswerLeavesNothing()
{
    REQUIRE_SERVER();
    workedExampleLedger();
    workedExampleResidue();
    const QStringList before = m_ledger->snapshot();
    // While the final question is open, the server ends the export's session.
    struct Dropping : ScriptedMessageBoxes {
        Ledger* ledger;
        bool confirm(const QString& text) override
        {
            if (text.endsWith(kConfirm))
                ledger->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '"
                             + kSchema + "' AND pid <> pg_backend_pid()");
            return ScriptedMessageBoxes::confirm(text);
        }
    } boxes;
    boxes.ledger = m_ledger.get();
    boxes.setDefaultAnswer(true);
    RecordingFeedback feedback(boxes);
    const Outcome outcome = m_exporter->bbExportDbClick(feedback);
    QCOMPARE(outcome, Outcome::Failed);
    // The question, the summary and the commit failure.
    QCOMPARE(boxes.texts().size(), 3);
    QVERIFY2(boxes.texts().last().contains("Impossibile confermare la transazione: la connessione con il server si è "
                                                "interrotta; quanto non era ancora confermato non è stato registrato"),
             qPrintable(boxes.texts().last()));
    QCOMPARE(m_ledger->snapshot(), before);
    // After the lost connection, the accounting connection is left closed.
    QVERIFY(!m_store->tables().acKestra.isConnected());
}

void TestDbExport::finalNoLeavesServerUnchanged()
{
    REQUIRE_SERVER();
    workedExampleLedger();
    workedExampleResidue();
    // An expenditure with its own 2012 source chapter, so two commitments are prepared before the
    // final answer.
    insert("tUscite", "Numero, Anno, Cap, Art, ResAnno2", "'U', 2012, 410, 2, 1");
    m_ledger->chapter(1, 2012, "S", 410, 2);
    const QStringList before = m_ledger->snapshot();
    // Yes to the first question, no to the summary.
    m_store->boxes().queueAnswer(true);
    m_store->boxes().queueAnswer(false);
    QCOMPARE(run(), Outcome::Discarded);
    QCOMPARE(m_store->boxes().texts().size(), 3);
    QVERIFY(m_store->boxes().texts()[1].endsWith(kConfirm));
    QCOMPARE(m_store->boxes().texts().last(), "Esportazione annullata.");
    QCOMPARE(m_store->boxes().shown().last().kind, Kind::Information);
    QCOMPARE(m_ledger->snapshot(), before);
    // Both commitments were built in memory, yet the ledger and the store's records are unchanged.
    QCOMPARE(m_exporter->commitments().size(), size_t(2));
    QCOMPARE(m_feedback->events, (QStringList{"busy@1", "idle@2"}));
    QCOMPARE(records(), 0);
}

void TestDbExport::firstNoSendsNothing()
{
    REQUIRE_SERVER();
    // No ledger seeding is needed: a no to the first question stops before any statement or
    // feedback event.
    workedExampleResidue();
    m_store->boxes().setDefaultAnswer(false);
    QCOMPARE(run(), Outcome::Declined);
    QCOMPARE(m_store->boxes().texts(), QStringList{kQuestion});
    QVERIFY(m_exporter->log().empty());
    QVERIFY(m_feedback->events.isEmpty());
    QVERIFY(m_store->tables().acKestra.isConnected());
}

void TestDbExport::summaryPrecedesTheFinalQuestion()
{
    REQUIRE_SERVER();
    workedExampleLedger();
    // An existing 2016 chapter 20/1, which the expenditure increases.
    m_ledger->chapter(51, 2016, "S", 20, 1);
    // Quotas of 100 (2016) and 20 (2017) create chapters 310 and 311.
    insert("tEntrate", "Numero, Anno, Cap, Art, Descrizione, ResAnno2, ResAnno3", "'123', 2012, 410, 2, 'a', 100, 20");
    // Adds to the chapter the run created: not counted again.
    insert("tEntrate", "Numero, Anno, Cap, Art, Descrizione, ResAnno2", "'124', 2012, 410, 2, 'b', 50.5");
    insert("tUscite", "Numero, Anno, Cap, Art, Descrizione, ResAnno2", "'9', 2013, 20, 1, 'c', 30");
    QCOMPARE(run(), Outcome::Committed);
    // Summary totals: 100 + 50.5 = 150.50 in 2016, 20 in 2017 and 30 in impegni, giving 200.50
    // over four commitments. Chapter 51 is the one increased.
    QCOMPARE(m_store->boxes().texts().at(1),
             "Capitoli creati: 2; capitoli aumentati: 1.\n"
             "Accertamenti 2016: 2, per € 150,50.\n"
             "Accertamenti 2017: 1, per € 20,00.\n"
             "Impegni 2016: 1, per € 30,00.\n"
             "Totale: 4 tra accertamenti e impegni, per € 200,50.\n\n"
                 + kConfirm);
    // The store's record lists the server, schema, counts, amount and every id created or
    // increased.
    QCOMPARE(m_store->scalar("SELECT Tipo || '|' || Server || '|' || Schema || '|' || CapitoliCreati || '|' || "
                             "CapitoliAumentati || '|' || Accertamenti || '|' || Impegni || '|' || Importo || "
                             "'|' || IdCreati FROM tEsportazioni")
                 .toString(),
             "DB|" + m_host + "|" + kSchema
                 + "|2|1|3|1|200.5|capitoli creati 310, 311; capitoli aumentati 51; accertamenti 812, 813, "
                   "814; impegni 1");
}

void TestDbExport::confirmedExportIsOnRecordAndARepeatAsks()
{
    REQUIRE_SERVER();
    workedExampleLedger();
    workedExampleResidue();
    QCOMPARE(run(), Outcome::Committed);
    // Data is the wall-clock time of the commit, not the fixed today, hence the 60-second window.
    const QDateTime when = QDateTime::fromString(m_store->scalar("SELECT Data FROM tEsportazioni").toString(),
                                                 "yyyy-MM-dd HH:mm:ss");
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
    // The repeat warning shows the first export's date and time.
    const QString repeat = QStringLiteral("È già stata confermata un'esportazione il %1 alle %2: ripeterla "
                                          "duplica gli impegni. Proseguo?")
                               .arg(when.toString("dd/MM/yyyy"), when.toString("HH:mm"));
    const QStringList after = m_ledger->snapshot();

    // "No": nothing more is asked nor sent.
    m_store->boxes().clear();
    m_store->boxes().queueAnswer(false);
    QCOMPARE(run(), Outcome::Declined);
    QCOMPARE(m_store->boxes().texts(), QStringList{repeat});
    QCOMPARE(m_store->boxes().shown().first().kind, Kind::ConfirmWarningDefaultNo);
    QCOMPARE(m_ledger->snapshot(), after);

    // "Si": a second run, on record as well.
    m_store->boxes().clear();
    // The default yes commits again, so 2016 now holds accertamenti 811, 812 and 813.
    QCOMPARE(run(), Outcome::Committed);
    QCOMPARE(m_store->boxes().texts().first(), repeat);
    QCOMPARE(m_ledger->rows("SELECT COUNT(*) FROM cfaccertamenti WHERE eser = 2016"), QStringList{"3"});
    QCOMPARE(records(), 2);
}

void TestDbExport::earlierExportOnTheServerAsksWithoutARecord_data()
{
    QTest::addColumn<QString>("store"); // what the store has become since the export
    QTest::newRow("restored from a copy of before") << "restored";
    QTest::newRow("another copy of the store") << "other";
}

void TestDbExport::earlierExportOnTheServerAsksWithoutARecord()
{
    REQUIRE_SERVER();
    QFETCH(QString, store);
    // Both variants leave a committed export's rows on the server but no record in the store.
    workedExampleLedger();
    workedExampleResidue();
    QCOMPARE(run(), Outcome::Committed);
    if (store == "restored") {
        m_store->tables().cnOstrel.exec("DELETE FROM tEsportazioni");
    } else {
        // The same residues in a store that never exported.
        m_exporter.reset();
        m_feedback.reset();
        m_store.reset();
        m_store = std::make_unique<TestStore>();
        m_store->tables().Host = m_host;
        m_store->tables().CodIstat = kSchema;
        m_store->boxes().setDefaultAnswer(true);
        m_exporter = std::make_unique<DatabaseExport>(m_store->tables(), "Ostrel");
        m_exporter->today = [] { return QDate(2015, 6, 15); };
        m_feedback = std::make_unique<RecordingFeedback>(m_store->boxes());
        workedExampleResidue();
    }
    const QStringList after = m_ledger->snapshot();
    m_store->boxes().clear();
    m_store->boxes().queueAnswer(false);
    QCOMPARE(run(), Outcome::Declined);
    QCOMPARE(m_store->boxes().shown().size(), 1);
    QCOMPARE(m_store->boxes().shown().first().kind, Kind::ConfirmWarningDefaultNo);
    // The warning counts what the server already holds of this reassessment: the worked residue's
    // one accertamento and no impegni.
    QVERIFY2(m_store->boxes().texts().first().startsWith(
                 "Nella banca dati di Kestra ci sono già 1 accertamenti e 0 impegni di questo riaccertamento"),
             qPrintable(m_store->boxes().texts().first()));
    QCOMPARE(m_ledger->snapshot(), after);
}

void TestDbExport::otherResiduesOnTheServerAskNothing()
{
    REQUIRE_SERVER();
    workedExampleLedger();
    // The same residue's subject, but another amount (typed by hand) and
    // another year: no export of this reassessment made them.
    m_ledger->exec("INSERT INTO cfaccertamenti (idacc, eser, numacc, idatto, oggetto, codcdr, idcapitolo, impini) "
                   "VALUES (790, 2016, 40, 0, '123/2012 Canoni d''affitto', 0, 200, 100), "
                   "(791, 2017, 1, 0, '123/2012 Canoni d''affitto', 0, 200, 250.75)");
    workedExampleResidue();
    QCOMPARE(run(), Outcome::Committed);
    // Neither hand-typed row counts as an earlier export, so the usual first question appears.
    QCOMPARE(m_store->boxes().texts().first(), kQuestion);
}

void TestDbExport::negativeQuotaStopsBeforeConnecting()
{
    // Left out, the residue would reach Kestra split otherwise than registered.
    insert("tEntrate", "Numero, Anno, Cap, Art, ResAnno2, ResAnno3", "'3', 2016, 410, 2, 5, -3");
    // A negative quota (ResAnno3 -3) stops the run before any connection, so this case also runs
    // without a host. The message lists each negative quota with its residue.
    QCOMPARE(run(), Outcome::Failed);
    QCOMPARE(m_store->boxes().shown().size(), 1);
    QCOMPARE(m_store->boxes().shown().first().kind, Kind::Error);
    QCOMPARE(m_store->boxes().texts().first(),
             QStringLiteral("Alcune parti dei residui sono negative: correggerle nel programma e ripetere "
                            "l'esportazione. Nulla è stato scritto nella banca dati di Kestra.\n"
                            "Accertamento 2016 / 3: ResAnno3 -€ 3,00"));
    QVERIFY(m_exporter->log().empty());
}

QTEST_GUILESS_MAIN(TestDbExport)
#include "tst_dbexport.moc"
