/*
 * Checks the documents of an ordinary reassessment year against the fixture store described below:
 * the multi-year fund chain and its figures, the budget variation, the year checks, the residue
 * listings, and which documents each kind of store refuses. Before each test, init builds a fresh
 * store with the HTML templates copied in and the fixture loaded, and cleanup drops it afterwards,
 * so the UPDATEs a test runs never reach the next one. Several tests render the same data three
 * ways and require them to agree to the cent: PDF page text from a prepared Report, JSON, and an
 * XLSX read back through Sheet. Amounts are compared either as text through euro or as integer
 * cents.
 */
#include "SheetReadBack.h"
#include "TestStore.h"
#include "YearFixture.h"

#include "core/app/DataModule.h"
#include "core/platform/LocalStore.h"
#include "core/sectors/Sectors.h"
#include "reportengine/Report.h"
#include "reports/ReportSheets.h"
#include "reports/YearChecks.h"
#include "reports/YearDocuments.h"
#include "reports/YearFund.h"
#include "reports/YearListing.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace ostrel;

// The fixture (data/year2024.sql), a store of year N = 2024; amounts by
// column N+1 = 2025, N+2 = 2026, N+3 = 2027, later.
//
// Re-imputed revenue (current part: titles 1-3; capital: 4-6):
//   E 1  2024  2.0101.01  2025 400,00  2026 100,00   (kept 500,00)
//   E 2  2024  4.0200.01  2027 600,00
// Re-imputed expenditure (current: titles 1 and 4; capital: 2 and 3):
//   U 1  2024  01.03.103  2025 1.000,25  2026 500,00  later 200,00  (kept 300,00)
//   U 2  2024  04.01.104  2025   300,00
//   U 3  2024  10.05.202  2026   500,00
//   U 4  2024  08.01.203  later  200,00
//   U 5  2022  01.03.103  2025   150,00   not of year N: in the chain, and listed by the checks
//   U 6  2024  99.01.701  2025    50,00   title 7, never re-imputed: out of the chain
//
// Current part: S 2025 = 1.000,25 + 300,00 + 150,00 = 1.450,25; 2026 500,00;
// 2027 0; later 200,00; sum S = 2.150,25. R 2025 400,00, 2026 100,00; sum R =
// 500,00. Fund entered F = 2.150,25 - 500,00 = 1.650,25.
//   2025: 1.650,25 - (1.450,25 - 400,00) = 600,00
//   2026:   600,00 - (  500,00 - 100,00) = 200,00
//   2027:   200,00 - 0                   = 200,00
//   later:  200,00 - 200,00              =   0,00 (remainder)
// Capital: S 2026 500,00, later 200,00 (sum 700,00); R 2027 600,00; F = 100,00.
//   2025: 100,00; 2026: 100,00 - 500,00 = -400,00 (disavanzo tecnico of 400,00);
//   2027: -400,00 + 600,00 = 200,00 (avanzo tecnico of 600,00); later: 0,00.
//
// The variation, each year's sides equal:
//   2024 revenue 2.0101 -500,00, 4.0200 -600,00 = -1.100,00; spending
//        01.03.1 -1.850,25 (-1.700,25 of U 1, -150,00 of U 5), 04.01.1 -300,00,
//        08.01.2 -200,00, 10.05.2 -500,00, fund 1.650,25 + 100,00 = -1.100,00
//   2025 revenue fund 1.650,25 + 100,00, 2.0101 400,00 = 2.150,25; spending
//        01.03.1 1.150,25, 04.01.1 300,00, fund left 600,00 + 100,00 = 2.150,25
//   2026 revenue 600,00 + 100,00 + 100,00 = 800,00; spending 01.03.1 500,00,
//        10.05.2 500,00, fund left 200,00 - 400,00 = 800,00
//   2027 revenue 200,00 - 400,00 + 4.0200 600,00 = 400,00; spending fund
//        left 200,00 + 200,00 = 400,00
//
// The lists: kept E 1 500,00 and E 4 (2015) 250,00 = 750,00, U 1 300,00 and
// U 7 (2023) 300,00 = 600,00; eliminated E 3 300,00 (stralcio, debtor Rossi
// Mario) and E 5 80,00 (inesigibile) = 380,00, U 7 100,00 (economia);
// re-imputed revenue 400 + 100 + 600 = 1.100,00 in 3 quotas, expenditure
// 1.000,25 + 500 + 200 + 300 + 500 + 200 + 150 + 50 = 2.900,25 in 8.
//
// The checks: E 6 not reviewed (120,00 unassigned); E 5 eliminated without
// motivation (80,00); E 4 of 2015 <= 2019 kept without motivation (250,00);
// U 5 (not of 2024) and U 6 (title 7) re-imputed (150,00 + 50,00); no fund
// left over.

