/*
 * Tests the reassessment workspace on a fresh TestStore for both residue kinds. It checks the
 * label columns and field formats of the query that defineQuery builds, the counts that progress
 * returns over tEntrate and tUscite, and that a correction the store refuses leaves the stored row
 * as it was. Each slot makes its own store and inserts rows through raw SQL on cnOstrel. It then
 * reads them back through a DataSet or through Reassessment. Qt Test pairs each _data slot with
 * the slot of the same name, which runs once per row.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/Errors.h"
#include "core/workspace/Reassessment.h"

#include <QTest>

using namespace ostrel;

class TestReassessment : public QObject {
    Q_OBJECT
private slots:
    void computedLabels_data();
    void computedLabels();
    void displayFormats();
    void progressCountsReassessedResidues_data();
    void progressCountsReassessedResidues();
    void refusedCorrectionWritesNothing();
};

void TestReassessment::computedLabels_data()
{
    // The values are spliced as raw SQL text, so NULL and quoted strings reach the store
    // unchanged.
    QTest::addColumn<QString>("values"); // Anno, Numero, Sub, Cap, Art
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("chapter");
    // Going by these two rows, a Sub of 0 and a NULL Sub both leave the " - sub" part out of the
    // label.
    QTest::newRow("no sub") << "2014, '123', 0, 1020, 5" << "2014 / 123" << "1020 / 5";
    QTest::newRow("empty sub") << "2014, '123', NULL, 1020, 5" << "2014 / 123" << "1020 / 5";
    QTest::newRow("sub shown") << "2014, '123', 2, 1020, 5" << "2014 / 123 - 2" << "1020 / 5";
    // "123456 / 12" has 11 characters, so cutting it to 10 drops the last digit of Art.
    QTest::newRow("chapter cut to 10") << "2014, '123', 2, 123456, 12" << "2014 / 123 - 2" << "123456 / 1";
    // "2014 / 12345678 - 32000" has 23 characters, so cutting it to 20 leaves "2014 / 12345678 -
    // 32".
    QTest::newRow("label cut to 20") << "2014, '12345678', 32000, 1, 1" << "2014 / 12345678 - 32" << "1 / 1";
    // With every part NULL, the separators still appear and the missing parts become empty text.
    QTest::newRow("empty fields") << "NULL, NULL, NULL, NULL, NULL" << " / " << " / ";
}

void TestReassessment::computedLabels()
{
    QFETCH(QString, values);
    QFETCH(QString, label);
    QFETCH(QString, chapter);
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    // The same row goes into both tables so that one loop can check each kind.
    for (const char* table : {"tEntrate", "tUscite"})
        cn.exec(QStringLiteral("INSERT INTO %1 (Id, Anno, Numero, Sub, Cap, Art) VALUES (1, %2)")
                    .arg(table, values));
    for (const ResidueKind kind : ResidueKind::both()) {
        DataSet q("q", &cn);
        Reassessment::defineQuery(q, kind);
        q.open();
        // The label column is named clAccertamento for revenue and clImpegno for expenditure,
        // while clCapitolo serves both kinds.
        QCOMPARE(q.fieldByName(kind.isRevenue() ? "clAccertamento" : "clImpegno").asString(), label);
        QCOMPARE(q.fieldByName("clCapitolo").asString(), chapter);
    }
}

void TestReassessment::displayFormats()
{
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    for (const char* table : {"tEntrate", "tUscite"})
        cn.exec(QStringLiteral("INSERT INTO %1 (Id, CodResp, Importo, ImportoBak, ResAnno1, ResAnno2) "
                               "VALUES (1, 0, -12, 1234.5, 1500.25, NULL)").arg(table));
    DataSet e("qEntrate", &cn), u("qUscite", &cn);
    Reassessment::defineQuery(e, ResidueKind::Revenue);
    Reassessment::defineQuery(u, ResidueKind::Expenditure);
    e.open();
    u.open();
    // The same CodResp of 0 displays as empty for revenue and as "0" for expenditure.
    QCOMPARE(e.fieldByName("CodResp").displayText(), QString());
    QCOMPARE(u.fieldByName("CodResp").displayText(), QStringLiteral("0"));
    // Display text puts the sign before the euro sign and uses a dot for thousands and a comma for
    // decimals. Edit text drops the symbol, the grouping and trailing zeros, so 1234.5 shows as "€
    // 1.234,50" but edits as "1234,5".
    QCOMPARE(e.fieldByName("Importo").displayText(), QStringLiteral("-€ 12,00"));
    QCOMPARE(u.fieldByName("ImportoBak").displayText(), QStringLiteral("€ 1.234,50"));
    QCOMPARE(e.fieldByName("ResAnno1").displayText(), QStringLiteral("€ 1.500,25"));
    QCOMPARE(e.fieldByName("ResAnno1").editText(), QStringLiteral("1500,25"));
    QCOMPARE(e.fieldByName("ResAnno2").displayText(), QString());
    QCOMPARE(e.fieldByName("ImportoBak").editText(), QStringLiteral("1234,5"));
}

void TestReassessment::progressCountsReassessedResidues_data()
{
    // One residue per row: its columns, and whether it is reassessed.
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("values");
    QTest::addColumn<bool>("done");
    // Going by these rows, a residue counts as done only when Importo is below half a cent and
    // something has been assigned to a destination. A cent left over, a negative Importo, a zero
    // with nothing assigned and a NULL amount all stay to do.
    QTest::newRow("untouched") << "Importo, ImportoBak" << "100, 100" << false;
    QTest::newRow("split to the cent") << "Importo, ImportoBak, ResMantenuto" << "0, 100, 100" << true;
    QTest::newRow("below half a cent") << "Importo, ImportoBak, ResAnno1" << "0.004, 100, 99.996" << true;
    QTest::newRow("a cent left") << "Importo, ImportoBak, ResAnno1" << "0.01, 100, 99.99" << false;
    QTest::newRow("over-assigned") << "Importo, ImportoBak, ResAnno2" << "-5, 100, 105" << false;
    QTest::newRow("zero residue, no destination") << "Importo, ImportoBak" << "0, 0" << false;
    QTest::newRow("empty amounts") << "Importo" << "NULL" << false;
    QTest::newRow("later years only") << "Importo, ImportoBak, ResOltre" << "0, 7, 7" << true;
}

void TestReassessment::progressCountsReassessedResidues()
{
    QFETCH(QString, columns);
    QFETCH(QString, values);
    QFETCH(bool, done);
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    for (const char* table : {"tEntrate", "tUscite"}) {
        // The columns and values of the data row are spliced into the INSERT as they stand.
        cn.exec(QStringLiteral("INSERT INTO %1 (Id, %2) VALUES (1, %3)").arg(table, columns, values));
        // A second residue still to do, so that the sums add two rows.
        cn.exec(QStringLiteral("INSERT INTO %1 (Id, Importo, ImportoBak) VALUES (2, 10, 10)").arg(table));
    }
    for (const ResidueKind kind : ResidueKind::both()) {
        // progress is computed separately for each kind, that is, for each table.
        const Reassessment::Progress p = Reassessment::progress(cn, kind);
        QCOMPARE(p.total, 2);
        QCOMPARE(p.done, done ? 1 : 0);
        QCOMPARE(p.todo, done ? 1 : 2);
        // NULL is read as 0 here, so the expected sum still works for the "empty amounts" row.
        StoreRows first = cn.exec(QStringLiteral("SELECT COALESCE(Importo, 0) FROM %1 WHERE Id = 1").arg(kind.table()));
        QVERIFY(first.next());
        // For example, the over-assigned row gives -5 + 10 = 5 as the amount still unassigned.
        QCOMPARE(p.unassigned, first.value(0).toDouble() + 10);
    }
}

void TestReassessment::refusedCorrectionWritesNothing()
{
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    cn.exec("INSERT INTO tUscite (Id, Numero, ImportoBak, Importo, AvLibero, ResAnno2, FlCop2, Causale1) "
            "VALUES (1, '7', 1000.0, 0.0, 400.0, 600.0, 1, 'typed')");
    // This snapshot joins, as one text, every column that the correction touches, so one
    // comparison covers them all.
    const QString before = store.scalar("SELECT Importo || '|' || ImportoBak || '|' || AvLibero || '|' || "
                                        "ResAnno2 || '|' || FlCop2 || '|' || Causale1 FROM tUscite")
                               .toString();
    // The second write fails: the first must not stay.
    if (TestStore::onServer()) {
        // On the server the trigger needs a PL/pgSQL function that raises. The local store uses
        // SQLite's RAISE(ABORT). Both fire only on updates of ImportoBak.
        cn.exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'refused'; END $$");
        cn.exec("CREATE TRIGGER refuse BEFORE UPDATE OF ImportoBak ON tUscite FOR EACH ROW EXECUTE FUNCTION refuse()");
    } else {
        cn.exec("CREATE TRIGGER refuse BEFORE UPDATE OF ImportoBak ON tUscite BEGIN SELECT RAISE(ABORT, "
                "'refused'); END");
    }
    DataSet q("qUscite", &cn);
    Reassessment::defineQuery(q, ResidueKind::Expenditure);
    q.open();
    q.edit();
    // The typed 1500 differs from the stored 1000, so the correction has to rewrite ImportoBak and
    // so hits the trigger.
    q.fieldByName("Importo").setValue(1500.0);
    try {
        // registerCorrection must throw EDatabaseError; if it returns, the test fails.
        Reassessment::registerCorrection(q, ResidueKind::Expenditure);
        QFAIL("registered");
    } catch (const EDatabaseError& e) {
        // The program's words, the store's own in brackets after them.
        QCOMPARE(e.message(), QStringLiteral("L'archivio non ha accettato la registrazione (refused)"));
    }
    // The stored row must match the snapshot taken before the attempt.
    QCOMPARE(store.scalar("SELECT Importo || '|' || ImportoBak || '|' || AvLibero || '|' || ResAnno2 || '|' || "
                          "FlCop2 || '|' || Causale1 FROM tUscite")
                 .toString(),
             before);
    // Still open with the typed amount, the split emptied as the correction does.
    QCOMPARE(q.state(), DataSet::State::Edit);
    QCOMPARE(q.fieldByName("Importo").asFloat(), 1500.0);
    QVERIFY(q.fieldByName("AvLibero").isNull());
    QVERIFY(!q.fieldByName("FlCop2").asBoolean());
    // valueAt for row 0 still gives the ImportoBak of 1000, not the typed 1500.
    QCOMPARE(q.valueAt(0, q.fieldByName("ImportoBak")).toDouble(), 1000.0);

    // PostgreSQL needs the table named in DROP TRIGGER, while SQLite does not accept it.
    cn.exec(TestStore::onServer() ? "DROP TRIGGER refuse ON tUscite" : "DROP TRIGGER refuse");
    // The same dataset, still in Edit, is registered again once the trigger is gone.
    Reassessment::registerCorrection(q, ResidueKind::Expenditure);
    // Amounts are scaled to cents and cast to integer, so the check does not rest on how each
    // store prints a float: 1500 becomes 150000. AvLibero and Causale1 come back NULL and FlCop2
    // comes back 0.
    QCOMPARE(store.scalar("SELECT CAST(Importo * 100 AS INTEGER) || '|' || CAST(ImportoBak * 100 AS INTEGER) || "
                          "'|' || COALESCE(CAST(AvLibero AS TEXT), 'null') || '|' || "
                          "FlCop2 || '|' || COALESCE(Causale1, 'null') FROM tUscite")
                 .toString(),
             QStringLiteral("150000|150000|null|0|null"));
}

// The test runs without a GUI application, since only database and data-set code is used.
QTEST_GUILESS_MAIN(TestReassessment)
#include "tst_reassessment.moc"
