/*
 * Tests the store of an ordinary reassessment. ResidueCsvImport loads kResidues into tEntrate and
 * tUscite; Worklist sheets written from YearStore::sectorEntries come back through OutcomesImport;
 * and every refused, cancelled or declined import must leave snapshot() unchanged. Each test gets
 * a new TestStore from init, and yearStore() must run first wherever a test needs the archive set
 * to ORDINARIO for 2024 with the residues loaded. Answers to the store's questions are queued in
 * advance through its boxes, whose texts the tests then read, and StoreCopies lists the copies
 * taken before registered outcomes are replaced.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/demo/DemoYearResidues.h"
#include "core/import/ResidueImport.h"
#include "core/ordinary/OutcomesImport.h"
#include "core/ordinary/ResidueCsv.h"
#include "core/ordinary/ResidueCsvImport.h"
#include "core/ordinary/Worklist.h"
#include "core/ordinary/YearStore.h"
#include "core/platform/AmountText.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/workspace/Reassessment.h"

#include <QFile>
#include <QSet>
#include <QTest>

#include <memory>

using namespace ostrel;

namespace {

// Six residues of 2024: sectors 3 and 4, both kinds, one of each title
// that cannot be re-imputed, one older than five years.
const char kResidues[] =
    "\xEF\xBB\xBF"
    "tipo;anno;numero;sub;capitolo;articolo;descrizione;importo;settore;responsabile;classificazione;"
    "piano_conti;soggetto;vincolo;cig;cup\r\n"
    "E;2024;10;;450;1;Oneri di urbanizzazione;1.000,00;3;BIANCHI LUCIA;4.0500.01;E.4.05.01.01.001;"
    "\"Edil; Città\";L;;\r\n"
    "E;2017;4;2;340;1;Sanzioni al codice della strada;250,50;3;BIANCHI LUCIA;3020002;;;;;\r\n"
    "E;2024;11;;910;1;Ritenute erariali;80,00;4;FERRARI NICOLÒ;9.0100.02;;;;;\r\n"
    "U;2024;7;;1650;1;Pista ciclabile;5.000,00;3;BIANCHI LUCIA;10.05.202;U.2.02.01.09.012;;T;Z3A1B2C4D5;"
    "B31B22000120004\r\n"
    "U;2023;8;;1610;2;Manutenzione strade;300,00;3;BIANCHI LUCIA;10.05.103;;;;;\r\n"
    "U;2024;9;;1990;1;Versamento ritenute;40,00;4;FERRARI NICOLÒ;99.01.701;;;;;\r\n";

// Parses an Italian amount such as "4.000,00" and dereferences it without checking, so only valid
// text is passed.
Amount euro(const char* text)
{
    return *AmountText::parse(QLatin1String(text));
}

} // namespace

// Qt Test calls init before and cleanup after each test slot, so no test sees another test's
// store. Each _data slot makes its test run once per row.
class TestYearStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void csvFillsBothTables();
    void csvRefused_data();
    void csvRefused();
    void textFilesRefusedInYearStore();
    void csvAsksBeforeReplacingOutcomes_data();
    void csvAsksBeforeReplacingOutcomes();
    void stoppedImportChangesNothing();
    void roundTrip_data();
    void roundTrip();
    void outcomesRefused_data();
    void outcomesRefused();
    void outcomesAskBeforeChangingRegistered();
    void demoCsvIsRealistic();

private:
    // The store made for year 2024 and the residues above imported.
    void yearStore();
    // Runs a residue import on the given bytes. Refusals and aborts are thrown through to the
    // caller.
    void importCsv(const QByteArray& bytes);
    // Every value of both residue tables, to see that nothing changed.
    QString snapshot() const;
    // Writes an outcomes CSV with the worklist's outcome header and the given lines.
    void writeOutcomes(const QString& name, const QList<QStringList>& lines);

    // One store per test: made in init and dropped in cleanup.
    std::unique_ptr<TestStore> m_store;
};

void TestYearStore::init()
{
    m_store = std::make_unique<TestStore>();
}

void TestYearStore::cleanup()
{
    m_store.reset();
}

void TestYearStore::yearStore()
{
    // The archive row decides the reassessment. restart makes the tables read it again, and the
    // isOrdinary check confirms it took effect before the residues go in.
    m_store->tables().cnOstrel.exec("UPDATE tArchivio SET Riaccertamento = 'ORDINARIO', Esercizio = 2024");
    m_store->restart();
    QVERIFY(m_store->tables().reassessment().isOrdinary());
    importCsv(kResidues);
}

void TestYearStore::importCsv(const QByteArray& bytes)
{
    // Writes the bytes into the store's folder and runs the import on that file. Nothing is caught
    // here, so the refusal tests see the import's own exception.
    m_store->writeFile("residui.csv", bytes);
    ResidueCsvImport import(m_store->tables(), m_store->feedback());
    import.setFile(m_store->path("residui.csv"));
    import.run();
}

QString TestYearStore::snapshot() const
{
    QStringList all;
    // For each table, every column is turned to text, with NULL shown as "-" so it differs from an
    // empty string. Columns are joined by commas and rows, in Id order, by "|". Equal snapshots
    // mean no value in either table changed.
    for (const char* table : {"tEntrate", "tUscite"}) {
        QStringList columns;
        for (const ColumnDef& c : m_store->tables().cnOstrel.tableColumns(QLatin1String(table)))
            columns.append(QStringLiteral("COALESCE('' || %1, '-')").arg(c.name));
        all.append(m_store->scalar(QStringLiteral("SELECT group_concat(%1, '|') FROM (SELECT * FROM %2 ORDER BY Id) AS r")
                                       .arg(columns.join(QStringLiteral(" || ',' || ")), QLatin1String(table)))
                       .toString());
    }
    return all.join(u'\n');
}

void TestYearStore::writeOutcomes(const QString& name, const QList<QStringList>& lines)
{
    // The header is Worklist::outcomeColumns joined by semicolons, and each line's fields must
    // follow that order. Every line ends in CRLF, the last one too.
    QStringList text{Worklist::outcomeColumns().join(u';')};
    for (const QStringList& line : lines)
        text.append(line.join(u';'));
    m_store->writeFile(name, text.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

void TestYearStore::csvFillsBothTables()
{
    yearStore();
    // The three revenues get Ids 1 to 3 in file order. Amounts are stored as numbers, "1.000,00"
    // as 1000.0 and "250,50" as 250.5, with ImportoBak equal to Importo. A blank sub becomes 0,
    // and the classification loses its dots (4.0500.01 becomes 4050001, while 3020002 stays as
    // given). The quoted soggetto keeps its semicolon.
    QCOMPARE(m_store->scalar("SELECT group_concat(Id || ' ' || Anno || '/' || Numero || '-' || Sub || ' ' || Cap || '/' "
                             "|| Art || ' ' || CodResp || ' ' || Responsabile || ' ' || Importo || '=' || ImportoBak "
                             "|| ' ' || Classificazione || ' ' || UEB || ' ' || COALESCE('' || Vincolo, '-') || ' ' || "
                             "COALESCE('' || Soggetto, '-') || ' ' || COALESCE('' || PianoConti, '-'), '\n') FROM tEntrate")
                 .toString(),
             QStringLiteral("1 2024/10-0 450/1 3 BIANCHI LUCIA 1000.0=1000.0 4050001 4050001 L Edil; Città "
                            "E.4.05.01.01.001\n"
                            "2 2017/4-2 340/1 3 BIANCHI LUCIA 250.5=250.5 3020002 3020002 - - -\n"
                            "3 2024/11-0 910/1 4 FERRARI NICOLÒ 80.0=80.0 9010002 9010002 - - -"));
    // An expenditure's UEB begins with its title, as the listings read it.
    QCOMPARE(m_store->scalar("SELECT group_concat(Id || ' ' || Classificazione || ' ' || UEB || ' ' || "
                             "COALESCE('' || CIG, '-') || ' ' || COALESCE('' || CUP, '-'), '\n') FROM tUscite")
                 .toString(),
             QStringLiteral("1 1005202 2100502 Z3A1B2C4D5 B31B22000120004\n2 1005103 1100503 - -\n3 9901701 7990101 - -"));
    // Nothing reassessed yet: every residue still to do.
    const Reassessment::Progress p = Reassessment::progress(m_store->tables().cnOstrel, ResidueKind::Expenditure);
    QCOMPARE(p.total, 3);
    QCOMPARE(p.todo, 3);
}

void TestYearStore::csvRefused_data()
{
    // ordinary says whether yearStore runs first. said lists the texts the error message must
    // contain.
    QTest::addColumn<bool>("ordinary");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("said");
    const QByteArray header = "tipo;anno;numero;capitolo;articolo;descrizione;importo;settore;responsabile;"
                              "classificazione\n";
    // Without yearStore the store keeps its default reassessment, which the message calls
    // extraordinary, and the message tells how to create a year store.
    QTest::newRow("extraordinary store") << false << QByteArray(kResidues)
                                         << QStringList{"è per il riaccertamento straordinario",
                                                        "create-store ARCHIVIO --year ESERCIZIO",
                                                        "Nessun dato è stato modificato"};
    // Four faulty lines, each reported in one message: an amount with a stray letter, a year after
    // 2024, a classification refused for an expenditure, and a second E 2024/1. The error count
    // heads the message.
    QTest::newRow("every wrong line")
        << true
        << header + "E;2024;1;10;1;a;12,5x;3;R;1010106\n"
                    "U;2025;2;10;1;b;5;3;R;01.03.103\n"
                    "U;2024;3;10;1;c;5;3;R;0103003\n"
                    "E;2024;1;10;1;d;5;3;R;1010106\n"
        << QStringList{"ha 4 errori; nessun dato è stato modificato", "riga 2, colonna importo",
                       "riga 3, colonna anno", "riga 4, colonna classificazione",
                       "riga 5, colonna numero: il residuo entrata 2024 / 1 è già alla riga 2"};
    QTest::newRow("a column missing") << true << QByteArray("tipo;anno;numero\nE;2024;1\n")
                                      << QStringList{"riga 1", "capitolo"};
}

void TestYearStore::csvRefused()
{
    QFETCH(bool, ordinary);
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, said);
    // The inserted revenue gives the non-ordinary store some data, so an unchanged snapshot proves
    // something.
    if (ordinary)
        yearStore();
    else
        m_store->tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Anno, Numero, ImportoBak, Importo) "
                                        "VALUES (1, 2013, '5', 10.0, 10.0)");
    const QString before = snapshot();
    // Any run that does not throw fails the test. The message must contain every expected text,
    // and the snapshot shows nothing was written.
    try {
        importCsv(csv);
        QFAIL("imported");
    } catch (const Error& e) {
        for (const QString& s : said)
            QVERIFY2(e.message().contains(s), qPrintable(e.message()));
    }
    QCOMPARE(snapshot(), before);
}

void TestYearStore::textFilesRefusedInYearStore()
{
    yearStore();
    const QString before = snapshot();
    // Two text files for ResidueImport, the second one empty. In a year store importBoth must
    // refuse them with a message pointing to import-csv and to the revenue file, and must change
    // nothing.
    m_store->writeLines("97RIAE14.TXT", {"|E|100|1|00|Cap|1010100|RES|1|0|2014|Accertamento|10,00|1|ROSSI|FINE|"});
    m_store->writeLines("97RIAU14.TXT", {});
    try {
        ResidueImport(m_store->tables(), m_store->feedback()).importBoth();
        QFAIL("imported");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().contains("riaccertamento ordinario dei residui al 31/12/2024")
                     && e.message().contains("import-csv") && e.message().contains("97RIAE14.TXT"),
                 qPrintable(e.message()));
    }
    QCOMPARE(snapshot(), before);
}

void TestYearStore::csvAsksBeforeReplacingOutcomes_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestYearStore::csvAsksBeforeReplacingOutcomes()
{
    QFETCH(bool, answer);
    yearStore();
    // Gives residue U 8 a registered outcome, shaped like what an outcomes import leaves (kept
    // 300, Importo 0), so importing the residues again would replace it.
    m_store->tables().cnOstrel.exec("UPDATE tUscite SET ResMantenuto = 300.0, Importo = 0.0 WHERE Numero = '8'");
    const QString before = snapshot();
    // The queued answer is what the question box returns: no makes the import throw EAbort, and
    // yes lets it finish.
    m_store->boxes().queueAnswer(answer);
    try {
        importCsv(kResidues);
        QVERIFY(answer);
    } catch (const EAbort&) {
        QVERIFY(!answer);
    }
    const QStringList texts = m_store->boxes().texts();
    // The question counts the reassessed residues per table and their total, here one for €
    // 300,00.
    QVERIFY2(texts.value(0).contains("nella tabella tUscite 1 residui riaccertati, per € 300,00 ripartiti"),
             qPrintable(texts.join('\n')));
    if (!answer) {
        QCOMPARE(snapshot(), before);
        // Declined: nothing changed and no copy of the store was taken.
        QVERIFY(StoreCopies::list(m_store->tables().cnOstrel).isEmpty());
    } else {
        // Accepted: the import ran and left no kept amount in tUscite, one copy was taken, and the
        // second box names that copy's file.
        QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tUscite WHERE ResMantenuto IS NOT NULL").toInt(), 0);
        QCOMPARE(StoreCopies::list(m_store->tables().cnOstrel).size(), 1);
        QVERIFY(texts.value(1).contains(QFileInfo(StoreCopies::list(m_store->tables().cnOstrel).first()).fileName()));
    }
}

void TestYearStore::stoppedImportChangesNothing()
{
    // "Annulla" while the file is read and the residues written.
    class Stopping : public BoxFeedback {
    public:
        using BoxFeedback::BoxFeedback;
        // Asks to stop from the first progress report with done above zero, and keeps asking; once
        // set, the flag stays set.
        void progress(const QString&, int done, int) override { m_stop = m_stop || done > 0; }
        bool cancelled() override { return m_stop; }

    private:
        bool m_stop = false;
    };
    yearStore();
    const QString before = snapshot();
    // 30000 demo residues make the import report progress before it ends, so the stop comes midway
    // and the tables must still equal the snapshot afterwards.
    DemoYearResidues::write(m_store->path("grande"), *ReassessmentYear::ordinary(2024), 30000);
    Stopping feedback(m_store->boxes());
    ResidueCsvImport import(m_store->tables(), feedback);
    import.setFile(m_store->path("grande/residui.csv"));
    QVERIFY_THROWS_EXCEPTION(EAbort, import.run());
    QCOMPARE(snapshot(), before);
}

void TestYearStore::roundTrip_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("CSV") << "settore3.csv";
    QTest::newRow("XLSX") << "settore3.xlsx";
}

void TestYearStore::roundTrip()
{
    QFETCH(QString, file);
    yearStore();
    LocalStore& store = m_store->tables().cnOstrel;
    // Sector 4's amounts and kept values before the import, compared at the end to show that
    // OutcomesImport touched only sector 3.
    const QString otherSector = m_store->scalar("SELECT group_concat(Importo || COALESCE('' || ResMantenuto, '-')) FROM "
                                                "(SELECT Importo, ResMantenuto, CodResp FROM tEntrate UNION ALL "
                             "SELECT Importo, ResMantenuto, CodResp FROM tUscite) AS r WHERE CodResp = 4")
                                    .toString();
    // The sector's sheet, filled in as the sector would.
    QList<Worklist::Entry> entries = YearStore::sectorEntries(store, 3);
    // Sector 3 holds four of the six residues: E 10, E 4, U 7 and U 8.
    QCOMPARE(entries.size(), 4);
    // Each outcome's parts add up to the residue's amount: E 10 is 600 + 150 + 250 = 1000, E 4
    // eliminates all of 250,50, U 7 is 4000 + 1000 = 5000, and the last branch, reached only by U
    // 8, is 100 + 200 = 300.
    for (Worklist::Entry& e : entries) {
        Outcome o;
        const QString key = e.residue.tipo.code() + e.residue.numero;
        if (key == u"E10") { // of 2024: part re-imputed, part kept and doubtful
            o.reimputed[0] = euro("600,00");
            o.reimputed[3] = euro("150,00");
            o.kept = euro("250,00");
            o.doubtful = true;
        } else if (key == u"E4") { // of 2017: eliminated
            o.eliminated = euro("250,50");
            o.cause = EliminationCause::Stralcio;
            o.motivation = QStringLiteral("Credito di dubbia esigibilità da oltre tre anni");
        } else if (key == u"U7") {
            o.reimputed[1] = euro("4.000,00");
            o.reimputed[2] = euro("1.000,00");
        } else {
            o.eliminated = euro("100,00");
            o.cause = EliminationCause::Economia;
            o.motivation = QStringLiteral("Lavori conclusi con un ribasso");
            o.kept = euro("200,00");
        }
        e.outcome = o;
    }
    const QString path = m_store->path(file);
    // The sheet is written for the store's own reassessment and for sector 3 with its officer.
    Worklist::write(path, m_store->tables().reassessment(), {3, QStringLiteral("BIANCHI LUCIA")}, entries);

    OutcomesImport import(m_store->tables(), m_store->feedback());
    import.run(path);
    QCOMPARE(import.rows(), 4);
    // No box is shown, because none of these residues had an outcome yet.
    QVERIFY2(m_store->boxes().shown().isEmpty(), qPrintable(m_store->boxes().texts().join('\n')));
    const auto row = [&](const char* table, const char* numero) {
        return m_store->scalar(QStringLiteral("SELECT COALESCE('' || ResEliminato, '-') || ' ' || COALESCE('' || Causa, '-') || ' ' "
                                              "|| COALESCE('' || ResAnno1, '-') || ' ' || COALESCE('' || ResAnno2, '-') || ' ' || "
                                              "COALESCE('' || ResAnno3, '-') || ' ' || COALESCE('' || ResOltre, '-') || ' ' || "
                                              "COALESCE('' || ResMantenuto, '-') || ' ' || Importo || ' ' || "
                                              "COALESCE('' || Motivazione, '-') FROM %1 WHERE Numero = '%2'")
                                   .arg(QLatin1String(table), QLatin1String(numero)))
            .toString();
    };
    // Each part is stored in its own column, with empty parts as NULL. Importo reads 0.0 in every
    // row that now has an outcome.
    QCOMPARE(row("tEntrate", "10"), QStringLiteral("- - 600.0 - - 150.0 250.0 0.0 -"));
    QCOMPARE(row("tEntrate", "4"), QStringLiteral("250.5 stralcio - - - - - 0.0 Credito di dubbia esigibilità da "
                                                  "oltre tre anni"));
    QCOMPARE(row("tUscite", "7"), QStringLiteral("- - - 4000.0 1000.0 - - 0.0 -"));
    QCOMPARE(row("tUscite", "8"), QStringLiteral("100.0 economia - - - - 200.0 0.0 Lavori conclusi con un ribasso"));
    // The doubtful flag reaches Dubbio as 1 for E 10. The other revenues, including sector 4's
    // untouched E 11, hold 0.
    QCOMPARE(m_store->scalar("SELECT group_concat(Numero || ':' || Dubbio) FROM (SELECT * FROM tEntrate ORDER BY Id) AS r").toString(),
             QStringLiteral("10:1,4:0,11:0"));
    // The other sector's residues as they were; the status bar's figures.
    QCOMPARE(m_store->scalar("SELECT group_concat(Importo || COALESCE('' || ResMantenuto, '-')) FROM "
                             "(SELECT Importo, ResMantenuto, CodResp FROM tEntrate UNION ALL "
                             "SELECT Importo, ResMantenuto, CodResp FROM tUscite) AS r WHERE CodResp = 4")
                 .toString(),
             otherSector);
    // For each kind, two of sector 3's residues are done and sector 4's one residue is still to
    // do.
    for (const ResidueKind kind : ResidueKind::both()) {
        const Reassessment::Progress p = Reassessment::progress(store, kind);
        QCOMPARE(p.done, 2);
        QCOMPARE(p.todo, 1);
    }
    // Read back, the sheet lists what is registered.
    const QList<Worklist::Entry> again = YearStore::sectorEntries(store, 3);
    QCOMPARE(std::count_if(again.begin(), again.end(), [](const Worklist::Entry& e) { return bool(e.outcome); }), 4);
}

void TestYearStore::outcomesRefused_data()
{
    QTest::addColumn<QList<QStringList>>("lines");
    QTest::addColumn<QStringList>("said");
    const QStringList good{"U", "2024", "7", "0", "", "", "5000", "", "", "", "", "", ""};
    QTest::newRow("a residue not in the store")
        << QList<QStringList>{good, {"U", "2024", "70", "0", "", "", "", "", "", "", "5", "", ""}}
        << QStringList{"riga 3, colonna numero: il residuo uscita 2024 / 70 non è nell'archivio"};
    QTest::newRow("an old residue re-imputed")
        << QList<QStringList>{good, {"U", "2023", "8", "0", "", "", "300", "", "", "", "", "", ""}}
        << QStringList{"riga 3, colonna reimputato_n1: si reimputano solo i residui sorti nel 2024"};
    // E 11, classified 9.0100.02, may only be kept or eliminated, so the amount re-imputed beyond
    // the third year is refused.
    QTest::newRow("a clearing account re-imputed")
        << QList<QStringList>{{"E", "2024", "11", "0", "", "", "", "", "", "80", "", "", ""}}
        << QStringList{"riga 2, colonna reimputato_oltre", "si può solo mantenere o eliminare"};
    // Eliminating all of E 2017/4 with neither a cause nor a motivation gives two messages on the
    // same line.
    QTest::newRow("elimination without cause or motivation")
        << QList<QStringList>{{"E", "2017", "4", "2", "250,50", "", "", "", "", "", "", "", ""}}
        << QStringList{"riga 2, colonna causa: manca la causa", "riga 2, colonna motivazione: manca la motivazione"};
    // U 7's parts fall 1000 short, and "tre" in mantenuto is not an amount. Both errors are
    // reported together.
    QTest::newRow("parts that do not add up, and a bad amount")
        << QList<QStringList>{{"U", "2024", "7", "0", "", "", "4000", "", "", "", "", "", ""},
                              {"U", "2023", "8", "0", "", "", "", "", "", "", "tre", "", ""}}
        << QStringList{"riga 2, colonna importo: le parti sommano € 4.000,00 ma il residuo è € 5.000,00",
                       "riga 3, colonna mantenuto"};
    // A doubtful flag on an expenditure is refused, and so is keeping E 4 of 2017 without a
    // motivation, since it is older than five years.
    QTest::newRow("doubtful expenditure, kept without motivation after five years")
        << QList<QStringList>{{"U", "2024", "9", "0", "", "", "", "", "", "", "40", "1", ""},
                              {"E", "2017", "4", "2", "", "", "", "", "", "", "250,5", "", ""}}
        << QStringList{"riga 2, colonna dubbio", "riga 3, colonna motivazione: il residuo è del 2017"};
}

void TestYearStore::outcomesRefused()
{
    QFETCH(QList<QStringList>, lines);
    QFETCH(QStringList, said);
    yearStore();
    const QString before = snapshot();
    writeOutcomes("esiti.csv", lines);
    // A refusal is an EConvertError whose message says nothing was changed and holds each expected
    // text. Any other result fails the test.
    try {
        OutcomesImport(m_store->tables(), m_store->feedback()).run(m_store->path("esiti.csv"));
        QFAIL("written");
    } catch (const EConvertError& e) {
        QVERIFY2(e.message().contains("nessun dato è stato modificato"), qPrintable(e.message()));
        for (const QString& s : said)
            QVERIFY2(e.message().contains(s), qPrintable(e.message()));
    }
    QCOMPARE(snapshot(), before);
}

void TestYearStore::outcomesAskBeforeChangingRegistered()
{
    yearStore();
    writeOutcomes("primo.csv", {{"U", "2023", "8", "0", "", "", "", "", "", "", "300", "", ""}});
    // First import: U 8 is kept in full. It had no outcome before, so nothing is asked.
    OutcomesImport(m_store->tables(), m_store->feedback()).run(m_store->path("primo.csv"));
    // The Versione of U 8's row, read again after each import.
    const auto version = [&] { return m_store->scalar("SELECT Versione FROM tUscite WHERE Numero = '8'").toLongLong(); };
    const qint64 written = version();
    // The same outcome again changes nothing, not even the row's version
    // (whoever has it open can still save it), and asks nothing.
    OutcomesImport(m_store->tables(), m_store->feedback()).run(m_store->path("primo.csv"));
    QVERIFY(m_store->boxes().shown().isEmpty());
    QCOMPARE(version(), written);
    const QString before = snapshot();
    // Changing U 8 to eliminated asks first. Declined, the import throws EAbort and the snapshot
    // stays as it was.
    writeOutcomes("secondo.csv", {{"U", "2023", "8", "0", "300", "economia", "", "", "", "", "", "", "Non dovuto"}});
    m_store->boxes().queueAnswer(false);
    QVERIFY_THROWS_EXCEPTION(EAbort,
                             OutcomesImport(m_store->tables(), m_store->feedback()).run(m_store->path("secondo.csv")));
    QVERIFY2(m_store->boxes().texts().value(0).contains("cambia l'esito già registrato di 1 residui (per € 300,00"),
             qPrintable(m_store->boxes().texts().join('\n')));
    QCOMPARE(snapshot(), before);
    m_store->boxes().queueAnswer(true);
    // Accepted, U 8 shows 300 eliminated for economia and no kept amount, and one store copy
    // exists.
    OutcomesImport(m_store->tables(), m_store->feedback()).run(m_store->path("secondo.csv"));
    QCOMPARE(m_store->scalar("SELECT COALESCE('' || ResMantenuto, '-') || ' ' || ResEliminato || ' ' || Causa FROM tUscite "
                             "WHERE Numero = '8'")
                 .toString(),
             QStringLiteral("- 300.0 economia"));
    QCOMPARE(StoreCopies::list(m_store->tables().cnOstrel).size(), 1);
}

void TestYearStore::demoCsvIsRealistic()
{
    const ReassessmentYear year = *ReassessmentYear::ordinary(2024);
    const auto bytes = [&](const QString& folder) {
        // Writing 600 residues with the same arguments into two folders must give identical bytes.
        DemoYearResidues::write(m_store->path(folder), year, 600, 9);
        QFile file(m_store->path(folder + "/residui.csv"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    QCOMPARE(bytes("a"), bytes("b"));
    // The demo file must read with no errors and yield all 600 records.
    const ResidueCsv::Result read = ResidueCsv::read(m_store->path("a/residui.csv"), year);
    QVERIFY2(read.errors.isEmpty(), qPrintable(lineErrorsMessage("residui.csv", read.errors)));
    QCOMPARE(read.records.size(), 600);
    QSet<int> sectors;
    QSet<QString> seen; // what an office's file holds, by feature
    for (const ResidueRecord& r : read.records) {
        sectors.insert(r.settore);
        const QString kind = r.tipo.code();
        if (r.anno == 2024)
            seen.insert("year N " + kind);
        // keepingNeedsMotivation decides which years count as older than five before 2024.
        if (keepingNeedsMotivation(r.anno, 2024))
            seen.insert("older than five years " + kind);
        if (r.vincolo != Constraint::None)
            seen.insert("constrained " + kind);
        if (r.classificazione->neverReimputed())
            seen.insert("never re-imputed " + kind);
        // budgetPartLabel names the classification's part; the loop below expects both "parte
        // corrente" and "conto capitale" for each kind.
        seen.insert(budgetPartLabel(r.classificazione->part()) + u' ' + kind);
        if (!r.cig.isEmpty() && !r.cup.isEmpty())
            seen.insert("CIG and CUP");
    }
    // The file must span at least five sectors and show every listed feature for each kind, plus
    // one residue with both a CIG and a CUP.
    QVERIFY(sectors.size() >= 5);
    for (const char* feature : {"year N E", "year N U", "older than five years E", "older than five years U",
                                "constrained E", "constrained U", "never re-imputed E", "never re-imputed U",
                                "parte corrente E", "parte corrente U", "conto capitale E", "conto capitale U",
                                "CIG and CUP"})
        QVERIFY2(seen.contains(QLatin1String(feature)), feature);
}

// Runs the tests without creating a GUI application. The moc include compiles the Q_OBJECT class
// defined in this file.
QTEST_GUILESS_MAIN(TestYearStore)
#include "tst_yearstore.moc"
