/*
 * Checks the sector bookkeeping of a reassessment year. It covers filling sectors from residues,
 * listing what still blocks a sector, closing a sector with a signed act and reopening it, the
 * residues hash, the signing summary and the audit sample. init gives each test a fresh TestStore
 * loaded with the 2024 year fixture, with sectors filled from its residues, and cleanup drops it,
 * so no test sees another's changes. The helper sign records an act carrying the sector's current
 * residues hash. outcomesRefusal runs an outcomes import on a one-line file and turns any refusal
 * into text.
 */
#include "TestStore.h"
#include "YearFixture.h"

#include "core/app/DataModule.h"
#include "core/ordinary/OutcomesImport.h"
#include "core/ordinary/ResidueCsvImport.h"
#include "core/ordinary/Worklist.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/sectors/AuditSample.h"
#include "core/sectors/Sectors.h"

#include <QtTest>

#include <memory>

using namespace ostrel;

namespace {

// The year against which the missing and summary checks are judged.
const ReassessmentYear kYear = *ReassessmentYear::ordinary(2024);

// The fixture's sector 2 has every residue reviewed; sector 1 has one not
// reassessed (E 2023/6) and one of 2015 kept without a motivation.
constexpr int kComplete = 2;

} // namespace

class TestSectors : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_store.reset(); }
    void fillKeepsWhatTheOfficeTyped();
    void missing_data();
    void missing();
    void closedSectorRefusesChanges();
    void reopenIsOnRecord();
    void residuesHashFollowsTheSplits();
    void signingSummary_data();
    void signingSummary();
    void sampleReproducedBySeed();
    void sampleCarriesEachResidueHistory();

private:
    LocalStore& db() { return m_store->tables().cnOstrel; }
    void writeOutcomes(const QString& name, const QStringList& line);
    QString outcomesRefusal(const QStringList& line);
    // Signs with act 7/2025 dated 10 March 2025, a 64-character string of "a", and the hash of the
    // sector's residues at the moment of signing.
    Sectors::Act sign(int sector) { return Sectors::record(db(), sector, QStringLiteral("7/2025"), QDate(2025, 3, 10), QString(64, u'a'), Sectors::residuesHash(db(), sector)); }

    std::unique_ptr<TestStore> m_store;
};

void TestSectors::init()
{
    m_store = std::make_unique<TestStore>();
    makeYearStore(*m_store, 2024, QStringLiteral(OSTREL_YEAR_FIXTURE));
    Sectors::fillFromResidues(db());
}

