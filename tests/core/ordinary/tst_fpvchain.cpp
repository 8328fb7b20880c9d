/*
 * Checks the fund chain and the budget variation against hand-worked numbers for the reassessment
 * of 2024. The shared fixture feeds both FpvChain::compute and BudgetVariation::compute. The tests
 * compare each year of each part's fund, the exact JSON bytes, a case where revenue outruns
 * spending, each year's variation lines and balance, and how amounts are formatted. Every amount
 * is compared as formatted text, so rounding is pinned as well.
 */
#include "core/ordinary/BudgetVariation.h"
#include "core/ordinary/FpvChain.h"

#include <QJsonDocument>
#include <QTest>

using namespace ostrel;

namespace {

// Every test uses this year N, so the year labels run 2025, 2026, 2027 and then "oltre" for later.
const ReassessmentYear kYear = *ReassessmentYear::ordinary(2024);

// One re-imputed residue: kind, classification, N+1, N+2, N+3, later.
ReimputedItem item(const char* kind, const char* classification, double n1, double n2, double n3, double later)
{
    // The kind is resolved first because Classification::parse takes it: spending codes such as
    // 01.03.103 and revenue codes such as 2.0101.01 have different shapes.
    const ResidueKind k = *ResidueKind::fromCode(QLatin1String(kind));
    // The four amounts go in the order N+1, N+2, N+3, later, which the fixture sums below rely on.
    return {k,
            *Classification::parse(k, QLatin1String(classification)),
            {Amount::fromDouble(n1), Amount::fromDouble(n2), Amount::fromDouble(n3), Amount::fromDouble(later)}};
}

// The fixture, N = 2024.
//
// Current part (expenditure titles 1 and 4, revenue titles 1-3):
//   U 01.03.103  N+1 1000,25  N+2 500,00  later 200,00
//   U 04.01.104  N+1  300,00
//   E 2.0101.01  N+1  400,00  N+2 100,00
//   S: 2025 1300,25, 2026 500,00, 2027 0, later 200,00; sum S = 2000,25
//   R: 2025  400,00, 2026 100,00;                       sum R =  500,00
//   fund entered F = max(0, 2000,25 - 500,00) = 1500,25
//   2025: 1500,25 - (1300,25 - 400,00) =  600,00
//   2026:  600,00 - ( 500,00 - 100,00) =  200,00
//   2027:  200,00 - 0                  =  200,00
//   later: 200,00 - 200,00             =    0,00  (remainder 0)
//
// Capital account (expenditure titles 2 and 3, revenue titles 4-6):
//   U 10.05.202  N+2 500,00
//   U 08.01.203  later 200,00
//   E 4.0200.01  N+3 600,00
//   sum S = 700,00, sum R = 600,00, F = 100,00
//   2025: 100,00 - 0                   =  100,00
//   2026: 100,00 - 500,00              = -400,00  disavanzo tecnico: 500 > 100 + 0, by 400,00
//   2027: -400,00 - (0 - 600,00)       =  200,00  avanzo tecnico: revenue 600 above spending 0
//   later: 200,00 - 200,00             =    0,00
//
// Outside both parts (never re-imputed, kept out and summed apart):
//   U 99.01.701  N+1 50,00
QList<ReimputedItem> fixture()
{
    // There are seven items: three in the current part, three in the capital account, and
    // 99.01.701, which belongs to neither and appears only in outsideExpenditure.
    return {item("U", "01.03.103", 1000.25, 500, 0, 200), item("U", "04.01.104", 300, 0, 0, 0),
            item("E", "2.0101.01", 400, 100, 0, 0),       item("U", "10.05.202", 0, 500, 0, 0),
            item("U", "08.01.203", 0, 0, 0, 200),         item("E", "4.0200.01", 0, 0, 600, 0),
            item("U", "99.01.701", 50, 0, 0, 0)};
}

// Formatting through jsonAmount makes every check a comparison of two-decimal text rather than of
// doubles, so 600 and 600.00 both read "600.00".
QString euro(Amount a)
{
    return QString::fromLatin1(jsonAmount(a));
}

// Each line renders as "code amount", so one QCOMPARE checks the codes, the amounts and their
// order.
QStringList lines(const QList<VariationLine>& list)
{
    QStringList out;
    for (const VariationLine& l : list)
        out.append(l.code + u' ' + euro(l.amount));
    return out;
}

} // namespace

