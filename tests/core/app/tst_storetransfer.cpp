/*
 * Moves a reassessment store from a local file to an empty server database, then back to a new
 * file, and checks that every table's rows, the reassessment year and the key numbering survive
 * both trips. A second case checks pushing onto a server that already holds residues. That push
 * must fail with a counted message and leave the server's rows untouched, unless replacement is
 * requested. Both cases need a server and are skipped without one. The helper fill supplies the
 * rows, and dump turns a table into comparable text.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/StoreSchema.h"
#include "core/app/StoreTransfer.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

#include <QTest>

using namespace ostrel;

class TestStoreTransfer : public QObject {
    Q_OBJECT
private slots:
    void pushedAndPulledBackIsTheSame_data();
    void pushedAndPulledBackIsTheSame();
    void pushAsksBeforeReplacingResidues_data();
    void pushAsksBeforeReplacingResidues();
};

namespace {

// Tables compared row by row after each move; dump drops their Versione and Creato columns before
// comparing.
const QStringList kTables = {"tEntrate", "tUscite", "tFondiVincoli", "tEnte", "tEsportazioni"};

// A local store with a little of everything a store holds.
void fill(LocalStore& file)
{
    // Values include a doubled quote, a tab, a newline, a backslash, accented letters and NULLs in
    // optional columns, so the text comparison catches any value altered in transit. Ids 1 and 7
    // leave a gap, which the later check on the server's next key relies on.
    file.exec("INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, Descrizione, Importo, ImportoBak, ResAnno1, "
              "Causale1, CodResp, Responsabile) VALUES "
              "(1, 2014, '10', 0, 100, 1, 'Città di Forlì', 0.0, 1234.56, 1234.56, 'reimputato', 3, 'D''ANGELO'), "
              "(7, 2013, '7', 1, 200, 2, 'Tab\tnuova riga\nbarra \\ fine', 10.5, 10.5, NULL, NULL, NULL, NULL)");
    file.exec("INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, Descrizione, Importo, ImportoBak, AvLibero, "
              "FlCop2, Gara) VALUES (3, 2014, '12', 0, 1020, 5, 'Lavori', 0.0, 500.0, 500.0, 1, 1)");
    // Has no WHERE, so it fills these columns on the single tUscite row inserted above.
    file.exec("UPDATE tUscite SET Classificazione = '1010101', Causa = 'economia', ResEliminato = 100.0, "
              "Motivazione = 'Lavori conclusi con un ribasso', CIG = 'Z3A1B2C4D5'");
    file.exec("UPDATE tEntrate SET Dubbio = 1, Vincolo = 'L' WHERE Id = 1");
    file.exec("INSERT INTO tFondiVincoli (Riga, Punto_a, FondoAl) VALUES (1, 20.0, 100.0)");
    file.exec("INSERT INTO tEnte (Riga, Ente, Deliberazione) VALUES (1, 'Comune di Roccaverde', 'n. 45')");
    // The single export record, which push reports as Moved.exports equal to 1.
    file.exec("INSERT INTO tEsportazioni (Tipo, Data, Server, Accertamenti, Impegni, IdCreati) VALUES "
              "('DB', '2015-06-15 10:30:00', 'kestra:1521', 10, 4, 'accertamenti 1, 2')");
}

// A table's rows as text, row versions aside.
QStringList dump(LocalStore& store, const QString& table)
{
    // Columns come from each store's own schema, so comparing two dumps also catches a column
    // present in only one of them.
    QStringList columns;
    for (const ColumnDef& c : store.tableColumns(table))
        if (c.name.compare("Versione", Qt::CaseInsensitive) != 0 && c.name.compare("Creato", Qt::CaseInsensitive) != 0)
            columns.append(c.name);
    QStringList rows;
    // Ordering by the first remaining column makes row order independent of how each store returns
    // rows.
    StoreRows q = store.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns.join(", "), table, columns[0]));
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
            values.append(columns[i] + '=' + (q.isNull(i) ? QStringLiteral("null") : q.value(i).toString()));
        rows.append(values.join(' '));
    }
    return rows;
}

} // namespace

void TestStoreTransfer::pushedAndPulledBackIsTheSame_data()
{
    QTest::addColumn<int>("year"); // 0: the extraordinary reassessment
    QTest::newRow("extraordinary") << 0;
    QTest::newRow("of year N") << 2024;
}

void TestStoreTransfer::pushedAndPulledBackIsTheSame()
{
    SKIP_UNLESS_ON_SERVER("a store is moved between a file and a server");
    QFETCH(int, year);
    // Zero selects the extraordinary reassessment; any other value selects an ordinary one of that
    // year.
    const ReassessmentYear made = year ? *ReassessmentYear::ordinary(year) : ReassessmentYear::extraordinary();
    TestStore store;
    StoreSchema::createStore(store.path("locale.db"), made);
    LocalStore file("file");
    file.setDataSource(store.path("locale.db"));
    fill(file);
    LocalStore server("server");
    server.setDataSource(store.newServerDatabase());
    // false is enough because the fresh server database holds no residues. The expected counts
    // come from fill: 2 tEntrate rows, 1 tUscite row and 1 tEsportazioni row.
    const StoreTransfer::Moved pushed = StoreTransfer::push(file, server, false);
    QCOMPARE(pushed.revenues, 2);
    QCOMPARE(pushed.expenditures, 1);
    QCOMPARE(pushed.exports, 1);
    // copia.db does not exist yet here; the final check shows that a second pull onto it throws.
    const StoreTransfer::Moved pulled = StoreTransfer::pull(server, store.path("copia.db"));
    QCOMPARE(pulled.revenues, 2);
    LocalStore back("back");
    back.setDataSource(store.path("copia.db"));
    // The year must travel in both directions, not only the rows.
    QVERIFY(StoreSchema::reassessment(server) == made);
    QVERIFY(StoreSchema::reassessment(back) == made);
    for (const QString& table : kTables) {
        QCOMPARE(dump(server, table), dump(file, table));
        QCOMPARE(dump(back, table), dump(file, table));
    }
    // The keys moved with the rows; the server numbers new rows after them,
    // and every row carries a version.
    StoreRows added = server.exec("INSERT INTO tEntrate (Numero) VALUES ('nuovo') RETURNING Id");
    QVERIFY(added.next());
    // fill used ids 1 and 7, so the server's next key is 8. That value shows the key sequence was
    // moved past the copied keys.
    QCOMPARE(added.value(0).toInt(), 8);
    StoreRows unversioned = server.exec("SELECT COUNT(*) FROM tEntrate WHERE Versione IS NULL OR Creato IS NULL");
    QVERIFY(unversioned.next());
    QCOMPARE(unversioned.value(0).toInt(), 0);
    // A file that exists is never overwritten.
    QVERIFY_THROWS_EXCEPTION(EInOutError, StoreTransfer::pull(server, store.path("copia.db")));
}

void TestStoreTransfer::pushAsksBeforeReplacingResidues_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("refused") << false;
    QTest::newRow("--replace") << true;
}

void TestStoreTransfer::pushAsksBeforeReplacingResidues()
{
    SKIP_UNLESS_ON_SERVER("a store is moved between a file and a server");
    QFETCH(bool, replace);
    TestStore store;
    // The store's own server connection, given a residue from elsewhere before the push.
    LocalStore& server = store.tables().cnOstrel;
    server.exec("INSERT INTO tUscite (Numero, Causale1) VALUES ('SERVER', 'lavoro di un altro ufficio')");
    StoreSchema::createStore(store.path("locale.db"));
    LocalStore file("file");
    file.setDataSource(store.path("locale.db"));
    fill(file);
    try {
        // With replace false the push must throw; a normal return then fails QVERIFY(replace).
        StoreTransfer::push(file, server, replace);
        QVERIFY(replace);
    } catch (const EDatabaseError& e) {
        QVERIFY2(!replace, qPrintable(e.message()));
        // The count 1 is the single foreign tUscite row inserted above.
        QVERIFY2(e.message().contains("contiene già 1 residui: non è stato modificato"), qPrintable(e.message()));
    }
    // If replaced, only fill's expenditure numbered 12 remains, and both tEntrate rows arrive. If
    // refused, only the foreign row remains, and tEntrate stays empty.
    QCOMPARE(store.scalar("SELECT group_concat(Numero) FROM tUscite").toString(),
             replace ? QStringLiteral("12") : QStringLiteral("SERVER"));
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tEntrate").toInt(), replace ? 2 : 0);
}

QTEST_GUILESS_MAIN(TestStoreTransfer)
#include "tst_storetransfer.moc"
