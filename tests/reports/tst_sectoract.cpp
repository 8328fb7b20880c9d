/*
 * Tests the act a sector signs to close its review of residues, built from a 2024 year fixture. It
 * covers the act's printed text, sign-off to PDF, RTF and XLSX, refusals, and checking a file
 * against the acts on record. init copies the HTML templates into the store, builds the year
 * store, fills the sectors from the residues and sets the authority name; cleanup drops everything
 * after each test. pdfText binds content to a Report and joins the text of its prepared pages, so
 * assertions look for lines in the printed act.
 */
#include "TestStore.h"
#include "YearFixture.h"

#include "core/app/DataModule.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/sectors/Sectors.h"
#include "reportengine/Report.h"
#include "reports/SectorAct.h"

#include <QCryptographicHash>
#include <QtTest>

#include <memory>

using namespace ostrel;

namespace {

const ReassessmentYear kYear = *ReassessmentYear::ordinary(2024);

// The hex SHA-256 of the whole file, compared with the hash the act records.
QString sha256(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// Pages are joined with spaces, and callers simplify whitespace, so a line broken by layout still
// matches.
QString pdfText(const SectorAct::Content& content)
{
    Report report;
    SectorAct::bind(report, content);
    const auto prepared = report.prepare();
    QStringList text;
    for (int p = 0; p < prepared->pageCount(); ++p)
        text += prepared->pageText(p);
    return text.join(u' ');
}

} // namespace

class TestSectorAct : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_store.reset(); }
    void actLists_data();
    void actLists();
    void signedInEachFormat_data();
    void signedInEachFormat();
    void refusedLeavesNothing_data();
    void refusedLeavesNothing();
    void verifyAct();

private:
    LocalStore& db() { return m_store->tables().cnOstrel; }
    std::unique_ptr<TestStore> m_store;
};

void TestSectorAct::init()
{
    m_store = std::make_unique<TestStore>();
    // The templates are copied from OSTREL_TEMPLATES into the store directory.
    for (const QString& name : QDir(OSTREL_TEMPLATES).entryList({"*.html"}))
        QFile::copy(QDir(OSTREL_TEMPLATES).filePath(name), m_store->path(name));
    makeYearStore(*m_store, 2024, QStringLiteral(OSTREL_YEAR_FIXTURE));
    Sectors::fillFromResidues(db());
    // The UPDATE renames any existing rows, and the INSERT adds one only when tEnte is empty, so
    // the authority reads "Comune di Valmora" either way.
    db().exec("UPDATE tEnte SET Ente = 'Comune di Valmora'");
    db().exec("INSERT INTO tEnte (Riga, Ente) SELECT 1, 'Comune di Valmora' WHERE NOT EXISTS (SELECT 1 FROM tEnte)");
}

void TestSectorAct::actLists_data()
{
    QTest::addColumn<QStringList>("lines");
    // Sector 2 (Verdi Luca): U 2024/10 2.000,25 re-imputed 1.000,25 and
    // 500,00, U 2024/11 300,00, U 2022/4 150,00, U 2024/14 50,00 to 2025;
    // U 2023/20 400,00: 100,00 eliminated (economy), 300,00 kept.
    QTest::newRow("header") << QStringList{"Comune di Valmora", "Determinazione n. 7/2025 del 10/03/2025",
                                           "Determinazione di ricognizione dei residui attivi e passivi al 31/12/2024",
                                           "Responsabile del Settore 2, Verdi Luca"};
    // The five passive residues add up to 2.000,25 + 300,00 + 150,00 + 50,00 + 400,00 = 2.900,25.
    QTest::newRow("summary") << QStringList{"Residui al 31/12/2024 (0 attivi, 5 passivi)", "2.900,25",
                                            "Eliminati: Economia / insussistenza", "Reimputati all'esercizio 2025",
                                            "Reimputati in tutto"};
    QTest::newRow("annexes") << QStringList{"Allegato A", "Fornitura di cancelleria", "Motivazione:", "Allegato B",
                                            "Servizio di pulizia degli uffici", "1.000,25", "Allegato C",
                                            "Nessun residuo di quegli esercizi mantenuto."};
    // The registration number in the subject is the 4 passed to read.
    QTest::newRow("subject") << QStringList{"Ostrel, atto di ricognizione dei residui: settore 2, registrazione 4"};
}

void TestSectorAct::actLists()
{
    QFETCH(QStringList, lines);
    // The act number, the date and registration 4 are passed, with no replaced act.
    const SectorAct::Content content = SectorAct::read(db(), kYear, *Sectors::find(db(), 2), QStringLiteral("7/2025"),
                                                       QDate(2025, 3, 10), 4, std::nullopt);
    const QString text = pdfText(content).simplified();
    for (const QString& line : lines)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" in: ") + text.left(600)));
}

void TestSectorAct::signedInEachFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("pdf") << "atto.pdf";
    QTest::newRow("rtf") << "atto.rtf";
    QTest::newRow("xlsx") << "atto.xlsx";
}

