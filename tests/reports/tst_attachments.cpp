/*
 * Tests Attachments, which sums the residues of tUscite and tEntrate into the one-row queries
 * qAll51 and qAll52, and AttachmentFigures, which derives the computed rows of 5/1 and 5/2 from
 * those columns. init fills a fresh TestStore with rows in the PC and CC groups, in no group, or
 * with NULL amounts. Each test calls FormShow to run the queries before reading them. Other tests
 * cover the one-row tables tFondiVincoli and tEnte through storeFunds, storeAuthority and the
 * window's data set, including a second TdTabelle on the same store. Further tests check that
 * rendered templates and JSON agree with the figures.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/Errors.h"
#include "reportengine/Report.h"
#include "reports/Attachments.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace ostrel;

class TestAttachments : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void all51Columns_data();
    void all51Columns();
    void all52Columns();
    void garaSplitsTheReimputedTotal();
    void derived51_data();
    void derived51();
    void derived52_data();
    void derived52();
    void figuresFromTheStore_data();
    void figuresFromTheStore();
    void fundEntryStoresAndRecomputes();
    void setFundsRefusesUnknownNamesAndBadNumbers();
    void authorityStoredAndPrinted();
    void olderStoreGetsTheAuthorityTable();
    void everyAmountIsWritten_data();
    void everyAmountIsWritten();
    void oneRowWhicheverCopyAddsIt_data();
    void oneRowWhicheverCopyAddsIt();

private:
    // Recreated by init before each test function and each data row, and dropped by cleanup, so
    // every run starts from the rows init inserts.
    std::unique_ptr<TestStore> m_store;
};

void TestAttachments::init()
{
    m_store = std::make_unique<TestStore>();
    LocalStore& db = m_store->tables().cnOstrel;
    // Several amounts are NULL, so the columns of qAll51 can tell a group with no rows from a
    // group whose rows carry only NULL amounts.
    const QString u = "INSERT INTO tUscite (Id, UEB, Gara, ResAnno1, ResAnno2, ResAnno3, ResOltre, "
                      "AvLibero, AvDestinato) VALUES ";
    db.exec(u + "(1, '1010100', 0, 10.0, 20.0, 30.0, 40.0, 3.0, NULL)"); // PC
    db.exec(u + "(2, '3010503', 0, 1.0, NULL, NULL, NULL, NULL, NULL)"); // PC: title 3 ending 03
    db.exec(u + "(3, '3010501', 0, 1000.0, NULL, NULL, NULL, NULL, NULL)"); // no group
    db.exec(u + "(4, '2010100', 0, 5.0, NULL, NULL, 7.0, NULL, NULL)"); // CC
    db.exec(u + "(5, '1020100', 1, 100.0, 200.0, 300.0, 400.0, NULL, NULL)"); // PC, Gara
    db.exec(u + "(6, '4000005', 0, 9999.0, NULL, NULL, NULL, NULL, 2.0)"); // title 4: no group
    db.exec(u + "(7, '', 0, 8888.0, NULL, NULL, NULL, NULL, NULL)"); // empty UEB
    const QString e = "INSERT INTO tEntrate (Id, UEB, ResEliminato, ResAnno1, ResAnno2, ResAnno3, "
                      "ResOltre) VALUES ";
    db.exec(e + "(1, '1010100', 5.0, 1.0, 2.0, 3.0, 4.0)"); // PC
    db.exec(e + "(2, '5010100', NULL, 500.0, NULL, NULL, NULL)"); // 5.01: no group
    db.exec(e + "(3, '4990100', NULL, NULL, NULL, NULL, NULL)"); // CC, empty amounts
    db.exec(e + "(4, '5030100', NULL, NULL, 50.0, NULL, NULL)"); // CC: 5.03
}

void TestAttachments::cleanup()
{
    m_store.reset();
}

void TestAttachments::all51Columns_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    const QVariant null;
    // Null and 0.0 differ here: CC_a to CC_d are null because no CC row has Gara set, while CC_5
    // and CC_9 are 0.0 because the group has rows whose amounts are NULL.
    const QList<std::pair<const char*, QVariant>> expected = {
        {"PC_1", 101.0}, {"CC_1", 12.0},  {"PC_a", 1000.0}, {"CC_a", null},
        {"PC_2", 10.0},  {"CC_2", 50.0},  {"PC_4", 11.0},   {"CC_4", 5.0},
        {"PC_b", 100.0}, {"CC_b", null},  {"PC_5", 1.0},    {"CC_5", 0.0},
        {"PC_9", 20.0},  {"CC_9", 0.0},   {"PC_c", 200.0},  {"CC_c", null},
        {"PC_10", 2.0},  {"CC_10", 50.0}, {"PC_14", 30.0},  {"CC_14", 0.0},
        {"PC_d", 300.0}, {"CC_d", null},  {"PC_15", 3.0},   {"CC_15", 0.0},
        {"PC_EE_Oltre", 4.0}, {"CC_EE_Oltre", 0.0}, {"PC_UU_Oltre", 40.0}, {"CC_UU_Oltre", 7.0}};
    for (const auto& [column, value] : expected)
        QTest::newRow(column) << QString(column) << value;
}

void TestAttachments::all51Columns()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    Attachments a(&m_store->tables().cnOstrel);
    a.FormShow();
    // All residues are aggregated into a single row.
    QCOMPARE(a.qAll51.recordCount(), 1);
    QCOMPARE(a.qAll51.fieldByName(column).value(), value);
}

void TestAttachments::all52Columns()
{
    Attachments a(&m_store->tables().cnOstrel);
    a.FormShow();
    QCOMPARE(a.qAll52.recordCount(), 1);
    QCOMPARE(a.qAll52.fieldByName("Punto_b").value(), QVariant(5.0));
    QCOMPARE(a.qAll52.fieldByName("Punto_c").value(), QVariant(5.0)); // title 4 counts here
    // Punto_d adds the four residue columns of every tEntrate row, ResEliminato left out: 10 + 500
    // + 0 + 50 = 560.
    QCOMPARE(a.qAll52.fieldByName("Punto_d").value(), QVariant(560.0));
    // Punto_e adds the four residue columns of every tUscite row without Gara, whatever its UEB:
    // 100 + 1 + 1000 + 12 + 9999 + 8888 = 20000. Punto_f is the Gara row's 100 + 200 + 300 + 400 =
    // 1000.
    QCOMPARE(a.qAll52.fieldByName("Punto_e").value(), QVariant(20000.0));
    QCOMPARE(a.qAll52.fieldByName("Punto_f").value(), QVariant(1000.0));
    // No row in tFondiVincoli: its nine columns are empty.
    for (const QString& name : Attachments::fundColumns())
        QVERIFY2(a.qAll52.fieldByName(name).isNull(), qPrintable(name));
    QStringList exposed;
    // The columns frxDBAll51 hands to templates must match frxDBAll51Names in name and order.
    for (const auto& c : a.frxDBAll51().read().columns)
        exposed.append(c.name);
    QCOMPARE(exposed, Attachments::frxDBAll51Names());
}

void TestAttachments::garaSplitsTheReimputedTotal()
{
    Attachments a(&m_store->tables().cnOstrel);
    a.FormShow();
    const double all = m_store->scalar("SELECT Sum(COALESCE(ResAnno1,0) + COALESCE(ResAnno2,0) + "
                                       "COALESCE(ResAnno3,0) + COALESCE(ResOltre,0)) FROM tUscite")
                           .toDouble();
    // COALESCE counts NULL amounts as 0, so the two points together must cover every row of
    // tUscite, the empty UEB included.
    QCOMPARE(a.qAll52.fieldByName("Punto_e").asFloat() + a.qAll52.fieldByName("Punto_f").asFloat(),
             all);
}

namespace {

// Copies a QVariantMap key by key, so data rows can be written as map literals.
AttachmentFigures::Columns columnsOf(const QVariantMap& map)
{
    AttachmentFigures::Columns columns;
    for (auto it = map.begin(); it != map.end(); ++it)
        columns.insert(it.key(), it.value());
    return columns;
}

} // namespace

void TestAttachments::derived51_data()
{
    QTest::addColumn<QVariantMap>("columns");
    QTest::addColumn<QVariantMap>("expected");
    // An empty map stands for a store with no residues: every checked figure is 0.0.
    QTest::newRow("empty columns count as 0")
        << QVariantMap{}
        << QVariantMap{{"PC_3", 0.0}, {"PC_7", 0.0}, {"PC_e", 0.0}, {"CC_20", 0.0}};
    QTest::newRow("the fund runs down to zero")
        << QVariantMap{{"PC_1", 100.0}, {"PC_a", 50.0}, {"PC_2", 30.0}, {"PC_4", 40.0},
                       {"PC_b", 20.0}, {"PC_5", 10.0}, {"PC_9", 30.0}, {"PC_10", 5.0},
                       {"PC_14", 20.0}, {"PC_d", 30.0}, {"PC_15", 5.0}, {"PC_UU_Oltre", 10.0},
                       {"PC_EE_Oltre", 10.0}}
        << QVariantMap{{"PC_3", 120.0}, {"PC_6", 50.0},  {"PC_7", 70.0},  {"PC_8", 70.0},
                       {"PC_11", 25.0}, {"PC_12", 45.0}, {"PC_13", 45.0}, {"PC_16", 45.0},
                       {"PC_17", 0.0},  {"PC_e", 0.0},   {"PC_20", 0.0},  {"CC_3", 0.0}};
    QTest::newRow("gare beyond 2017 are (e) and leave (20) at zero")
        << QVariantMap{{"CC_1", 0.1}, {"CC_a", 0.7}, {"CC_b", 0.2}, {"CC_4", 0.1}, {"CC_UU_Oltre", 0.0}}
        << QVariantMap{{"CC_3", 0.8}, {"CC_17", 0.5}, {"CC_e", 0.5}, {"CC_20", 0.0}};
    QTest::newRow("revenues above expenditures: (3) is cut at zero, (20) shows it")
        << QVariantMap{{"CC_1", 10.0}, {"CC_2", 40.0}, {"CC_EE_Oltre", 40.0}}
        << QVariantMap{{"CC_3", 0.0}, {"CC_17", 0.0}, {"CC_20", 40.0}};
}

void TestAttachments::derived51()
{
    QFETCH(QVariantMap, columns);
    QFETCH(QVariantMap, expected);
    const AttachmentFigures figures(columnsOf(columns), {});
    const AttachmentFigures::Figures& rows = figures.rows51();
    // The list keeps its full shape even when every input is empty.
    QCOMPARE(rows.size(), 22);
    QCOMPARE(rows.front().first, QString("PC_3"));
    QCOMPARE(rows[18].first, QString("PC_e"));
    QCOMPARE(rows.back().first, QString("CC_20"));
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(figures.value(it.key()), it.value().toDouble());
}

void TestAttachments::derived52_data()
{
    QTest::addColumn<QVariantMap>("all51");
    QTest::addColumn<QVariantMap>("all52");
    // One value each for Punto_g, Punto_h, Punto_i, Punto_l and Punto_n, in the order of names in
    // derived52.
    QTest::addColumn<QList<double>>("ghiln");
    QTest::newRow("all empty") << QVariantMap{} << QVariantMap{} << QList<double>{0, 0, 0, 0, 0};
    QTest::newRow("a positive available part")
        << QVariantMap{{"PC_1", 150.0}, {"PC_2", 50.0}, {"CC_1", 100.0}}
        << QVariantMap{{"Punto_a", 1000.0}, {"Punto_b", 100.0}, {"Punto_c", 50.0},
                       {"Punto_d", 200.0}, {"Punto_e", 300.0}, {"Punto_f", 100.0},
                       {"FondoCredito", 100.0}, {"FondoAl", 50.0}, {"VincoloLeggi", 10.0},
                       {"VincoloTrasf", 20.0}, {"VincoloMutui", 30.0}, {"VincoloEnte", 40.0},
                       {"VincoloAltro", 50.0}, {"Punto_m", 100.0}}
        << QList<double>{200, 950, 150, 150, 550};
    QTest::newRow("revenues above expenditures: no fund, a deficit")
        << QVariantMap{{"PC_1", 100.0}, {"PC_2", 500.0}}
        << QVariantMap{{"Punto_a", 10.0}, {"Punto_d", 500.0}, {"Punto_e", 100.0}}
        << QList<double>{0, -390, 0, 0, -390};
}

void TestAttachments::derived52()
{
    QFETCH(QVariantMap, all51);
    QFETCH(QVariantMap, all52);
    QFETCH(QList<double>, ghiln);
    const AttachmentFigures figures(columnsOf(all51), columnsOf(all52));
    const QStringList names{"Punto_g", "Punto_h", "Punto_i", "Punto_l", "Punto_n"};
    QCOMPARE(figures.rows52().size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(figures.rows52()[i].first, names[i]);
        QCOMPARE(figures.rows52()[i].second, ghiln[i]);
    }
}

void TestAttachments::figuresFromTheStore_data()
{
    QTest::addColumn<QStringList>("residues");
    QTest::addColumn<QVariantMap>("expected");
    const QString u = "INSERT INTO tUscite (Id, UEB, Gara, ResAnno1, ResAnno2, ResOltre) VALUES ";
    const QString e = "INSERT INTO tEntrate (Id, UEB, ResAnno1, ResAnno2, ResOltre) VALUES ";
    // qAll51 has no later-years column for the gare: before (e), (20) kept them.
    QTest::newRow("gare re-imputed beyond 2017")
        << QStringList{u + "(1, '1010100', 0, 100.1, NULL, 50.2)", u + "(2, '1020100', 1, 30.1, NULL, 69.9)",
                       e + "(1, '1010100', 40.3, NULL, 20.0)"}
        << QVariantMap{{"PC_3", 190.0}, {"PC_17", 100.1}, {"PC_e", 69.9}, {"PC_20", 0.0}, {"Punto_g", 190.0}};
    // The fund is determined per column: revenues above expenditures in the
    // capital account do not eat the current part's fund.
    QTest::newRow("(3) cut at zero in one column")
        << QStringList{u + "(1, '1010100', 0, 500.0, NULL, NULL)", u + "(2, '2010100', 0, NULL, 100.0, NULL)",
                       e + "(1, '1010100', 200.0, NULL, NULL)", e + "(2, '4010100', NULL, 300.0, NULL)"}
        << QVariantMap{{"PC_3", 300.0}, {"PC_20", 0.0}, {"CC_3", 0.0}, {"CC_12", 200.0}, {"CC_20", 200.0},
                       {"Punto_g", 300.0}, {"Punto_h", -200.0}};
}

void TestAttachments::figuresFromTheStore()
{
    QFETCH(QStringList, residues);
    QFETCH(QVariantMap, expected);
    LocalStore& db = m_store->tables().cnOstrel;
    // init's rows are deleted first, so only this row's residues reach qAll51.
    db.exec("DELETE FROM tUscite");
    db.exec("DELETE FROM tEntrate");
    for (const QString& insert : residues)
        db.exec(insert);
    Attachments a(&db);
    a.FormShow();
    const AttachmentFigures figures = a.figures();
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(figures.value(it.key()) == it.value().toDouble(),
                 qPrintable(it.key() + ": " + QString::number(figures.value(it.key()))));
    // What the templates print comes from the same figures.
    const auto printed = a.calcoli52().read();
    // The first cell of calcoli52 holds Punto_g.
    QCOMPARE(printed.rows[0][0].toDouble(), figures.value("Punto_g"));
}

void TestAttachments::fundEntryStoresAndRecomputes()
{
    TdTabelle& t = m_store->tables();
    Attachments a(&t.cnOstrel);
    a.FormShow();
    // Left without typing: nothing is recomputed.
    t.cnOstrel.exec("INSERT INTO tFondiVincoli (FondoAl) VALUES (1.0)");
    // The row was inserted behind the data set's back and nothing was typed, so DBEditRev1Exit
    // leaves qAll52 as FormShow left it.
    a.DBEditRev1Exit(t.tFondiVincoli);
    QVERIFY(a.qAll52.fieldByName("FondoAl").isNull());
    t.cnOstrel.exec("DELETE FROM tFondiVincoli");
    // Closing and reopening reloads tFondiVincoli, so it no longer holds the deleted row.
    t.tFondiVincoli.close();
    t.tFondiVincoli.open();

    // The first value typed creates the row.
    t.tFondiVincoli.append();
    // Text is read with a decimal comma: "1234,5" becomes 1234.5.
    t.tFondiVincoli.fieldByName("FondoAl").setAsString("1234,5");
    a.DBEditRev1Exit(t.tFondiVincoli);
    QCOMPARE(a.qAll52.fieldByName("FondoAl").value(), QVariant(1234.5));
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tFondiVincoli").toInt(), 1);

    // Lower-case fondoal still finds FondoAl, and an empty string stores NULL; the existing row is
    // updated rather than joined by a second.
    storeFunds(t.tFondiVincoli, {{"Punto_a", "100,25"}, {"fondoal", ""}});
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tFondiVincoli").toInt(), 1);
    QCOMPARE(m_store->scalar("SELECT Punto_a FROM tFondiVincoli").toDouble(), 100.25);
    QVERIFY(m_store->scalar("SELECT FondoAl FROM tFondiVincoli").isNull());
}

void TestAttachments::setFundsRefusesUnknownNamesAndBadNumbers()
{
    TdTabelle& t = m_store->tables();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, storeFunds(t.tFondiVincoli, {{"Importo", "1"}}));
    // A decimal point fails conversion even after a valid Punto_a, and nothing from the call is
    // stored.
    QVERIFY_THROWS_EXCEPTION(EConvertError,
                             storeFunds(t.tFondiVincoli, {{"Punto_a", "1"}, {"Punto_m", "12.50"}}));
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tFondiVincoli").toInt(), 0);
    // A failed store leaves the data set out of edit mode.
    QVERIFY(!t.tFondiVincoli.isEditing());
}

void TestAttachments::authorityStoredAndPrinted()
{
    TdTabelle& t = m_store->tables();
    Attachments a(&t.cnOstrel);
    a.FormShow();
    storeAuthority(a.tEnte, " Comune di Roccaverde ", "della Giunta comunale n. 45 del 28/04/2015");
    // The second call replaces the resolution and still leaves a single row in tEnte.
    storeAuthority(a.tEnte, "Comune di Roccaverde", "della Giunta comunale n. 46 del 29/04/2015");
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tEnte").toInt(), 1);
    // Both print actions must pass the stored values to the report as the variables ente and
    // deliberazione.
    for (auto click : {&Attachments::bAll51Click, &Attachments::bAll52Click}) {
        Report report;
        (a.*click)(report);
        const QVariantMap variables = report.variables();
        QCOMPARE(variables.value("ente").toString(), QString("Comune di Roccaverde"));
        QCOMPARE(variables.value("deliberazione").toString(), QString("della Giunta comunale n. 46 del 29/04/2015"));
    }
    // Longer than the column: refused with the column's name, the row kept.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, storeAuthority(a.tEnte, QString(256, 'x'), ""));
    QCOMPARE(m_store->scalar("SELECT Ente FROM tEnte").toString(), QString("Comune di Roccaverde"));
    QVERIFY(!a.tEnte.isEditing());
}

void TestAttachments::oneRowWhicheverCopyAddsIt_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("funds") << "tFondiVincoli";
    QTest::newRow("authority") << "tEnte";
}

void TestAttachments::oneRowWhicheverCopyAddsIt()
{
    // The print window of a program started on an empty table; then
    // ostrelctl set-funds (set-authority) stores the row; then a value is
    // typed in the window, whose table showed no row.
    QFETCH(QString, table);
    const bool funds = table == "tFondiVincoli";
    TdTabelle& t = m_store->tables();
    Attachments a(&t.cnOstrel);
    a.FormShow();
    // For the funds, the window is the TdTabelle's data set; for the authority, it is the one
    // owned by Attachments.
    DataSet& window = funds ? t.tFondiVincoli : a.tEnte;
    QVERIFY(window.isEmpty());
    {
        // A second TdTabelle opens the same store through its ini file and is destroyed at the end
        // of the block, before the window writes.
        TdTabelle other(m_store->iniPath());
        other.DataModuleCreate();
        Attachments byCommand(&other.cnOstrel);
        if (funds)
            storeFunds(other.tFondiVincoli, {{"FondoAl", "100"}});
        else
            storeAuthority(byCommand.tEnte, "Comune di Roccaverde", "");
    }
    // The window still shows no row, so append starts a new record although the table already
    // holds one.
    window.append();
    window.fieldByName(funds ? "Punto_a" : "Deliberazione").setAsString(funds ? "20" : "n. 45");
    window.post();
    // post must find the row the other copy stored and update it instead of adding a second.
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM " + table).toInt(), 1);
    // Both values are in the one row, and the window shows them.
    QCOMPARE(m_store->scalar(funds ? "SELECT CAST(FondoAl AS INTEGER) || '/' || CAST(Punto_a AS INTEGER) "
                                     "FROM tFondiVincoli"
                                   : "SELECT Ente || '/' || Deliberazione FROM tEnte")
                 .toString(),
             funds ? QStringLiteral("100/20") : QStringLiteral("Comune di Roccaverde/n. 45"));
    QCOMPARE(window.fieldByName(funds ? "FondoAl" : "Ente").asString(),
             funds ? QStringLiteral("100") : QStringLiteral("Comune di Roccaverde"));
    // What 5/2 prints is what the window shows.
    a.FormShow();
    if (funds)
        QCOMPARE(a.qAll52.fieldByName("Punto_a").value(), QVariant(20.0));
}

void TestAttachments::olderStoreGetsTheAuthorityTable()
{
    SKIP_ON_SERVER("the program adds no table on a server: its owner upgrades it");
    m_store->tables().cnOstrel.exec("DROP TABLE tEnte");
    // restart reopens the store; opening must recreate tEnte, and the new table has no row.
    m_store->restart();
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'tEnte'").toInt(), 1);
    Attachments a(&m_store->tables().cnOstrel);
    a.FormShow();
    QVERIFY(a.tEnte.isEmpty());
}

void TestAttachments::everyAmountIsWritten_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("emptyColumn");
    // No capital-account rows with Gara: (a) to (d) are empty in that column;
    // no fund typed: every figure of tFondiVincoli is empty.
    QTest::newRow("5/1") << "All-51.html" << "CC_a";
    QTest::newRow("5/2") << "All-52.html" << "Punto_a";
}

void TestAttachments::everyAmountIsWritten()
{
    // A signed attachment writes 0,00 where a group has no rows, as it does
    // for a computed zero: never a blank beside a 0,00.
    QFETCH(QString, which);
    QFETCH(QString, emptyColumn);
    // The template is copied into the store's folder before printing.
    QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/") + which, m_store->path(which));
    Attachments a(&m_store->tables().cnOstrel);
    a.FormShow();
    Report report;
    if (which == "All-51.html")
        a.bAll51Click(report);
    else
        a.bAll52Click(report);
    const QString html = report.renderHtml();
    // At least one amount prints as 0,00 with a decimal comma.
    QVERIFY(html.contains("<td align=\"right\">0,00</td>"));
    // Matches a right-aligned cell that is empty or holds only an empty bold pair; on failure the
    // message shows the first such cell.
    const QRegularExpression blank("<td align=\"right\">(<b>)?(</b>)?</td>");
    QVERIFY2(!html.contains(blank), qPrintable(blank.match(html).captured()));
    // The data stays as it is: the JSON gives the empty column as null.
    const QJsonDocument json = QJsonDocument::fromJson(report.toJson());
    const QString dataSet = which == "All-51.html" ? "frxDBAll51" : "frxDBAll52";
    // Only the HTML turns an empty column into 0,00: the first row of the dataset in the JSON
    // keeps it null.
    QCOMPARE(json["datasets"][dataSet][0][emptyColumn].type(), QJsonValue::Null);
}

QTEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