// QTest runs the private slots in declaration order, and jsonAmounts_data feeds rows to
// jsonAmounts through the _data naming rule.
class TestFpvChain : public QObject {
    Q_OBJECT
private slots:
    void chainByHand();
    void json();
    void revenueAboveSpendingLeavesARemainder();
    void variationByHand();
    void jsonAmounts_data();
    void jsonAmounts();
};

void TestFpvChain::chainByHand()
{
    const FpvChain f = FpvChain::compute(kYear, fixture());
    struct Year {
        const char* label;
        double start, spending, revenue, end, deficit, surplus;
    };
    // A failing QCOMPARE returns only from this lambda, so the capital check below still runs
    // after a failure in the current part.
    const auto compare = [](const FpvPartChain& c, double initial, const std::array<Year, 4>& years, double remainder) {
        QCOMPARE(euro(c.initialFund), euro(Amount::fromDouble(initial)));
        for (int i = 0; i < 4; ++i) {
            const FpvYear& y = c.years[i];
            QCOMPARE(y.label, QLatin1String(years[i].label));
            QCOMPARE(euro(y.fundAtStart), euro(Amount::fromDouble(years[i].start)));
            QCOMPARE(euro(y.expenditure), euro(Amount::fromDouble(years[i].spending)));
            QCOMPARE(euro(y.revenue), euro(Amount::fromDouble(years[i].revenue)));
            QCOMPARE(euro(y.fundAtEnd), euro(Amount::fromDouble(years[i].end)));
            QCOMPARE(euro(y.deficit), euro(Amount::fromDouble(years[i].deficit)));
            QCOMPARE(euro(y.surplus), euro(Amount::fromDouble(years[i].surplus)));
        }
        QCOMPARE(euro(c.remainder), euro(Amount::fromDouble(remainder)));
    };
    // The current part has no deficit or surplus in any year. In 2025, spending of 1300,25 stays
    // below 1500,25 + 400,00, and revenue never exceeds spending.
    compare(f.current, 1500.25,
            {Year{"2025", 1500.25, 1300.25, 400, 600, 0, 0}, Year{"2026", 600, 500, 100, 200, 0, 0},
             Year{"2027", 200, 0, 0, 200, 0, 0}, Year{"oltre", 200, 200, 0, 0, 0, 0}},
            0);
    // In 2026, 500 of spending against a start of 100 and no revenue gives a deficit of 400. In
    // 2027, revenue of 600 against no spending gives a surplus of 600.
    compare(f.capital, 100,
            {Year{"2025", 100, 0, 0, 100, 0, 0}, Year{"2026", 100, 500, 0, -400, 400, 0},
             Year{"2027", -400, 0, 600, 200, 0, 600}, Year{"oltre", 200, 200, 0, 0, 0, 0}},
            0);
    // The only outside item is spending, so outside revenue stays zero.
    QCOMPARE(euro(f.outsideExpenditure), QStringLiteral("50.00"));
    QCOMPARE(euro(f.outsideRevenue), QStringLiteral("0.00"));
}