void TestSectors::writeOutcomes(const QString& name, const QStringList& line)
{
    // A header of the outcome columns followed by one line, both joined with ";" and each ended by
    // CRLF.
    const QStringList text{Worklist::outcomeColumns().join(u';'), line.join(u';')};
    m_store->writeFile(name, text.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

// Empty when the outcome was written.
QString TestSectors::outcomesRefusal(const QStringList& line)
{
    writeOutcomes(QStringLiteral("esiti.csv"), line);
    try {
        // Any Error the import throws is turned into its message instead of failing the test.
        OutcomesImport(m_store->tables(), m_store->feedback()).run(m_store->path(QStringLiteral("esiti.csv")));
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

void TestSectors::fillKeepsWhatTheOfficeTyped()
{
    // Heads as the fixture's residues name them.
    QCOMPARE(m_store->scalar("SELECT group_concat(Codice || ':' || Responsabile, ', ') FROM tSettori").toString(),
             QStringLiteral("1:Bianchi Anna, 2:Verdi Luca, 3:Neri Paolo"));
    // Sets a sector's name and head by hand; the later fill must keep both.
    Sectors::set(db(), 2, QStringLiteral("Servizi generali"), QStringLiteral("VERDI LUCA (f.f.)"));
    // A later import names another head and a new sector.
    db().exec("UPDATE tUscite SET Responsabile = 'Gialli Ugo' WHERE CodResp = 2");
    db().exec("INSERT INTO tEntrate (Id, Anno, Numero, Sub, CodResp, Responsabile, ImportoBak, Importo) "
              "VALUES (20, 2024, '40', 0, 5, 'Blu Ada', 10.0, 10.0)");
    // The second fill leaves sector 2 as typed, although tUscite now names Gialli Ugo, and adds
    // sector 5 from the new entry.
    Sectors::fillFromResidues(db());
    QCOMPARE(Sectors::find(db(), 2)->label(), QStringLiteral("2 - Servizi generali (VERDI LUCA (f.f.))"));
    QCOMPARE(Sectors::find(db(), 5)->head, QStringLiteral("Blu Ada"));
    try {
        // An unknown sector is refused, and the message lists the sectors that exist, now
        // including 5.
        Sectors::set(db(), 9, QStringLiteral("Nessuno"), std::nullopt);
        QFAIL("set");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().contains("Il settore 9 non c'è") && e.message().contains("1, 2, 3, 5"),
                 qPrintable(e.message()));
    }
}

void TestSectors::missing_data()
{
    QTest::addColumn<int>("sector");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");

    // Each row applies one SQL change to the fixture, then compares the sector's full list of
    // faults, wording included.
    QTest::newRow("complete") << kComplete << QString() << QStringList();
    QTest::newRow("not reassessed") << kComplete << "UPDATE tUscite SET Importo = 50.0, ResMantenuto = 250.0 WHERE Id = 7"
                                    << QStringList{"uscita 2023/20: non riaccertato (da ripartire € 50,00)"};
    QTest::newRow("nothing assigned") << kComplete
                                      << "UPDATE tUscite SET Importo = 0.0, ResAnno1 = NULL WHERE Id = 2"
                                      << QStringList{"uscita 2024/11: non riaccertato (nessuna parte assegnata)"};
    QTest::newRow("elimination without cause") << kComplete << "UPDATE tUscite SET Causa = NULL WHERE Id = 7"
                                               << QStringList{"uscita 2023/20: eliminazione senza causa"};
    QTest::newRow("elimination without motivation")
        << kComplete << "UPDATE tUscite SET Motivazione = '  ' WHERE Id = 7"
        << QStringList{"uscita 2023/20: eliminazione senza motivazione"};
    // Against 2024, a residue of 2019 counts as kept for more than five years and needs a
    // motivation; the next row's 2020 does not.
    QTest::newRow("kept from 2019 without motivation")
        << kComplete
        << "INSERT INTO tUscite (Id, Anno, Numero, Sub, CodResp, ImportoBak, Importo, ResMantenuto) "
           "VALUES (8, 2019, '30', 1, 2, 90.0, 0.0, 90.0)"
        << QStringList{"uscita 2019/30 - 1: mantenuto da più di cinque anni senza motivazione"};
    QTest::newRow("kept from 2020 needs none")
        << kComplete
        << "INSERT INTO tUscite (Id, Anno, Numero, Sub, CodResp, ImportoBak, Importo, ResMantenuto) "
           "VALUES (8, 2020, '30', 0, 2, 90.0, 0.0, 90.0)"
        << QStringList();
    // Sector 1, left untouched, lists both of its faults, the 2015 residue before the 2023 one.
    QTest::newRow("every fault of a sector, in order")
        << 1 << QString()
        << QStringList{"entrata 2015/3: mantenuto da più di cinque anni senza motivazione",
                       "entrata 2023/6: non riaccertato (da ripartire € 120,00)"};
    QTest::newRow("unknown sector") << 9 << QString() << QStringList{"il settore 9 non c'è nell'archivio"};
    // A sector that exists but has no residues gets its own message, distinct from an unknown one.
    QTest::newRow("sector without residues") << 7 << "INSERT INTO tSettori (Codice) VALUES (7)"
                                             << QStringList{"il settore 7 non ha residui"};
}

void TestSectors::missing()
{
    QFETCH(int, sector);
    QFETCH(QString, change);
    if (!change.isEmpty())
        db().exec(change);
    QTEST(Sectors::missing(db(), kYear, sector), "expected");
}

// After sector 2 is signed, an outcome for its residue 2023/20 is refused with the act's details
// and nothing is written. Sector 1's residue is still accepted. A residue import that would
// replace closed sectors' residues is refused, and signing again fails while the act stands.
void TestSectors::closedSectorRefusesChanges()
{
    const QStringList sectorTwo = {"U", "2023", "20", "0", "100", "economia", "", "", "", "", "300", "", "Fornitura annullata"};
    const QStringList sectorOne = {"E", "2023", "6", "0", "", "", "", "", "", "", "120", "", ""};
    const Sectors::Act act = sign(kComplete);
    const QString before = m_store->scalar("SELECT group_concat(Motivazione) FROM tUscite").toString();

    QString refusal = outcomesRefusal(sectorTwo);
    // The closing date in the message is today's, the day sign ran, not the act's own date of
    // 10/03/2025.
    QVERIFY2(refusal.contains(QStringLiteral("Settore 2 chiuso il %1 da %2 (atto n. 7/2025 del 10/03/2025)")
                                  .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), act.user))
                 && refusal.contains("uscita 2023 / 20") && refusal.contains("Nessun dato è stato modificato"),
             qPrintable(refusal));
    QCOMPARE(m_store->scalar("SELECT group_concat(Motivazione) FROM tUscite").toString(), before);
    // A file of both sectors is refused whole.
    writeOutcomes(QStringLiteral("entrambi.csv"), sectorOne);
    QVERIFY(!outcomesRefusal(sectorTwo).isEmpty());
    // The other sectors' residues are open.
    QCOMPARE(outcomesRefusal(sectorOne), QString());
    QCOMPARE(m_store->scalar("SELECT ResMantenuto FROM tEntrate WHERE Id = 6").toDouble(), 120.0);

    // A new import would replace the signed residues.
    m_store->writeFile("residui.csv", "tipo;anno;numero;sub;capitolo;articolo;descrizione;importo;settore;"
                                      "responsabile;classificazione\r\nE;2024;1;;1;1;x;1,00;1;A;3010002\r\n");
    ResidueCsvImport import(m_store->tables(), m_store->feedback());
    import.setFile(m_store->path("residui.csv"));
    try {
        import.run();
        QFAIL("imported");
    } catch (const Error& e) {
        QVERIFY2(e.message().contains("sostituirebbe i residui di settori chiusi"), qPrintable(e.message()));
    }
    // The refused import wrote nothing, so tUscite still has its 7 rows.
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tUscite").toInt(), 7);
    // Signed once: the act stays until reopened.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, sign(kComplete));
}

// A blank reason is refused. A real one reopens the same act and records the reason and the
// officer; after that the sector has no closing act, cannot be reopened again and takes outcomes.
// Signing anew makes a second act that points back to the first.
void TestSectors::reopenIsOnRecord()
{
    const Sectors::Act first = sign(kComplete);
    try {
        Sectors::reopen(db(), kComplete, QStringLiteral("   "));
        QFAIL("reopened");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().contains("va motivata"), qPrintable(e.message()));
    }
    QVERIFY(Sectors::closing(db(), kComplete));
    const Sectors::Act reopened = Sectors::reopen(db(), kComplete, QStringLiteral("Causa del residuo 2023/20 errata"));
    QCOMPARE(reopened.id, first.id);
    QCOMPARE(reopened.reopenReason, QStringLiteral("Causa del residuo 2023/20 errata"));
    QCOMPARE(reopened.reopenedBy, Sectors::officer());
    QVERIFY(!Sectors::closing(db(), kComplete));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, Sectors::reopen(db(), kComplete, QStringLiteral("di nuovo")));
    QCOMPARE(outcomesRefusal({"U", "2023", "20", "0", "100", "economia", "", "", "", "", "300", "", "Annullata"}),
             QString());
    const Sectors::Act second = sign(kComplete);
    // replaces links the new act to the one that was reopened.
    QCOMPARE(second.replaces, std::optional<qint64>(first.id));
    QCOMPARE(Sectors::acts(db(), kComplete).size(), 2);
    QCOMPARE(Sectors::closing(db(), kComplete)->id, second.id);
}