namespace {

// The optional from ordinary is dereferenced when the file loads, and init compares the store's
// own reassessment year with it, so a fixture of another year fails in init before any test body
// runs.
const ReassessmentYear kYear = *ReassessmentYear::ordinary(2024);
// Passed to every ReportSheets writer below, so each XLSX is written with the same fixed date
// whenever the test runs.
const QDate kDate(2025, 3, 28);

// Formats an amount exactly as the JSON writer does: a dot for decimals, two decimals and no
// thousands separator (1650.25). Expected figures can then be written as plain strings.
QString euro(Amount a)
{
    return QString::fromLatin1(jsonAmount(a));
}

// The text of every page of a report prepared from its template, a line
// wrapped in its cell read as one.
QString pdfText(const Report& report)
{
    // The template is laid out once, and its pages are read in order, so a line the tests look for
    // can be on any page.
    const auto prepared = report.prepare();
    QStringList text;
    for (int p = 0; p < prepared->pageCount(); ++p)
        text += prepared->pageText(p);
    // The page texts are joined with a space, so a search never fails just because it starts on
    // one page and ends on the next.
    return text.join(u' ');
}

} // namespace

// QTest runs each private slot as a test, calling init before it and cleanup after it; a slot
// ending in _data supplies the rows for the slot of the same name.
class TestYearDocuments : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Dropping the store lets the next init rebuild it from the fixture, so changes made by
    // fundByHand or the "more faults" row of checks never leak into other tests.
    void cleanup() { m_store.reset(); }
    void fundByHand();
    void fundJson();
    void variationByHand();
    void variationJson();
    void checks_data();
    void checks();
    void listingsAgree_data();
    void listingsAgree();
    void fundDocumentsAgree();
    void variationDocumentsAgree();
    void checksDocumentsAgree();
    void refusedInTheOtherStore_data();
    void refusedInTheOtherStore();

private:
    // Only valid between init and cleanup, when m_store holds a store; it returns the cnOstrel
    // table store that every YearFund, YearChecks and YearListing call reads.
    LocalStore& db() { return m_store->tables().cnOstrel; }
    std::unique_ptr<TestStore> m_store;
};

void TestYearDocuments::init()
{
    // A new TestStore for each test; the tests later write their XLSX files into it through path.
    m_store = std::make_unique<TestStore>();
    // Only *.html files are copied from the template folder into the store's folder, before the
    // fixture is built. QFile::copy does not overwrite, which is harmless here because each store
    // is new.
    for (const QString& name : QDir(OSTREL_TEMPLATES).entryList({"*.html"}))
        QFile::copy(QDir(OSTREL_TEMPLATES).filePath(name), m_store->path(name));
    // Loads the SQL fixture as a store of year 2024; every amount asserted below comes from it.
    makeYearStore(*m_store, 2024, QStringLiteral(OSTREL_YEAR_FIXTURE));
    // A QCOMPARE inside init fails the current test, so a fixture that did not yield the ordinary
    // year stops here instead of producing misleading figures.
    QCOMPARE(m_store->tables().reassessment(), kYear);
}

void TestYearDocuments::fundByHand()
{
    // Builds the chain from the tables, and fpvFigures flattens it into named rows: PC_ for the
    // current part and CC_ for capital, rows 1 to 20.
    const FpvChain chain = YearFund::chain(db(), kYear);
    QStringList figures;
    // The figures keep the order of fpvFigures, and the list comparison depends on it. As an
    // example of the rows, PC_6 1050.25 = PC_4 1450.25 - PC_5 400.00, and PC_7 600.00 = PC_3
    // 1650.25 - PC_6 1050.25.
    for (const auto& [name, value] : YearFund::fpvFigures(chain))
        figures.append(name + u' ' + euro(value));
    // Rows 1-20 of each column, as worked out above.
    QCOMPARE(figures, QStringList({"PC_1 2150.25", "PC_2 500.00", "PC_3 1650.25",
                                   "PC_4 1450.25", "PC_5 400.00", "PC_6 1050.25", "PC_7 600.00", "PC_8 600.00",
                                   "PC_9 500.00", "PC_10 100.00", "PC_11 400.00", "PC_12 200.00", "PC_13 200.00",
                                   "PC_14 0.00", "PC_15 0.00", "PC_16 0.00", "PC_17 200.00",
                                   "PC_18 200.00", "PC_19 0.00", "PC_20 0.00",
                                   "CC_1 700.00", "CC_2 600.00", "CC_3 100.00",
                                   "CC_4 0.00", "CC_5 0.00", "CC_6 0.00", "CC_7 100.00", "CC_8 100.00",
                                   "CC_9 500.00", "CC_10 0.00", "CC_11 500.00", "CC_12 -400.00", "CC_13 -400.00",
                                   "CC_14 0.00", "CC_15 600.00", "CC_16 -600.00", "CC_17 200.00",
                                   "CC_18 200.00", "CC_19 0.00", "CC_20 0.00"}));
    // years[0] is 2025, so years[1] is 2026, where the capital fund drops to -400,00, and years[2]
    // is 2027, where 600,00 of revenue brings it back up.
    QCOMPARE(euro(chain.capital.years[1].deficit), QStringLiteral("400.00"));
    QCOMPARE(euro(chain.capital.years[2].surplus), QStringLiteral("600.00"));
    // U 6's title-7 quota, counted outside the chain and reported on its own.
    QCOMPARE(euro(chain.outsideExpenditure), QStringLiteral("50.00"));

    // Revenue re-imputed above spending: the fund entered is cut at zero and
    // the remainder is shown (capital: S 700,00, R 1.600,00: remainder 900,00).
    db().exec("UPDATE tEntrate SET ImportoBak = 1600.0, ResAnno3 = 1600.0 WHERE Id = 2");
    const FpvChain cut = YearFund::chain(db(), kYear);
    QCOMPARE(euro(cut.capital.initialFund), QStringLiteral("0.00"));
    QCOMPARE(euro(cut.capital.remainder), QStringLiteral("900.00"));
}

