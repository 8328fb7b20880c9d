/*
 * Runs Checks::run once over a small reassessment store and verifies the six checks it returns,
 * their JSON form and the Verifiche.html report bound from them. initTestCase fills tEntrate and
 * tUscite and keeps the result in m_checks, so it must run before every other test, and each test
 * only reads that shared list. lists is data-driven: each row picks a check by its position, finds
 * the named columns, and joins every result row into one text line for comparison. The template
 * tests first copy Verifiche.html into the store's folder, then bind a Report and render it to
 * HTML.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "reportengine/Report.h"
#include "reports/Checks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace ostrel;

// Test case whose slots share one store and one set of check results for the whole run.
class TestChecks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Drops the store only after every test has read m_checks.
    void cleanupTestCase() { m_store.reset(); }
    void lists_data();
    void lists();
    void jsonKeepsTheOrder();
    void templateSaysNessunRilievo();
    void countsHaveThousandsSeparators();

private:
    // Created in initTestCase and kept until cleanupTestCase; templateSaysNessunRilievo also
    // copies the template into its folder.
    std::unique_ptr<TestStore> m_store;
    // Results of the single Checks::run call; lists_data addresses them by index 0 to 5, the same
    // order jsonKeepsTheOrder expects for the codes.
    QList<Checks::Check> m_checks;
};

// One small reassessment that trips every check at least once.
void TestChecks::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    // All rows go into the cnOstrel store, the same connection later passed to Checks::run.
    LocalStore& db = m_store->tables().cnOstrel;
    const QString e = "INSERT INTO tEntrate (Id, UEB, ImportoBak, Importo, ResEliminato, ResAnno1, ResAnno2, "
                      "Causale1, Causale2) VALUES ";
    // Revenue 1 is fully split: 100 = 40 eliminated + 60 in the first year, with both causes
    // given, so it appears in no list of residues.
    db.exec(e + "(1, '1010100', 100.0, 0.0, 40.0, 60.0, NULL, 'insussistente', 'esigibile 2015')");
    db.exec(e + "(2, '5010100', 50.0, 0.0, NULL, NULL, 50.0, NULL, NULL)"); // title 5.01, no cause
    // Importo still equals ImportoBak, so the whole 70 is still to reassess and shows as "tEntrate
    // 3 70".
    db.exec(e + "(3, '1010100', 70.0, 70.0, NULL, NULL, NULL, NULL, NULL)"); // untouched
    db.exec(e + "(4, '4010100', 10.0, 0.0, NULL, NULL, 10.0, NULL, 'esigibile 2016')");
    const QString u = "INSERT INTO tUscite (Id, UEB, Gara, ImportoBak, Importo, ResAnno1, ResOltre, "
                      "ResMantenuto, Causale2, Causale3) VALUES ";
    // 200 = 150 in the first year + 50 maintained; Causale3 holds only blanks and still counts as
    // missing for the maintained 50.
    db.exec(u + "(1, '1010100', 0, 200.0, 0.0, 150.0, NULL, 50.0, 'lavori', '  ')"); // blank cause
    db.exec(u + "(2, '4000005', 0, 30.0, 0.0, NULL, 30.0, NULL, 'mutuo', NULL)");    // title 4
    db.exec(u + "(3, NULL, 1, 20.0, 0.0, 20.0, NULL, NULL, 'gara', NULL)");          // no UEB
    // 10 - 7.5 re-imputed leaves Importo at 2.5, which da_riaccertare lists as "tUscite 4 2.5".
    db.exec(u + "(4, '2010100', 0, 10.0, 2.5, 7.5, NULL, NULL, 'opera', NULL)");     // 2,50 left
    // Every amount is zero and nothing is assigned, so it is listed with 0 as a residue with no
    // destination.
    db.exec(u + "(5, '1010100', 0, 0.0, 0.0, NULL, NULL, NULL, NULL, NULL)");        // no destination
    // Run once; all tests below read this list and never rerun the checks on this store.
    m_checks = Checks::run(db);
}

void TestChecks::lists_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("total");
    QTest::addColumn<QStringList>("shown"); // the columns joined into each line
    QTest::addColumn<QStringList>("lines");
    // Identifying columns that every residue-level check carries before its own columns.
    const QStringList residue{"table", "Id"};
    // Total 72.5 = 70 (revenue 3) + 2.5 (expenditure 4) + 0 (expenditure 5).
    QTest::newRow("da_riaccertare: a remainder or no destination")
        << 0 << 3 << 72.5 << residue + QStringList{"Importo"}
        << QStringList{"tEntrate 3 70", "tUscite 4 2.5", "tUscite 5 0"};
    // Total 100 = 50 + 50: revenue 2 re-imputes 50 with no Causale2, and expenditure 1 maintains
    // 50 with a blank Causale3.
    QTest::newRow("senza_causale: empty or blank")
        << 1 << 2 << 100.0 << residue + QStringList{"CausaleMancante", "Importo"}
        << QStringList{"tEntrate 2 Causale reimputazione 50", "tUscite 1 Causale conservazione 50"};
    // Total 100 = 50 + 30 + 20: revenue 2 has a UEB of title 5, expenditure 2 one of title 4, and
    // expenditure 3 none, each tagged with its row of 5/2.
    QTest::newRow("fuori_gruppi: another title or no UEB, with their row of 5/2")
        << 2 << 3 << 100.0 << residue + QStringList{"Reimputato", "Voce52"}
        << QStringList{"tEntrate 2 50 (d)", "tUscite 2 30 (e)", "tUscite 3 20 (f)"};
    // Each difference equals the amount fuori_gruppi listed under the same row of 5/2, so all
    // three are explained; row (g) differs by 0 and reads "uguali". The count of 3 matches the
    // rows with a non-zero difference.
    QTest::newRow("riconciliazione: each difference is what lies outside the groups")
        << 3 << 3 << 100.0 << QStringList{"Voce52", "Voce51", "Differenza", "Esito"}
        << QStringList{"(d) (2) 50 differenza spiegata dai residui fuori dai gruppi del 5/1",
                       "(e) (1) 30 differenza spiegata dai residui fuori dai gruppi del 5/1",
                       "(f) (a) 20 differenza spiegata dai residui fuori dai gruppi del 5/1",
                       "(g) (3) 0 uguali"};
    // Capital account: 7,50 spent in 2015 against 10,00 coming in 2016.
    QTest::newRow("fondo_per_anno: a technical deficit, then a surplus")
        << 4 << 2 << 17.5 << QStringList{"Colonna", "Anno", "FondoInizio", "Entrate", "Spese", "FondoFine", "Esito"}
        << QStringList{"Parte corrente 2015 90 60 150 0 ", "Parte corrente 2016 0 0 0 0 ",
                       "Parte corrente 2017 0 0 0 0 ", "Parte corrente oltre il 2017 0 0 0 0 ",
                       "Conto capitale 2015 0 0 7.5 -7.5 disavanzo tecnico",
                       "Conto capitale 2016 -7.5 10 0 2.5 avanzo tecnico",
                       "Conto capitale 2017 2.5 0 0 2.5 ", "Conto capitale oltre il 2017 2.5 0 0 2.5 "};
    // Count 2 matches the two rows that are not "regolare". Total -40 = 0 + 2.5 - 42.5, where the
    // capital (20) of 2.5 is the capital fund's end of the fund rows above. Those rows trace as 90
    // + 60 - 150 = 0 for current 2015, 0 + 0 - 7.5 = -7.5 for capital 2015 and -7.5 + 10 = 2.5 for
    // capital 2016, carried unchanged afterwards.
    QTest::newRow("righe_di_controllo: (20) left by a fund cut at zero, (n) negative")
        << 5 << 2 << -40.0 << QStringList{"Riga", "Valore", "Esito"}
        << QStringList{"5/1 (20) parte corrente 0 regolare",
                       "5/1 (20) conto capitale 2.5 diverso da zero: le entrate reimputate superano le spese "
                       "reimputate e il fondo (3) è azzerato",
                       "5/2 (n) -42.5 negativo: disavanzo da ripianare nel bilancio di previsione 2015"};
}

// Compares one check's rows, count and total against a row of lists_data, reading only the columns
// named in "shown" and in that order.
void TestChecks::lists()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(double, total);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, lines);
    const Checks::Check& check = m_checks.at(index);
    QList<int> columns;
    for (const QString& name : shown) {
        // Starts at -1 so that a name absent from the check's columns fails the QVERIFY2 below,
        // which prints that name.
        columns.append(-1);
        for (int c = 0; c < check.columns.size(); ++c)
            if (check.columns[c].name == name)
                columns.last() = c;
        QVERIFY2(columns.last() >= 0, qPrintable(name));
    }
    QStringList got;
    for (const QVariantList& row : check.rows) {
        QStringList parts;
        for (int c : columns)
            parts.append(row[c].typeId() == QMetaType::Double ? QString::number(row[c].toDouble())
                                                               : row[c].toString());
        got.append(parts.join(u' '));
    }
    QCOMPARE(got, lines);
    QCOMPARE(check.count, count);
    QCOMPARE(check.total, total);
}

// Serialises the shared results and checks that the JSON keeps the checks in run order and keeps
// null and boolean values apart.
void TestChecks::jsonKeepsTheOrder()
{
    const QJsonDocument doc = QJsonDocument::fromJson(Checks::toJson(m_checks));
    const QJsonArray checks = doc["checks"].toArray();
    QStringList codes;
    for (const QJsonValue& c : checks)
        codes.append(c["code"].toString());
    QCOMPARE(codes, (QStringList{"da_riaccertare", "senza_causale", "fuori_gruppi", "riconciliazione",
                                 "fondo_per_anno", "righe_di_controllo"}));
    const QJsonObject first = checks[0].toObject();
    QCOMPARE(first["count"].toInt(), 3);
    QCOMPARE(first["total"].toDouble(), 72.5);
    // The first residue of da_riaccertare is revenue 3, the first row listed in the "lists" data.
    const QJsonObject row = first["rows"][0].toObject();
    QCOMPARE(row["table"].toString(), QString("tEntrate"));
    QCOMPARE(row["Id"].toInt(), 3);
    // Anno was never filled in, so the key must be present with a JSON null; a missing key would
    // give Undefined instead.
    QCOMPARE(row["Anno"].type(), QJsonValue::Null);
    // Row 1 of fuori_gruppi is expenditure 2, whose Gara of 0 must come out as the boolean false.
    QCOMPARE(checks[2]["rows"][1]["Gara"].toBool(), false);
    QCOMPARE(checks[2]["rows"][0]["Gara"].type(), QJsonValue::Null); // revenues have none
}

void TestChecks::templateSaysNessunRilievo()
{
    // QFile::copy returns false when the target already exists, so each store gets its own single
    // copy.
    QVERIFY(QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/Verifiche.html"), m_store->path("Verifiche.html")));
    Report report;
    Checks::bind(report, m_checks);
    QString html = report.renderHtml();
    // Every check has findings on this store, so no item may print the empty-check text.
    QCOMPARE(html.count("Nessun rilievo"), 0);
    QVERIFY(html.contains("disavanzo tecnico"));
    QVERIFY(html.contains(QString::fromUtf8("Conto capitale"))); // the fund's groups

    // A store with nothing to reassess: every item says so.
    TestStore empty;
    QVERIFY(QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/Verifiche.html"), empty.path("Verifiche.html")));
    // Rebinds the same Report to the results of an empty store; the six occurrences below mean one
    // per check.
    Checks::bind(report, Checks::run(empty.tables().cnOstrel));
    html = report.renderHtml();
    QCOMPARE(html.count("Nessun rilievo"), 6);
}

// Checks that counts and amounts in the rendered report use Italian grouping, with dots for
// thousands and a comma for decimals.
void TestChecks::countsHaveThousandsSeparators()
{
    TestStore store;
    // A recursive CTE inserts Id 1 to 1200, each with Importo equal to ImportoBak = 1000, so all
    // 1200 residues are still to reassess: 1200 × 1000 = 1.200.000,00.
    store.tables().cnOstrel.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                                 "INSERT INTO tUscite (Id, Anno, Numero, UEB, ImportoBak, Importo) "
                                 "SELECT i, 2014, i, '1010100', 1000.0, 1000.0 FROM n");
    QVERIFY(QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/Verifiche.html"), store.path("Verifiche.html")));
    Report report;
    Checks::bind(report, Checks::run(store.tables().cnOstrel));
    const QString html = report.renderHtml();
    QVERIFY(html.contains("<b>1.200</b> residui, <b>1.200.000,00</b> da assegnare"));
    QVERIFY(html.contains("<td align=\"right\">1.200</td><td align=\"right\">1.200.000,00</td>"));
    QVERIFY(html.contains("Totale Uscite (1.200)"));
}

// Builds the test executable on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestChecks)
#include "tst_checks.moc"