// A change in sector 1 leaves sector 2's hash alone but changes the hash of all residues. Moving
// one cent from kept to eliminated on residue 7 leaves the total unchanged, yet still changes
// sector 2's hash, so the hash follows each part and not only the sum.
void TestSectors::residuesHashFollowsTheSplits()
{
    const QString two = Sectors::residuesHash(db(), 2);
    const QString all = Sectors::residuesHash(db());
    db().exec("UPDATE tEntrate SET Motivazione = 'Nuova' WHERE Id = 6"); // sector 1
    QCOMPARE(Sectors::residuesHash(db(), 2), two);
    QVERIFY(Sectors::residuesHash(db()) != all);
    // A cent moved between two parts.
    db().exec("UPDATE tUscite SET ResMantenuto = ResMantenuto - 0.01, ResEliminato = ResEliminato + 0.01 WHERE Id = 7");
    QVERIFY(Sectors::residuesHash(db(), 2) != two);
}

// Sectors missing a signature are counted and listed, with separate wording for one missing and
// for none.
void TestSectors::signingSummary_data()
{
    QTest::addColumn<QList<int>>("signedSectors");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QList<int>{}
                          << "Non tutti i settori hanno firmato l'atto di ricognizione dei residui: mancano quelli di "
                             "3 settori su 3 (settori 1, 2, 3).";
    QTest::newRow("all but one") << QList<int>{2, 3}
                                 << "Non tutti i settori hanno firmato l'atto di ricognizione dei residui: manca "
                                    "quello di un settore (settore 1).";
    QTest::newRow("all") << QList<int>{1, 2, 3}
                         << "Tutti i settori (3) hanno firmato l'atto di ricognizione dei residui.";
}