void TestYearDocuments::fundJson()
{
    // The whole output is compared byte for byte. Key order, the ", " spacing, two decimals on
    // every amount, the "oltre" label and the closing newline are therefore all fixed by this
    // test.
    const QByteArray json = YearFund::chain(db(), kYear).toJson();
    QCOMPARE(json,
             QByteArray("{\"esercizio\": 2024, "
                        "\"parte_corrente\": {\"fondo_iniziale\": 1650.25, \"anni\": ["
                        "{\"anno\": \"2025\", \"spese_reimputate\": 1450.25, \"entrate_reimputate\": 400.00, \"fondo_fine\": 600.00}, "
                        "{\"anno\": \"2026\", \"spese_reimputate\": 500.00, \"entrate_reimputate\": 100.00, \"fondo_fine\": 200.00}, "
                        "{\"anno\": \"2027\", \"spese_reimputate\": 0.00, \"entrate_reimputate\": 0.00, \"fondo_fine\": 200.00}, "
                        "{\"anno\": \"oltre\", \"spese_reimputate\": 200.00, \"entrate_reimputate\": 0.00, \"fondo_fine\": 0.00}], "
                        "\"residuo_finale\": 0.00}, "
                        "\"conto_capitale\": {\"fondo_iniziale\": 100.00, \"anni\": ["
                        "{\"anno\": \"2025\", \"spese_reimputate\": 0.00, \"entrate_reimputate\": 0.00, \"fondo_fine\": 100.00}, "
                        "{\"anno\": \"2026\", \"spese_reimputate\": 500.00, \"entrate_reimputate\": 0.00, \"fondo_fine\": -400.00}, "
                        "{\"anno\": \"2027\", \"spese_reimputate\": 0.00, \"entrate_reimputate\": 600.00, \"fondo_fine\": 200.00}, "
                        "{\"anno\": \"oltre\", \"spese_reimputate\": 200.00, \"entrate_reimputate\": 0.00, \"fondo_fine\": 0.00}], "
                        "\"residuo_finale\": 0.00}}\n"));
}