void TestFpvChain::json()
{
    // The byte comparison fixes the key order, the ", " separators, the two-decimal amounts and
    // the trailing newline. Start fund, deficit and surplus are not written.
    const QByteArray json = FpvChain::compute(kYear, fixture()).toJson();
    QCOMPARE(json,
             QByteArray("{\"esercizio\": 2024, "
                        "\"parte_corrente\": {\"fondo_iniziale\": 1500.25, \"anni\": ["
                        "{\"anno\": \"2025\", \"spese_reimputate\": 1300.25, \"entrate_reimputate\": 400.00, \"fondo_fine\": 600.00}, "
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
    // Parsing the output back confirms it is valid JSON and that the negative end fund reads as
    // the number -400.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QVERIFY2(!document.isNull(), qPrintable(error.errorString()));
    QCOMPARE(document["conto_capitale"]["anni"][1]["fondo_fine"].toDouble(), -400.0);
}

void TestFpvChain::revenueAboveSpendingLeavesARemainder()
{
    // Capital only: U 10.05.202 N+1 100,00, N+3 1000,00; E 4.0200.01 N+1
    // 800,00, N+3 400,00. Sum S = 1100,00 < sum R = 1200,00: F = 0.
    // 2025: 0 - (100 - 800) = 700 (avanzo 700); 2026: 700;
    // 2027: 700 - (1000 - 400) = 100; later: 100. Remainder 100,00, shown.
    const QList<ReimputedItem> items{item("U", "10.05.202", 100, 0, 1000, 0), item("E", "4.0200.01", 800, 0, 400, 0)};
    // With sum S below sum R, the entered fund clamps to 0 instead of going negative, and the
    // surplus is carried as a remainder.
    const FpvChain f = FpvChain::compute(kYear, items);
    QCOMPARE(euro(f.capital.initialFund), QStringLiteral("0.00"));
    QCOMPARE(euro(f.capital.years[0].surplus), QStringLiteral("700.00"));
    QCOMPARE(euro(f.capital.years[2].fundAtEnd), QStringLiteral("100.00"));
    QCOMPARE(euro(f.capital.remainder), QStringLiteral("100.00"));
    // The capital object is written last, so its remainder sits just before the closing braces.
    QVERIFY(f.toJson().contains("\"residuo_finale\": 100.00}}"));
    QCOMPARE(euro(f.current.remainder), QStringLiteral("0.00"));

    // In N the revenue taken out (1200) exceeds the spending taken out less
    // the fund (1100 - 0): that year does not balance, by -100,00.
    const BudgetVariation v = BudgetVariation::compute(kYear, items);
    // Only year N fails to balance. The -100,00 matches the revenue total of -1200,00 less the
    // spending total of -1100,00 (the fund adds 0).
    QVERIFY(!v.years[0].balanced());
    QCOMPARE(euro(v.years[0].imbalance()), QStringLiteral("-100.00"));
    // 2025 balances with 0 + 800 against 100 + 700. 2026 and 2027 each carry the fund through on
    // both sides.
    for (int i = 1; i < 4; ++i)
        QVERIFY(v.years[i].balanced());
}

void TestFpvChain::variationByHand()
{
    const BudgetVariation v = BudgetVariation::compute(kYear, fixture());
    // There is one entry for N and one each for N+1 to N+3. "Later" amounts get no year of their
    // own and show only in the 2027 funds left.
    QCOMPARE(v.years.size(), 4);
    // 2024: every re-imputed amount taken out by classification, the fund
    // left as spending: revenue -500,00 - 600,00 = -1100,00; spending
    // -1700,25 - 300,00 - 200,00 - 500,00 + 1500,25 + 100,00 = -1100,00.
    // The title 7 quota is in neither side.
    QCOMPARE(v.years[0].year, 2024);
    // Codes are shortened: revenue to title.tipologia, spending to mission.programme.title-digit.
    // Spending lines come in code order, not fixture order (08.01 before 10.05), with the two fund
    // lines last.
    QCOMPARE(lines(v.years[0].revenue), QStringList({"2.0101 -500.00", "4.0200 -600.00"}));
    QCOMPARE(lines(v.years[0].expenditure),
             QStringList({"01.03.1 -1700.25", "04.01.1 -300.00", "08.01.2 -200.00", "10.05.2 -500.00",
                          "fpv_corrente 1500.25", "fpv_capitale 100.00"}));
    // 2025: funds entered 1500,25 + 100,00 and revenue 400,00 = 2000,25;
    // spending 1000,25 + 300,00 and funds left 600,00 + 100,00 = 2000,25.
    QCOMPARE(v.years[1].year, 2025);
    // From N+1 on, the funds entered come first on the revenue side and equal the previous year's
    // funds left, 1500,25 and 100,00.
    QCOMPARE(lines(v.years[1].revenue), QStringList({"fpv_corrente 1500.25", "fpv_capitale 100.00", "2.0101 400.00"}));
    QCOMPARE(lines(v.years[1].expenditure),
             QStringList({"01.03.1 1000.25", "04.01.1 300.00", "fpv_corrente 600.00", "fpv_capitale 100.00"}));
    // 2026: 600 + 100 + 100 = 800; 500 + 500 + 200 - 400 = 800.
    QCOMPARE(lines(v.years[2].revenue), QStringList({"fpv_corrente 600.00", "fpv_capitale 100.00", "2.0101 100.00"}));
    // The capital fund left here is negative, -400,00, and it still counts on the spending side.
    QCOMPARE(lines(v.years[2].expenditure),
             QStringList({"01.03.1 500.00", "10.05.2 500.00", "fpv_corrente 200.00", "fpv_capitale -400.00"}));
    // 2027: 200 - 400 + 600 = 400; funds left 200 + 200 = 400.
    QCOMPARE(lines(v.years[3].revenue), QStringList({"fpv_corrente 200.00", "fpv_capitale -400.00", "4.0200 600.00"}));
    // 2027 has no re-imputed spending. The funds left, 200 and 200, are exactly the "later"
    // amounts of each part.
    QCOMPARE(lines(v.years[3].expenditure), QStringList({"fpv_corrente 200.00", "fpv_capitale 200.00"}));
    // The revenue and spending sides share one total per year.
    const QStringList totals{"-1100.00", "2000.25", "800.00", "400.00"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(euro(v.years[i].revenueTotal()), totals[i]);
        QCOMPARE(euro(v.years[i].expenditureTotal()), totals[i]);
        QVERIFY(v.years[i].balanced());
    }
    // The label joins the title digit onto the tipologia, so 2.0101 reads as tipologia 20101.
    QCOMPARE(v.years[1].revenue[2].label, QStringLiteral("Titolo 2, tipologia 20101"));
    QCOMPARE(v.years[1].expenditure[1].label, QStringLiteral("Missione 04, programma 01, titolo 1"));
    QCOMPARE(v.years[1].revenue[0].label, QStringLiteral("Fondo pluriennale vincolato per spese correnti"));
}

void TestFpvChain::jsonAmounts_data()
{
    // Units are ten-thousandths of a euro: 500 units are 0.05 and 12345670000 are 1234567.00.
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0.00";
    QTest::newRow("cents") << qint64(500) << "0.05";
    QTest::newRow("negative cents") << qint64(-500) << "-0.05";
    QTest::newRow("whole") << qint64(12345670000) << "1234567.00";
    // -50 units is half a cent, which rounds away from zero to -0.01. -49 rounds to zero and
    // prints without a minus sign.
    QTest::newRow("half a cent rounds away from zero") << qint64(-50) << "-0.01";
    QTest::newRow("below half a cent is zero, unsigned") << qint64(-49) << "0.00";
}

void TestFpvChain::jsonAmounts()
{
    QFETCH(qint64, units);
    QFETCH(QString, text);
    QCOMPARE(euro(Amount::fromUnits(units)), text);
}

// The main uses no GUI. The moc include is needed because the Q_OBJECT class is declared in this
// .cpp file.
QTEST_GUILESS_MAIN(TestFpvChain)
#include "tst_fpvchain.moc"