void TestSectors::signingSummary()
{
    QFETCH(QList<int>, signedSectors);
    for (int sector : signedSectors)
        sign(sector);
    QTEST(Sectors::signingSummary(db(), kYear), "expected");
}

void TestSectors::sampleReproducedBySeed()
{
    // Each item is reduced to its type, year/number and the reason it was chosen, so two samples
    // compare as lists of text.
    const auto keys = [](const AuditSample::Sample& s) {
        QStringList k;
        for (const AuditSample::Item& i : s.items)
            k.append(QStringLiteral("%1 %2/%3 %4").arg(i.tipo).arg(i.anno).arg(i.numero, i.selezione));
        return k;
    };
    const AuditSample::Sample first = AuditSample::draw(db(), 5, 42);
    QCOMPARE(keys(AuditSample::draw(db(), 5, 42)), keys(first));
    QCOMPARE(first.items.size(), 5);
    // The three largest (2.000,25, 1.000,00, 600,00), then two drawn.
    QCOMPARE(keys(first).mid(0, 3), (QStringList{"U 2024/10 tra i maggiori", "E 2024/1 tra i maggiori",
                                                  "E 2024/2 tra i maggiori"}));
    QCOMPARE(first.residuesHash, Sectors::residuesHash(db()));
    // Another seed draws others, somewhere among the seeds tried.
    bool differs = false;
    // Up to 19 other seeds are tried, stopping at the first whose sample differs.
    for (quint64 seed = 1; seed < 20 && !differs; ++seed)
        differs = keys(AuditSample::draw(db(), 5, seed)) != keys(first);
    QVERIFY(differs);
    // Asked for more than there are: each residue once.
    const AuditSample::Sample whole = AuditSample::draw(db(), 100, 1);
    // The fixture has 13 residues, so asking for 100 gives all of them with no repeats.
    QCOMPARE(whole.items.size(), 13);
    QStringList unique = keys(whole);
    unique.removeDuplicates();
    QCOMPARE(unique.size(), 13);
    // The seed is written into the JSON as text, and the first row is the largest residue, with
    // its sub.
    const QJsonObject json = QJsonDocument::fromJson(first.toJson(kYear)).object();
    QCOMPARE(json["seme"].toString(), QStringLiteral("42"));
    const QJsonObject row = json["residui"].toArray().first().toObject();
    QCOMPARE(QStringLiteral("%1 %2/%3 %4").arg(row["tipo"].toString()).arg(row["anno"].toInt()).arg(row["numero"].toString()).arg(row["sub"].toInt()),
             QStringLiteral("U 2024/10 0"));
    // A sample of zero is refused.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, AuditSample::draw(db(), 0, 1));
}

// A change of Motivazione on E 2024/1, the second item of the seed-42 sample, must show in that
// residue's history and in its JSON under "modifiche" with the field name. The unchanged first
// item shows none.
void TestSectors::sampleCarriesEachResidueHistory()
{
    db().exec("UPDATE tEntrate SET Motivazione = 'Verificato con il settore' WHERE Anno = 2024 AND Numero = '1'");
    const AuditSample::Sample sample = AuditSample::draw(db(), 5, 42);
    QCOMPARE(sample.items[1].numero, QStringLiteral("1"));
    QCOMPARE(sample.items[1].modifiche.size(), 1);
    // Either the full line or any first line showing the new value in quotes passes.
    QVERIFY2(sample.items[1].changeLines().first().endsWith(": Motivazione: vuoto -> \"Verificato con il settore\"")
                 || sample.items[1].changeLines().first().contains("-> \"Verificato con il settore\""),
             qPrintable(sample.items[1].changeLines().join(u'\n')));
    QVERIFY(sample.items[0].modifiche.isEmpty());
    const QJsonArray rows = QJsonDocument::fromJson(sample.toJson(kYear)).object()["residui"].toArray();
    const QJsonArray changes = rows[1].toObject()["modifiche"].toArray();
    QCOMPARE(changes.size(), 1);
    // Each change entry holds its own "modifiche" list of changed fields.
    QCOMPARE(changes[0].toObject()["modifiche"].toArray()[0].toObject()["campo"].toString(), QStringLiteral("Motivazione"));
    QCOMPARE(rows[0].toObject()["modifiche"].toArray().size(), 0);
}

QTEST_GUILESS_MAIN(TestSectors)
#include "tst_sectors.moc"