void TestYearDocuments::variationByHand()
{
    // The variation covers years N to N+3. Year N cancels the re-imputed residues with negative
    // lines and enters the two funds as spending; each later year takes the fund as revenue and
    // sets aside what is left for the next.
    const BudgetVariation v = YearFund::variation(db(), kYear);
    const auto lines = [](const QList<VariationLine>& list) {
        QStringList out;
        for (const VariationLine& l : list)
            out.append(l.code + u' ' + euro(l.amount));
        return out;
    };
    // There are four years even though 2027 has no re-imputed current spending, because each year
    // of the chain gets a variation year.
    QCOMPARE(v.years.size(), 4);
    QCOMPARE(v.years[0].year, 2024);
    QCOMPARE(lines(v.years[0].revenue), QStringList({"2.0101 -500.00", "4.0200 -600.00"}));
    QCOMPARE(lines(v.years[0].expenditure),
             QStringList({"01.03.1 -1850.25", "04.01.1 -300.00", "08.01.2 -200.00", "10.05.2 -500.00",
                          "fpv_corrente 1650.25", "fpv_capitale 100.00"}));
    // Year N+1's revenue opens with the fund lines, 1650.25 + 100.00, then adds 2.0101's 400.00
    // quota, for 2.150,25.
    QCOMPARE(lines(v.years[1].revenue), QStringList({"fpv_corrente 1650.25", "fpv_capitale 100.00", "2.0101 400.00"}));
    QCOMPARE(lines(v.years[1].expenditure),
             QStringList({"01.03.1 1150.25", "04.01.1 300.00", "fpv_corrente 600.00", "fpv_capitale 100.00"}));
    QCOMPARE(lines(v.years[2].revenue), QStringList({"fpv_corrente 600.00", "fpv_capitale 100.00", "2.0101 100.00"}));
    QCOMPARE(lines(v.years[2].expenditure),
             QStringList({"01.03.1 500.00", "10.05.2 500.00", "fpv_corrente 200.00", "fpv_capitale -400.00"}));
    QCOMPARE(lines(v.years[3].revenue), QStringList({"fpv_corrente 200.00", "fpv_capitale -400.00", "4.0200 600.00"}));
    QCOMPARE(lines(v.years[3].expenditure), QStringList({"fpv_corrente 200.00", "fpv_capitale 200.00"}));
    // The revenue totals per year. balanced then has to hold for each year, with the year number
    // as the failure message.
    const QStringList totals = {"-1100.00", "2150.25", "800.00", "400.00"};
    for (int y = 0; y < 4; ++y) {
        QCOMPARE(euro(v.years[y].revenueTotal()), totals[y]);
        QVERIFY2(v.years[y].balanced(), qPrintable(QString::number(v.years[y].year)));
    }
}

void TestYearDocuments::variationJson()
{
    // Here the output is parsed rather than compared as bytes. Only structure, keys and sums are
    // checked, apart from the two-decimal rule tested at the end.
    const QByteArray json = YearFund::variationJson(YearFund::variation(db(), kYear));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QVERIFY2(!document.isNull(), qPrintable(error.errorString()));
    // QJsonObject keeps its keys sorted, so these lists are alphabetical whatever order the writer
    // used.
    QCOMPARE(document.object().keys(), QStringList({"anni", "esercizio"}));
    QCOMPARE(document["esercizio"].toInt(), 2024);
    const QJsonArray years = document["anni"].toArray();
    QCOMPARE(years.size(), 4);
    for (qsizetype i = 0; i < years.size(); ++i) {
        const QJsonObject y = years[i].toObject();
        QCOMPARE(y.keys(), QStringList({"anno", "differenza", "entrate", "spese", "totale_entrate", "totale_spese"}));
        QCOMPARE(y["anno"].toInt(), 2024 + int(i));
        QCOMPARE(y["differenza"].toDouble(), 0.0);
        for (const char* side : {"entrate", "spese"}) {
            // Sums are kept in integer cents so that adding many doubles cannot drift away from
            // the total written in the file.
            qint64 sum = 0;
            for (const QJsonValue& line : y[side].toArray()) {
                QCOMPARE(line.toObject().keys(), QStringList({"codice", "importo", "parte", "voce"}));
                sum += cents(line["importo"].toDouble());
            }
            // Builds "totale_entrate" or "totale_spese" from the side being summed, so each side
            // is checked against its own total.
            QCOMPARE(sum, cents(y[QStringLiteral("totale_") + side].toDouble()));
        }
    }
    // Index 4 of year N's spending is fpv_corrente, right after the four programme lines listed in
    // variationByHand.
    const QJsonObject first = years[0]["spese"].toArray()[4].toObject();
    QCOMPARE(first["codice"].toString(), QStringLiteral("fpv_corrente"));
    QCOMPARE(first["parte"].toString(), QStringLiteral("corrente"));
    QCOMPARE(first["importo"].toDouble(), 1650.25);
    // Every amount with two decimals, as the fund's JSON writes them.
    QVERIFY(json.contains("\"importo\": -500.00}"));
    // Matches any amount written with no decimals or only one, such as "importo": -500} or
    // "differenza": 0.5, followed by a comma, brace or newline. No such amount may appear.
    QVERIFY(!QRegularExpression(QStringLiteral("\"(importo|totale_\\w+|differenza)\": -?\\d+(\\.\\d?)?[,}\\n]"))
                 .match(QString::fromUtf8(json))
                 .hasMatch());
}