void TestSectorAct::signedInEachFormat()
{
    QFETCH(QString, file);
    const QString path = m_store->path(file);
    // A file is already at the path; signing must replace it and leave no file matching
    // "*ostrel-tmp*".
    m_store->writeFile(file, "una stampa precedente, sostituita");
    // The number is passed with spaces and must come back trimmed as "7/2025".
    const Sectors::Act act = SectorAct::signOff(db(), kYear, 2, QStringLiteral(" 7/2025 "), QDate(2025, 3, 10), path);
    QCOMPARE(QDir(m_store->path(QString())).entryList({"*ostrel-tmp*"}), QStringList());
    QVERIFY(QFile::exists(path));
    QCOMPARE(act.sha256, sha256(path));
    QCOMPARE(act.number, QStringLiteral("7/2025"));
    // The act records the current residues hash, becomes the closing act of sector 2, and verify
    // finds it current.
    QCOMPARE(act.residuesHash, Sectors::residuesHash(db(), 2));
    QCOMPARE(Sectors::closing(db(), 2)->id, act.id);
    QCOMPARE(SectorAct::verify(db(), path).current, true);
}

void TestSectorAct::refusedLeavesNothing_data()
{
    QTest::addColumn<int>("sector");
    QTest::addColumn<bool>("signedBefore");
    QTest::addColumn<QString>("said");
    // Sector 1 is refused for a missing revenue; sector 2 is refused because the same test has
    // just signed it.
    QTest::newRow("something missing") << 1 << false
                                       << "Il settore 1 non può chiudere la ricognizione; manca:\n- entrata 2015/3";
    QTest::newRow("already closed") << 2 << true << "Settore 2 chiuso il";
}

void TestSectorAct::refusedLeavesNothing()
{
    QFETCH(int, sector);
    QFETCH(bool, signedBefore);
    QFETCH(QString, said);
    if (signedBefore)
        SectorAct::signOff(db(), kYear, sector, QStringLiteral("1/2025"), QDate(2025, 3, 1), m_store->path("primo.pdf"));
    // The number of recorded acts must be the same after the refusal.
    const int acts = m_store->scalar("SELECT COUNT(*) FROM tFirmeSettori").toInt();
    // A file of that name already there stays as it was.
    m_store->writeFile(QStringLiteral("atto.pdf"), "un atto precedente");
    // A refusal must throw EDatabaseError whose message holds the expected text; if signOff
    // returns, the test fails.
    try {
        SectorAct::signOff(db(), kYear, sector, QStringLiteral("8/2025"), QDate(2025, 3, 10), m_store->path("atto.pdf"));
        QFAIL("signed");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().contains(said), qPrintable(e.message()));
    }
    QFile file(m_store->path(QStringLiteral("atto.pdf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("un atto precedente"));
    QCOMPARE(QDir(m_store->path(QString())).entryList({"*ostrel-tmp*"}), QStringList());
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tFirmeSettori").toInt(), acts);
}

void TestSectorAct::verifyAct()
{
    const QString first = m_store->path(QStringLiteral("primo.pdf"));
    SectorAct::signOff(db(), kYear, 2, QStringLiteral("7/2025"), QDate(2025, 3, 10), first);
    // One byte changed: no longer the act recorded, though it names it.
    QFile original(first);
    original.open(QIODevice::ReadOnly);
    QByteArray bytes = original.readAll();
    original.close();
    // A single byte changed in the Creator entry: the file still names act 7/2025 but no longer
    // matches its hash.
    bytes.replace("/Creator (Ostrel)", "/Creator (Ostrex)");
    m_store->writeFile(QStringLiteral("alterato.pdf"), bytes);
    SectorAct::Verification v = SectorAct::verify(db(), m_store->path(QStringLiteral("alterato.pdf")));
    QVERIFY(!v.onRecord && !v.current);
    QVERIFY(v.act && v.act->sector == 2);
    QVERIFY2(v.message.contains("NON è l'atto registrato: dice di essere l'atto n. 7/2025"), qPrintable(v.message));
    // A minimal PDF naming no act is neither on record nor tied to an act.
    m_store->writeFile(QStringLiteral("altro.pdf"), "%PDF-1.4\n%%EOF\n");
    v = SectorAct::verify(db(), m_store->path(QStringLiteral("altro.pdf")));
    QVERIFY(!v.onRecord && !v.act);

    // Reopened, changed, signed again: the first no longer in force nor matching.
    Sectors::reopen(db(), 2, QStringLiteral("Economia da rivedere"));
    db().exec("UPDATE tUscite SET Motivazione = 'Fornitura non più dovuta' WHERE Id = 7");
    const QString second = m_store->path(QStringLiteral("secondo.pdf"));
    const Sectors::Act act = SectorAct::signOff(db(), kYear, 2, QStringLiteral("9/2025"), QDate(2025, 3, 20), second);
    v = SectorAct::verify(db(), first);
    // The first act is still on record but no longer in force, and its residues hash no longer
    // matches.
    QVERIFY(v.onRecord && !v.current && !v.residuesMatch);
    QVERIFY2(v.message.contains("ora è chiuso dall'atto n. 9/2025 del 20/03/2025"), qPrintable(v.message));
    v = SectorAct::verify(db(), second);
    QVERIFY(v.onRecord && v.current && v.residuesMatch);
    // The content is read again with the replaced act, so the text must cite act 7/2025 and the
    // reason for reopening.
    const QString text = pdfText(SectorAct::read(db(), kYear, *Sectors::find(db(), 2), act.number, act.date, act.id,
                                                 Sectors::act(db(), *act.replaces)))
                             .simplified();
    QVERIFY2(text.contains("Il presente atto sostituisce l'atto n. 7/2025 del 10/03/2025") &&
                 text.contains("Economia da rivedere"),
             qPrintable(text.left(800)));
}

QTEST_MAIN(TestSectorAct)
#include "tst_sectoract.moc"