void TestYearDocuments::checks_data()
{
    QTest::addColumn<QString>("change");
    // Each expected entry is the check's code, how many rows it found, and their total with two
    // decimals. The entries are listed in the order YearChecks::run returns the checks.
    QTest::addColumn<QStringList>("expected"); // code count total, in order

    // An empty change runs no statement, so this row checks the fixture as loaded.
    QTest::newRow("fixture") << QString()
                             << QStringList{"da_riaccertare 1 120.00", "eliminazioni_senza_motivazione 1 80.00",
                                            "mantenuti_senza_motivazione 1 250.00",
                                            "reimputazioni_non_ammesse 2 200.00", "fondo_residuo 0 0.00",
                                            "settori_non_firmati 3 5950.25"};
    // A cause missing, a residue of N-5 kept without motivation, an
    // unreadable classification re-imputed (U 3's 500,00, out of the fund),
    // and revenue above spending: capital S 200,00 (U 4), R 1.600,00, fund
    // entered 0, 1.400,00 left over.
    QTest::newRow("more faults")
        << QStringLiteral("UPDATE tUscite SET Causa = NULL WHERE Id = 7; "
                          "UPDATE tEntrate SET Anno = 2019 WHERE Id = 1; "
                          "UPDATE tUscite SET Classificazione = '12' WHERE Id = 3; "
                          "UPDATE tEntrate SET ImportoBak = 1600.0, ResAnno3 = 1600.0 WHERE Id = 2")
        << QStringList{"da_riaccertare 1 120.00", "eliminazioni_senza_motivazione 2 180.00",
                       "mantenuti_senza_motivazione 2 750.00", "reimputazioni_non_ammesse 4 1200.00",
                       "fondo_residuo 1 1400.00", "settori_non_firmati 3 6950.25"};
}

// Applies the row's SQL, runs every year check, and compares a compact form of the result with the
// row. Later assertions reach checks by index, so they rely on the order shown in the data.
void TestYearDocuments::checks()
{
    QFETCH(QString, change);
    // Statements are split on "; ", so a single statement must not contain that sequence.
    // SkipEmptyParts makes the empty fixture change run nothing.
    for (const QString& statement : change.split(QStringLiteral("; "), Qt::SkipEmptyParts))
        db().exec(statement);
    const QList<Checks::Check> checks = YearChecks::run(db(), kYear);
    QStringList found;
    for (const Checks::Check& c : checks)
        found.append(QStringLiteral("%1 %2 %3").arg(c.code).arg(c.count).arg(c.total, 0, 'f', 2));
    QTEST(found, "expected");
    // The residue lists name their rows as the extraordinary checks do.
    QCOMPARE(checks[0].rows.value(0).value(0).toString(), QStringLiteral("tEntrate"));
    QCOMPARE(checks[0].rows.value(0).value(1).toInt(), 6);
    // In the fixture, column 7 of the re-imputation rows holds the reason each quota is not
    // admitted: U 5's year of origin, then U 6's title.
    if (change.isEmpty()) {
        QCOMPARE(checks[3].rows[0].value(7).toString(),
                 QStringLiteral("anno di provenienza 2022: si reimputano solo i residui del 2024"));
        QVERIFY(checks[3].rows[1].value(7).toString().contains(QStringLiteral("titolo 7")));
    } else {
        // After the first statement of "more faults", the last elimination without motivation is U
        // 7, and column 6 names the field that is missing.
        QCOMPARE(checks[1].rows.last().value(6).toString(), QStringLiteral("causa"));
        // Looks for the row whose column 3 holds the classification "12" set by the UPDATE,
        // without assuming where it falls among the four rows.
        const auto unreadable = std::find_if(checks[3].rows.cbegin(), checks[3].rows.cend(),
                                             [](const QVariantList& row) { return row.value(3).toString() == u"12"; });
        QVERIFY(unreadable != checks[3].rows.cend());
        QCOMPARE(unreadable->value(7).toString(),
                 QStringLiteral("classificazione \"12\" non valida: la quota resta fuori dal fondo pluriennale"));
    }
}

void TestYearDocuments::listingsAgree_data()
{
    QTest::addColumn<QString>("document");
    // The sheet name is used three ways: as the XLSX sheet to open, as a heading the PDF must
    // print, and, lowercased, as the start of the total row.
    QTest::addColumn<QString>("sheet");      // the XLSX sheet, the PDF's heading
    QTest::addColumn<QString>("dataset");    // the JSON's
    QTest::addColumn<QString>("amount");     // the column listed
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("total");       // in cents
    QTest::addColumn<QStringList>("pdf");    // lines the PDF prints

    // 75000 cents is the 750,00 the PDF prints, E 1's 500,00 plus E 4's 250,00. The PDF prints
    // amounts the Italian way, with a dot for thousands and a comma for decimals.
    QTest::newRow("by-year revenue") << "by-year" << "Residui attivi" << "Entrate" << "Mantenuto" << 2 << qint64(75000)
                                     << QStringList{"Anno 2015 · Cap/Art. 1000/2 — Proventi dei servizi",
                                                    "Totale anno di provenienza 2024 (1 residui)",
                                                    "Totale residui attivi (2 residui)", "750,00"};
    QTest::newRow("by-year expenditure") << "by-year" << "Residui passivi" << "Uscite" << "Mantenuto" << 2
                                         << qint64(60000)
                                         << QStringList{"Totale residui passivi (2 residui)", "600,00"};
    QTest::newRow("eliminations revenue")
        << "eliminations" << "Residui attivi" << "Entrate" << "Eliminato" << 2 << qint64(38000)
        << QStringList{"Settore 1 — Bianchi Anna", "Totale per causa: Stralcio (1 residui)",
                       "Motivazione: Credito di dubbia esigibilità da oltre tre anni", "380,00"};
    QTest::newRow("eliminations expenditure") << "eliminations" << "Residui passivi" << "Uscite" << "Eliminato" << 1
                                              << qint64(10000)
                                              << QStringList{"Totale per causa: Economia / insussistenza (1 residui)"};
    QTest::newRow("reimputations revenue") << "reimputations" << "Residui attivi" << "Entrate" << "Reimputato" << 3
                                           << qint64(110000)
                                           << QStringList{"Esercizio 2027 · Settore 3 — Neri Paolo",
                                                          "Totale esercizio 2027 (1 quote)", "1.100,00"};
    // The eight quotas of re-imputed expenditure include U 5 and U 6, which the checks do not
    // admit, so the listing shows what was entered rather than what the fund counts.
    QTest::newRow("reimputations expenditure")
        << "reimputations" << "Residui passivi" << "Uscite" << "Reimputato" << 8 << qint64(290025)
        << QStringList{"Totale oltre il 2027 (2 quote)", "Totale residui passivi (8 quote)", "2.900,25"};
    QTest::newRow("stralcio") << "stralcio" << "Crediti stralciati" << "Entrate" << "Stralciato" << 1 << qint64(30000)
                              << QStringList{"Rossi Mario", "Totale crediti stralciati (1 residui)", "300,00"};
}

// One bound Report is read twice, as PDF text and as JSON, and a separate listing writes the XLSX.
// All three must show the same rows and total.
void TestYearDocuments::listingsAgree()
{
    QFETCH(QString, document);
    QFETCH(QString, sheet);
    QFETCH(QString, dataset);
    QFETCH(QString, amount);
    QFETCH(int, rows);
    QFETCH(qint64, total);
    QFETCH(QStringList, pdf);
    const YearDocuments::Document which = *YearDocuments::fromName(document);
    // The header, the resolution line and the first cell of the sheet all come from this row of
    // tEnte. The PDF adds the "Allegato alla deliberazione" prefix to the Deliberazione text.
    db().exec("INSERT INTO tEnte (Riga, Ente, Deliberazione) VALUES (1, 'Comune di Valmora', 'n. 45 del 28/03/2025')");

    // The PDF: the header, the list and the signature.
    YearListing listing(&db(), kYear, which);
    Report report;
    listing.bind(report);
    const QString text = pdfText(report);
    // Each line is looked for anywhere in the joined text. The failure message prints the whole
    // text so a missing line can be seen in context.
    for (const QString& line : QStringList{"Comune di Valmora", "Allegato alla deliberazione n. 45 del 28/03/2025",
                                           YearDocuments::title(which, 2024), sheet,
                                           "Il Responsabile del Servizio Finanziario"} + pdf)
        QVERIFY2(text.contains(line), qPrintable(line + "\n---\n" + text));

    // The JSON: the same rows and total.
    const QJsonObject json = QJsonDocument::fromJson(report.toJson()).object();
    // The dataset name ("Entrate" or "Uscite") selects the rows, and the amount column picks the
    // field that is summed.
    const QJsonArray list = json["datasets"][dataset].toArray();
    QCOMPARE(list.size(), rows);
    qint64 sum = 0;
    for (const QJsonValue& row : list)
        sum += cents(row[amount].toDouble());
    QCOMPARE(sum, total);
    // The year is written as a string variable, not a number.
    QCOMPARE(json["variables"]["esercizio"].toString(), QStringLiteral("2024"));

    // The XLSX: the same total, a formula that carries it, and every formula right.
    const QString path = m_store->path(document + ".xlsx");
    YearListing again(&db(), kYear, which);
    ReportSheets::writeYearListing(again, path, nullptr, kDate);
    // Opens the named sheet of the workbook; row and column numbers below start at 0.
    const Sheet read(path, sheet);
    QCOMPARE(read.text(0, 0), QStringLiteral("Comune di Valmora"));
    QVERIFY(read.find(0, YearDocuments::title(which, 2024)) > 0);
    // The total row is found by the start of its label, such as "Totale residui attivi", which is
    // followed by a count.
    const int totalRow = read.findStarting(0, QStringLiteral("Totale ") + sheet.toLower());
    QVERIFY(totalRow > 0);
    const int at = read.column(amount);
    QVERIFY(at > 0);
    // The total cell must hold the right amount, be a formula rather than a typed number, and use
    // the #,##0.00 number format.
    QCOMPARE(read.amount(totalRow, at), total);
    QVERIFY(!read.cell(totalRow, at)->formula.isEmpty());
    QCOMPARE(read.format(totalRow, at), QStringLiteral("#,##0.00"));
    // checkFormulas must find at least one formula; the name suggests it also verifies every
    // formula in the sheet.
    QVERIFY(checkFormulas(read) > 0);
    const int signature = read.find(read.column("Descrizione"), QStringLiteral("Il Responsabile del Servizio Finanziario"));
    // The signature is looked for in the Descrizione column and must come below the total row.
    QVERIFY(signature > totalRow);
}

void TestYearDocuments::fundDocumentsAgree()
{
    const FpvChain chain = YearFund::chain(db(), kYear);
    Report report;
    YearFund::bindFpv(report, db(), chain, kYear);
    const QString text = pdfText(report);
    // The PDF must show the fund entered (1.650,25), both capital swings from fundByHand, and the
    // 50,00 of title 7 kept outside the fund.
    for (const char* line : {"Fondo pluriennale vincolato di spesa dell'esercizio 2024 e di entrata "
                             "dell'esercizio 2025, se positivo",
                             "1.650,25", "disavanzo tecnico di 400,00", "avanzo tecnico di 600,00",
                             "Quote reimputate di titoli che non si reimputano, escluse dal fondo: spese 50,00"})
        QVERIFY2(text.contains(QString::fromUtf8(line)), line);

    const QString path = m_store->path("fpv.xlsx");
    ReportSheets::writeFpv(db(), chain, kYear, path, kDate);
    const Sheet read(path);
    // The fund sheet must hold exactly this many formulas, so adding or removing a formula cell
    // changes the expected count.
    QCOMPARE(checkFormulas(read), 2 * 10 + 8);
    QHash<QString, Amount> figures;
    for (const auto& [name, value] : YearFund::fpvFigures(chain))
        figures.insert(name, value);
    // Every row of both columns as the figures, to the cent.
    for (int mark = 1; mark <= 20; ++mark) {
        const int row = read.find(0, QStringLiteral("(%1)").arg(mark));
        QVERIFY2(row > 0, qPrintable(QString::number(mark)));
        QCOMPARE(read.amount(row, 2), cents(figures.value(QStringLiteral("PC_%1").arg(mark)).toDouble()));
        QCOMPARE(read.amount(row, 3), cents(figures.value(QStringLiteral("CC_%1").arg(mark)).toDouble()));
    }
    // Row (3), the fund entered, is computed in the sheet and cut at zero, the same rule
    // fundByHand checks on the cut chain.
    QCOMPARE(read.cell(read.find(0, "(3)"), 2)->formula, QStringLiteral("MAX(0,C8-C9)"));
    // Whether every sector signed, on the first page as in the PDF.
    QVERIFY(read.find(0, Sectors::signingSummary(db(), kYear)) > 0);
    QVERIFY(read.find(1, QStringLiteral("Conto capitale, 2026")) > 0);
}

void TestYearDocuments::variationDocumentsAgree()
{
    const BudgetVariation variation = YearFund::variation(db(), kYear);
    Report report;
    YearFund::bindVariation(report, db(), variation, kYear);
    const QString text = pdfText(report);
    // "-1.850,25" is year N's cancellation of programme 01.03 title 1, U 1's 1.700,25 plus U 5's
    // 150,00.
    for (const char* line : {"Esercizio 2024", "Esercizio 2027", "Missione 01, programma 03, titolo 1", "-1.850,25",
                             "Titolo 4, tipologia 40200", "2.150,25", "Differenza tra entrate e spese", "in pareggio"})
        QVERIFY2(text.contains(QString::fromUtf8(line)), line);

    const QString path = m_store->path("variation.xlsx");
    ReportSheets::writeVariation(db(), variation, kYear, path, kDate);
    const Sheet read(path);
    // Twelve formulas for four years, which matches the three computed rows read for each year
    // below.
    QVERIFY(checkFormulas(read) == 4 * 3);
    QVERIFY(read.find(0, Sectors::signingSummary(db(), kYear)) > 0);
    // Each year's totals and difference, in the order of the years.
    int from = 0;
    for (const VariationYear& y : variation.years) {
        from = read.find(0, QStringLiteral("Esercizio %1").arg(y.year), from);
        QVERIFY(from > 0);
        const int revenue = read.find(1, QStringLiteral("Totale entrate"), from);
        const int spending = read.find(1, QStringLiteral("Totale spese"), from);
        const int difference = read.find(1, QStringLiteral("Differenza tra entrate e spese"), from);
        QCOMPARE(read.amount(revenue, 2), cents(y.revenueTotal().toDouble()));
        QCOMPARE(read.amount(spending, 2), cents(y.expenditureTotal().toDouble()));
        // The difference cell must be zero, and the cell beside it must say the year balances.
        QCOMPARE(read.amount(difference, 2), qint64(0));
        QCOMPARE(read.text(difference, 3), QStringLiteral("in pareggio"));
    }
}

void TestYearDocuments::checksDocumentsAgree()
{
    const QList<Checks::Check> checks = YearChecks::run(db(), kYear);
    Report report;
    YearChecks::bind(report, db(), checks, kYear);
    const QString text = pdfText(report);
    // These lines cover the old-residue check, E 4's description, U 5's refusal text, the
    // re-imputation summary and the fund check.
    for (const char* line : {"Residui dell'esercizio 2019 o precedenti conservati senza la motivazione",
                             "Rette della mensa 2015",
                             "anno di provenienza 2022: si reimputano solo i residui del 2024",
                             "2 residui, 200,00 reimputati.",
                             "Fondo pluriennale vincolato dopo gli esercizi successivi"})
        QVERIFY2(text.contains(QString::fromUtf8(line)), line);

    // The JSON of the same checks is the reference for the XLSX summary below.
    const QJsonObject json = QJsonDocument::fromJson(Checks::toJson(checks)).object();
    const QString path = m_store->path("checks.xlsx");
    ReportSheets::writeYearChecks(checks, kYear, path, nullptr, kDate);
    const Sheet read(path);
    // The sheet's first cell is the Checks document's title for 2024.
    QCOMPARE(read.text(0, 0), YearDocuments::title(YearDocuments::Document::Checks, 2024));
    QVERIFY(checkFormulas(read) > 0);
    // The summary: a row per check, its findings and their amount, as the JSON.
    const QJsonArray list = json["checks"].toArray();
    QCOMPARE(list.size(), 6);
    // Summary rows start at row 3, one per check in JSON order. Column 4 holds the count as text
    // and column 5 the amount.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const int row = 3 + int(i);
        QCOMPARE(read.text(row, 4).toInt(), list[i]["count"].toInt());
        QCOMPARE(read.amount(row, 5), cents(list[i]["total"].toDouble()));
    }
    QVERIFY(read.findStarting(0, QStringLiteral("Residui dell'esercizio 2019 o precedenti")) > 0);
}

void TestYearDocuments::refusedInTheOtherStore_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ordinary");
    // An empty refusal means the document may be printed in that store.
    QTest::addColumn<QString>("refusal"); // empty: printed

    // The refusal text for a year document asked of the extraordinary store; it lists the
    // documents that store can print.
    const QString yearly = QStringLiteral("La stampa \"%1\" è del riaccertamento ordinario di un esercizio: "
                                          "l'archivio contiene il riaccertamento straordinario dei residui al "
                                          "31/12/2014, le cui stampe sono detail, all51, all52, checks.");
    const QString extraordinary = QStringLiteral(
        "La stampa \"%1\" è del riaccertamento straordinario dei residui al 31/12/2014: l'archivio contiene il "
        "riaccertamento ordinario dei residui al 31/12/2024, le cui stampe sono by-year, eliminations, "
        "reimputations, stralcio, fpv, variation, checks.");
    // Every year document except checks is refused in the extraordinary store, because checks
    // exists in both stores.
    for (const QString& name : YearDocuments::yearNames())
        if (name != u"checks")
            QTest::newRow(qPrintable(name + " in the extraordinary store")) << name << false << yearly.arg(name);
    // Each extraordinary document is refused in an ordinary store of 2024.
    for (const char* name : {"detail", "all51", "all52"})
        QTest::newRow(qPrintable(QLatin1String(name) + " in a store of 2024"))
            << QString::fromLatin1(name) << true << extraordinary.arg(QLatin1String(name));
    // The last three rows are the cases where printing is allowed: checks in either store, and
    // each store's own documents.
    QTest::newRow("checks in either") << "checks" << false << QString();
    QTest::newRow("fpv in a store of 2024") << "fpv" << true << QString();
    QTest::newRow("all51 in the extraordinary store") << "all51" << false << QString();
}

void TestYearDocuments::refusedInTheOtherStore()
{
    QFETCH(QString, name);
    QFETCH(bool, ordinary);
    // The flag picks the store: the fixture's ordinary year or ReassessmentYear::extraordinary.
    // refusal returns empty text when the document is allowed.
    QTEST(YearDocuments::refusal(name, ordinary ? kYear : ReassessmentYear::extraordinary()), "refusal");
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file rather than
// in a header.
QTEST_MAIN(TestYearDocuments)
#include "tst_yeardocuments.moc"
