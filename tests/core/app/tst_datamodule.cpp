/*
 * Tests of the data module's tables and of the store schema behind them. They cover the static
 * text helpers LeggeCampo, Cerca and CercaRiga, id assignment when a row is posted, and how a
 * store is accepted, refused or upgraded when the data module starts. Each test makes a TestStore
 * and may alter its file or server database with plain SQL. It then calls tables() or restart()
 * and reads the outcome through scalar(), the active state of tables and the message boxes the
 * store records. Tests about the local file skip on a server, and the server-only ones skip
 * otherwise.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/StoreSchema.h"
#include "core/platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace ostrel;

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void leggeCampo_data();
    void leggeCampo();
    void cerca_data();
    void cerca();
    void cercaRiga_data();
    void cercaRiga();
    void idsFromLastId();
    void changedRowKeepsItsId();
    void fundsRowHasNoId();
    void capUpgradeRebuildsTextColumn();
    void capUpgradeRefusedKeepsEverything();
    void capUpgradeLeavesIntegerColumnAlone();
    void olderStoreGetsTheTablesAdded();
    void storeWithoutExportRecordGetsIt();
    void unusableStore_data();
    void unusableStore();
    void earlierStoreGetsItsKeysAndOneRow();
    void formatTwoStoreGetsTheYearlyColumns();
    void storeSaysWhichReassessment_data();
    void storeSaysWhichReassessment();
    void createStoreRefusesExistingFile();
    void storeThatCannotBeWrittenIsRefusedAtStart_data();
    void storeThatCannotBeWrittenIsRefusedAtStart();
    void storeColumnsEnforceJetTypes_data();
    void storeColumnsEnforceJetTypes();
    void serverInitWantsAnEmptyDatabase_data();
    void serverInitWantsAnEmptyDatabase();
    void serverStoreOfAnotherFormat_data();
    void serverStoreOfAnotherFormat();
};

// Fields are separated by "|". In "|A||B |C", field 1 is A, field 2 is B because the empty text
// between the two bars is skipped, field 3 is C, and field 4 is past the end and empty. Yet in
// "|a| |b", b is field 3, so a field holding a blank still counts. Trimming removes tabs and
// control characters such as \x01 as well as spaces.
void TestDataModule::leggeCampo_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("num");
    QTest::addColumn<QString>("field");
    const QString sample = "|A||B |C";
    QTest::newRow("first after leading separator") << sample << 1 << "A";
    QTest::newRow("doubled separator is one") << sample << 2 << "B";
    QTest::newRow("last field") << sample << 3 << "C";
    QTest::newRow("past the end is empty") << sample << 4 << "";
    QTest::newRow("no separator: the line is field 1") << "abc" << 1 << "abc";
    QTest::newRow("blanks and controls trimmed") << "|\t x y \x01|z" << 1 << "x y";
    QTest::newRow("blank field counts") << "|a| |b" << 3 << "b";
    QTest::newRow("empty line") << "" << 2 << "";
}

void TestDataModule::leggeCampo()
{
    QFETCH(QString, line);
    QFETCH(int, num);
    QFETCH(QString, field);
    QCOMPARE(TdTabelle::LeggeCampo(line, num), field);
}

void TestDataModule::cerca_data()
{
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("index");
    const QStringList search = {"SELECT * FROM tEntrate", "WHERE", "  Numero like \"%\"", "ORDER BY",
                                "  Anno, Numero"};
    QTest::newRow("ORDER BY") << "ORDER BY" << search << 3;
    QTest::newRow("WHERE") << "WHERE" << search << 1;
    QTest::newRow("case matters") << "order by" << search << -1;
    QTest::newRow("substring") << "Numero" << search << 2;
    QTest::newRow("empty list") << "WHERE" << QStringList{} << -1;
}

void TestDataModule::cerca()
{
    QFETCH(QString, sub);
    QFETCH(QStringList, lines);
    QFETCH(int, index);
    QCOMPARE(TdTabelle::Cerca(sub, lines), index);
}

void TestDataModule::cercaRiga_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("index");
    const QStringList typed = {"SELECT * FROM tEntrate", "WHERE", "  Descrizione like '%ORDER BY%'",
                               "ORDER BY", "  Anno, Numero"};
    QTest::newRow("a filter holding the keyword is not its line") << "ORDER BY" << typed << 3;
    QTest::newRow("blanks around the keyword") << "WHERE" << QStringList{"x", "  WHERE "} << 1;
    QTest::newRow("case matters") << "order by" << typed << -1;
    QTest::newRow("missing") << "WHERE" << QStringList{"SELECT 1"} << -1;
}

void TestDataModule::cercaRiga()
{
    QFETCH(QString, line);
    QFETCH(QStringList, lines);
    QFETCH(int, index);
    QCOMPARE(TdTabelle::CercaRiga(line, lines), index);
}

// Ids come from LastId, per table. An empty tEntrate gives 0, and three posts give ids 1, 2 and 3.
// After rows 2 and 3 are deleted the next append gets 2, so the id follows the current maximum
// rather than a counter that remembers deleted rows.
void TestDataModule::idsFromLastId()
{
    TestStore store;
    TdTabelle& t = store.tables();
    QCOMPARE(t.LastId(t.tEntrate), 0);
    for (int i = 0; i < 3; ++i) {
        t.tEntrate.append();
        t.tEntrate.fieldByName("Numero").setAsString(QString::number(i));
        t.tEntrate.post();
    }
    QCOMPARE(store.scalar("SELECT group_concat(Id) FROM tEntrate").toString(), QStringLiteral("1,2,3"));
    t.cnOstrel.exec("DELETE FROM tEntrate WHERE Id >= 2");
    t.tEntrate.append();
    t.tEntrate.post();
    QCOMPARE(t.tEntrate.fieldByName("Id").asInteger(), 2);
    QCOMPARE(t.LastId(t.tUscite), 0); // each table has its own ids
}

// tTableBeforePost must give an id only to new rows. Editing row 7 through a separate query keeps
// its Id at 7.
void TestDataModule::changedRowKeepsItsId()
{
    TestStore store;
    TdTabelle& t = store.tables();
    t.cnOstrel.exec("INSERT INTO tUscite (Id, Numero) VALUES (7, 'A')");
    // The data module's table serves appending: an existing row is changed
    // through a query with the same before-post handler.
    DataSet q("qUscite", &t.cnOstrel);
    q.setSql({"SELECT * FROM tUscite"});
    q.beforePost = [&t](DataSet& ds) { t.tTableBeforePost(ds); };
    q.open();
    q.edit();
    q.fieldByName("Numero").setAsString("B");
    q.post();
    QCOMPARE(store.scalar("SELECT Id FROM tUscite WHERE Numero = 'B'").toInt(), 7);
}

// tFondiVincoli has no Id column. Append, post, edit and post must still work on it and leave a
// single row. "1000,5", written with a decimal comma, is stored as 1000.5, so adding Punto_a 20
// gives 1020.5.
void TestDataModule::fundsRowHasNoId()
{
    TestStore store;
    TdTabelle& t = store.tables();
    QVERIFY(!t.tFondiVincoli.findField("Id"));
    t.tFondiVincoli.append();
    t.tFondiVincoli.fieldByName("FondoAl").setAsString("1000,5");
    t.tFondiVincoli.post();
    t.tFondiVincoli.edit();
    t.tFondiVincoli.fieldByName("Punto_a").setAsString("20");
    t.tFondiVincoli.post();
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tFondiVincoli").toInt(), 1);
    QCOMPARE(store.scalar("SELECT FondoAl + Punto_a FROM tFondiVincoli").toDouble(), 1020.5);
}

namespace {

// A store whose tEntrate declares Cap as TEXT, as an older file may.
void makeTextCapStore(TestStore& store, const QString& capValue)
{
    // The TestStore's file is replaced outright, so the data module starts on this hand-built
    // store.
    QFile::remove(store.storePath());
    QString create = StoreSchema::createStatement("tEntrate");
    // The Cap definition is cut from its own line up to the Art line and replaced by a TEXT one.
    // This depends on Cap coming directly before Art, with this indentation, in the generated
    // statement.
    const qsizetype start = create.indexOf("    Cap INTEGER");
    const qsizetype end = create.indexOf("    Art SMALLINT");
    create.replace(start, end - start, "    Cap TEXT,\n");
    const QString name = "legacy";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(store.storePath());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(create));
        QVERIFY(q.exec(StoreSchema::createStatement("tUscite")));
        QVERIFY(q.exec(StoreSchema::createStatement("tFondiVincoli")));
        // Row 2 takes the caller's Cap text, which decides whether the upgrade can convert it.
        // "33" can be converted and "centoventi" cannot. Row 2's NULL Importo checks that NULLs
        // survive the rebuild.
        QVERIFY(q.exec("INSERT INTO tEntrate (Id, Cap, Numero, Importo) VALUES (1, '1020', 'A', 5.5), "
                       "(2, '" + capValue + "', 'B', NULL)"));
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// Starting on the TEXT-Cap store rebuilds the column as INTEGER with no box. typeof shows both Cap
// values stored as integers (1020 and 33). Row 2's NULL Importo is still NULL, printed as "-".
void TestDataModule::capUpgradeRebuildsTextColumn()
{
    SKIP_ON_SERVER("the local file upgrades itself at start; a server is upgraded by its owner");
    TestStore store;
    makeTextCapStore(store, "33");
    TdTabelle& t = store.tables();
    QVERIFY2(store.boxes().shown().isEmpty(), qPrintable(store.boxes().texts().join("\n")));
    QVERIFY(t.tEntrate.isActive());
    QCOMPARE(store.scalar("SELECT type FROM pragma_table_info('tEntrate') WHERE name = 'Cap'").toString(),
             QStringLiteral("INTEGER"));
    QCOMPARE(store.scalar("SELECT group_concat(Id || ':' || typeof(Cap) || Cap || Numero || "
                          "IFNULL(Importo, '-'), ' ') FROM tEntrate")
                 .toString(),
             QStringLiteral("1:integer1020A5.5 2:integer33B-"));
}

// A Cap value that is not a number refuses the whole upgrade: one box is shown and tEntrate stays
// closed. The column is still TEXT and both rows are still there, so nothing was changed halfway.
void TestDataModule::capUpgradeRefusedKeepsEverything()
{
    SKIP_ON_SERVER("the local file upgrades itself at start; a server is upgraded by its owner");
    TestStore store;
    makeTextCapStore(store, "centoventi");
    TdTabelle& t = store.tables();
    QCOMPARE(store.boxes().shown().size(), 1);
    QVERIFY(!t.tEntrate.isActive());
    QCOMPARE(store.scalar("SELECT type FROM pragma_table_info('tEntrate') WHERE name = 'Cap'").toString(),
             QStringLiteral("TEXT"));
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tEntrate").toInt(), 2);
}

// A store whose Cap is already INTEGER must not be rewritten by two starts. Every schema statement
// in sqlite_master is compared before and after.
void TestDataModule::capUpgradeLeavesIntegerColumnAlone()
{
    SKIP_ON_SERVER("the local file upgrades itself at start; a server is upgraded by its owner");
    TestStore store;
    const QString before = store.scalar("SELECT group_concat(sql) FROM sqlite_master").toString();
    store.tables();
    store.restart();
    QCOMPARE(store.scalar("SELECT group_concat(sql) FROM sqlite_master").toString(), before);
}

// Only tables that appear in the given list but not in the store are created. tNuova appears
// empty, while tEntrate keeps its row.
void TestDataModule::olderStoreGetsTheTablesAdded()
{
    SKIP_ON_SERVER("the program adds no table on a server: its owner upgrades it");
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    cn.exec("INSERT INTO tEntrate (Id, Numero) VALUES (1, 'A')");
    const QStringList schema = StoreSchema::statements()
        << QStringLiteral("CREATE TABLE tNuova (\n    Nota VARCHAR(20)\n)");
    StoreSchema::addMissingTables(cn, schema);
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tNuova").toInt(), 0);
    // Once there, a second start adds nothing and keeps what it holds.
    cn.exec("INSERT INTO tNuova VALUES ('tenuta')");
    StoreSchema::addMissingTables(cn, schema);
    QCOMPARE(store.scalar("SELECT group_concat(Nota) FROM tNuova").toString(), QStringLiteral("tenuta"));
    QCOMPARE(store.scalar("SELECT group_concat(Numero) FROM tEntrate").toString(), QStringLiteral("A"));
}

// A store lacking tEsportazioni is accepted at restart without a box, and the table is recreated
// empty.
void TestDataModule::storeWithoutExportRecordGetsIt()
{
    SKIP_ON_SERVER("the program adds no table on a server: its owner upgrades it");
    TestStore store;
    store.tables().cnOstrel.exec("DROP TABLE tEsportazioni");
    store.restart();
    QVERIFY(store.boxes().shown().isEmpty());
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tEsportazioni").toInt(), 0);
}

void TestDataModule::unusableStore_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QByteArray() << "non esiste";
    QTest::newRow("Jet file") << QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20)
                              << "Microsoft Access (Jet)";
    QTest::newRow("text file") << QByteArray("hello, this is not a store") << "non è un database SQLite";
    QTest::newRow("database without tables") << QByteArray("-") << "manca la tabella tEntrate";
    QTest::newRow("table missing") << QByteArray("DROP TABLE tFondiVincoli") << "manca la tabella tFondiVincoli";
    // The trigger is dropped first because the history triggers name the columns. The message
    // lists FlCop2 before Gara, although Gara is dropped first.
    QTest::newRow("columns missing")
        << QByteArray("DROP TRIGGER tUscite_storia; ALTER TABLE tUscite DROP COLUMN Gara; "
                      "ALTER TABLE tUscite DROP COLUMN FlCop2")
        << "mancano le colonne FlCop2, Gara: l'archivio non è di questa versione";
    QTest::newRow("one column missing") << QByteArray("DROP TRIGGER tEntrate_storia; "
                                                      "ALTER TABLE tEntrate DROP COLUMN Causale3")
                                        << "manca la colonna Causale3:";
    // Never used silently: it may hold what this version cannot read.
    QTest::newRow("made by a newer version") << QByteArray("PRAGMA user_version = 9")
                                             << "è stato creato o aggiornato da una versione più recente di Ostrel "
                                                "(formato 9, mentre questa versione legge fino al formato 6)";
    QTest::newRow("damaged pages") << QByteArray("DAMAGE")
                                   << "è danneggiato e non può essere usato: riportare l'ultima copia buona";
}

void TestDataModule::unusableStore()
{
    SKIP_ON_SERVER("about the local file's bytes and format");
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TestStore store;
    // Statements damage the test's good store instead of replacing its bytes.
    const bool damage = bytes.startsWith("DROP") || bytes.startsWith("ALTER") || bytes.startsWith("PRAGMA");
    // rootpage is 1-based, so page N starts at (N - 1) × page_size. For example, rootpage 5 with
    // 4096-byte pages is overwritten from offset 16384. The qint64 cast keeps the product from
    // overflowing int on large files.
    if (bytes == "DAMAGE") {
        // The pages of tFondiVincoli, which the start reads, overwritten.
        const int page = store.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'tFondiVincoli'").toInt();
        const int size = store.scalar("PRAGMA page_size").toInt();
        QFile file(store.storePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(qint64(page - 1) * size));
        file.write(QByteArray(size, '\xff'));
    } else if (damage) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
        db.setDatabaseName(store.storePath());
        QVERIFY(db.open());
        // Each ";"-separated part runs as its own query, since a QSQLITE exec runs one statement.
        for (const QByteArray& statement : bytes.split(';'))
            QVERIFY2(QSqlQuery(db).exec(QString::fromUtf8(statement)), statement.constData());
        // db is closed and emptied before removeDatabase, so no handle still uses the connection
        // when it is removed.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("damage");
    } else {
        QFile::remove(store.storePath());
        // "-" gives an empty file, which differs from an empty bytes value: that leaves no file at
        // all.
        if (bytes == "-")
            store.writeFile("dbOstrel.db", QByteArray());
        else if (!bytes.isEmpty())
            store.writeFile("dbOstrel.db", bytes);
    }
    TdTabelle& t = store.tables();
    QCOMPARE(store.boxes().shown().size(), 1);
    QVERIFY2(store.boxes().texts().first().contains(message), qPrintable(store.boxes().texts().first()));
    // user_version still reading 9 shows the start did not restamp the newer store.
    if (bytes.startsWith("PRAGMA")) // nothing written into it: not even the tables it lacks
        QCOMPARE(store.scalar("SELECT user_version FROM pragma_user_version").toInt(), 9);
    // Only the damaged-page case may still open tEntrate, since only tFondiVincoli's page was
    // spoiled.
    QVERIFY(!t.tEntrate.isActive() || bytes == "DAMAGE");
    QVERIFY(!t.tFondiVincoli.isActive());
    if (bytes.isEmpty())
        QVERIFY(!QFile::exists(store.storePath())); // never created by the program
}

void TestDataModule::earlierStoreGetsItsKeysAndOneRow()
{
    SKIP_ON_SERVER("the local file upgrades itself at start; a server is upgraded by its owner");
    // A store of before the keys, where a program and ostrelctl each added
    // a row of funds and of the authority.
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    // The fresh store is at kFormat before it is rebuilt as a format-0 store with keyless tables
    // of two rows each.
    QCOMPARE(StoreSchema::format(cn), StoreSchema::kFormat);
    for (const char* sql :
         {"DROP TABLE tFondiVincoli", "DROP TABLE tEnte",
          "CREATE TABLE tFondiVincoli (Punto_a DOUBLE, FondoCredito DOUBLE, FondoAl DOUBLE, VincoloLeggi DOUBLE, "
          "VincoloTrasf DOUBLE, VincoloMutui DOUBLE, VincoloEnte DOUBLE, VincoloAltro DOUBLE, Punto_m DOUBLE)",
          "CREATE TABLE tEnte (Ente VARCHAR(255), Deliberazione VARCHAR(255))",
          "INSERT INTO tFondiVincoli (Punto_a, FondoAl) VALUES (1.5, NULL), (2.5, 5)",
          "INSERT INTO tEnte VALUES ('Comune', NULL), (NULL, 'n. 45')", "PRAGMA user_version = 0"})
        cn.exec(sql);
    // Restart upgrades the store with no box and reduces each table to one row at Riga 1. The
    // result keeps Punto_a 1.5 from the first row, and FondoAl 5 from the second, where the first
    // had NULL. tEnte likewise combines Comune from one row with n. 45 from the other.
    store.restart();
    QVERIFY2(store.boxes().shown().isEmpty(), qPrintable(store.boxes().texts().join('\n')));
    QCOMPARE(store.scalar("SELECT user_version FROM pragma_user_version").toInt(), StoreSchema::kFormat);
    QCOMPARE(store.scalar("SELECT COUNT(*) || ':' || Riga || ':' || Punto_a || ':' || FondoAl FROM tFondiVincoli")
                 .toString(),
             QStringLiteral("1:1:1.5:5.0"));
    QCOMPARE(store.scalar("SELECT COUNT(*) || ':' || Ente || ':' || Deliberazione FROM tEnte").toString(),
             QStringLiteral("1:Comune:n. 45"));
    QVERIFY(store.tables().tFondiVincoli.isActive());
    // A second row is refused by the store itself.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             store.tables().cnOstrel.exec("INSERT INTO tFondiVincoli (Riga, Punto_a) VALUES (2, 1)"));
}

void TestDataModule::formatTwoStoreGetsTheYearlyColumns()
{
    SKIP_ON_SERVER("the local file upgrades itself at start; a server is upgraded by its owner");
    // A store as the previous version left it: no tArchivio, none of the
    // yearly columns, a split registered.
    TestStore store;
    LocalStore& cn = store.tables().cnOstrel;
    cn.exec("INSERT INTO tUscite (Id, Anno, Numero, Sub, ImportoBak, Importo, AvLibero, ResMantenuto, Causale1, Gara, "
            "CodResp, Responsabile) VALUES (1, 2013, '7', 0, 100.0, 0.0, 40.0, 60.0, 'ECONOMIA', 1, 3, 'VERDI ANNA')");
    // before captures every tUscite value that must survive the rebuild, in one string.
    const QString before = store.scalar("SELECT group_concat(Id || Anno || Numero || ImportoBak || Importo || AvLibero "
                                        "|| ResMantenuto || Causale1 || Gara) FROM tUscite")
                               .toString();
    cn.exec("DROP TABLE tArchivio");
    // Nor the history, whose triggers name the columns.
    cn.exec("DROP TRIGGER tEntrate_storia");
    cn.exec("DROP TRIGGER tUscite_storia");
    cn.exec("DROP TABLE tStoria");
    cn.exec("DROP TABLE tCampione");
    // The yearly columns are dropped from both tables, then the columns each table has alone, to
    // recreate the format-2 layout.
    for (const char* column : {"Classificazione", "PianoConti", "Soggetto", "Vincolo", "CIG", "CUP", "Causa",
                               "Motivazione"})
        for (const char* table : {"tEntrate", "tUscite"})
            cn.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column));
    cn.exec("ALTER TABLE tEntrate DROP COLUMN Dubbio");
    cn.exec("ALTER TABLE tUscite DROP COLUMN ResEliminato");
    cn.exec("DROP TABLE tSettori");
    cn.exec("DROP TABLE tFirmeSettori");
    cn.exec("PRAGMA user_version = 2");
    // The upgrade from format 2 runs at this restart. The yearly columns come back NULL and
    // tArchivio is added with the extraordinary reassessment. tSettori is filled from the CodResp
    // and Responsabile of the existing rows.
    store.restart();
    QVERIFY2(store.boxes().shown().isEmpty(), qPrintable(store.boxes().texts().join('\n')));
    QCOMPARE(store.scalar("SELECT user_version FROM pragma_user_version").toInt(), StoreSchema::kFormat);
    QCOMPARE(store.scalar("SELECT group_concat(Id || Anno || Numero || ImportoBak || Importo || AvLibero "
                          "|| ResMantenuto || Causale1 || Gara) FROM tUscite")
                 .toString(),
             before);
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tUscite WHERE ResEliminato IS NULL AND Causa IS NULL "
                          "AND Motivazione IS NULL AND Classificazione IS NULL")
                 .toInt(),
             1);
    QCOMPARE(store.scalar("SELECT Riaccertamento || ' ' || Esercizio FROM tArchivio").toString(),
             QStringLiteral("STRAORDINARIO 2014"));
    QVERIFY(store.tables().reassessment() == ReassessmentYear::extraordinary());
    QVERIFY(store.tables().tUscite.isActive());
    // The sectors of the residues already there, none of them signed.
    QCOMPARE(store.scalar("SELECT group_concat(Codice || ':' || Responsabile) FROM tSettori").toString(),
             QStringLiteral("3:VERDI ANNA"));
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tFirmeSettori").toInt(), 0);
    // The history from now on: the split changed once more is on record.
    store.tables().cnOstrel.exec("UPDATE tUscite SET AvLibero = 30.0, ResMantenuto = 70.0 WHERE Id = 1");
    // One tStoria row is written by this update. Its Tipo, Anno, Numero and Sub give U, 2013, 7
    // and 0.
    QCOMPARE(store.scalar("SELECT Tipo || Anno || Numero || Sub FROM tStoria").toString(), QStringLiteral("U201370"));
    // The yearly columns keep their rules once added (on the restarted
    // data module's connection: the first went with its module).
    LocalStore& upgraded = store.tables().cnOstrel;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, upgraded.exec("UPDATE tUscite SET Causa = 'stralcio'"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, upgraded.exec("INSERT INTO tEntrate (Id, Vincolo) VALUES (1, 'X')"));
}

// Year 0 selects the extraordinary reassessment, stored as STRAORDINARIO 2014. Any other year is
// ordinary and stored with that year, from 2015 up to 2099 in these rows.
void TestDataModule::storeSaysWhichReassessment_data()
{
    QTest::addColumn<int>("year"); // 0: made without a year
    QTest::addColumn<QString>("stored");
    QTest::newRow("extraordinary") << 0 << "STRAORDINARIO 2014";
    QTest::newRow("first ordinary year") << 2015 << "ORDINARIO 2015";
    QTest::newRow("ordinary 2024") << 2024 << "ORDINARIO 2024";
    QTest::newRow("last ordinary year") << 2099 << "ORDINARIO 2099";
}

void TestDataModule::storeSaysWhichReassessment()
{
    QFETCH(int, year);
    QFETCH(QString, stored);
    TestStore store;
    const ReassessmentYear made = year ? *ReassessmentYear::ordinary(year) : ReassessmentYear::extraordinary();
    // Made by ostrelctl create-store on a file, store init on a server.
    LocalStore target("made");
    // On a server the empty database is initialised with initServer. Locally the file is removed
    // first, because createStore refuses an existing file.
    if (TestStore::onServer()) {
        target.setDataSource(store.newServerDatabase(false));
        StoreSchema::initServer(target, made);
    } else {
        QFile::remove(store.storePath());
        StoreSchema::createStore(store.storePath(), made);
        target.setDataSource(store.storePath());
    }
    StoreRows said = target.exec("SELECT Riaccertamento || ' ' || Esercizio FROM tArchivio");
    QVERIFY(said.next());
    QCOMPARE(said.value(0).toString(), stored);
    QVERIFY(StoreSchema::reassessment(target) == made);
    // One row, and only a year the reassessment allows.
    const QString format =
        TestStore::onServer() ? ", Formato) VALUES (2, 'ORDINARIO', 2020, 3)" : ") VALUES (2, 'ORDINARIO', 2020)";
    // The three refusals cover a second tArchivio row, an ordinary year of 2100, and STRAORDINARIO
    // with a year other than 2014.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             target.exec("INSERT INTO tArchivio (Riga, Riaccertamento, Esercizio" + format));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             target.exec("UPDATE tArchivio SET Riaccertamento = 'ORDINARIO', Esercizio = 2100"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             target.exec("UPDATE tArchivio SET Riaccertamento = 'STRAORDINARIO', Esercizio = 2020"));
}

// An existing file makes createStore throw EInOutError. The store file must grant no read to group
// or others.
void TestDataModule::createStoreRefusesExistingFile()
{
    SKIP_ON_SERVER("about the local file");
    TestStore store;
    QVERIFY_THROWS_EXCEPTION(EInOutError, StoreSchema::createStore(store.storePath()));
#ifdef Q_OS_WIN
    QSKIP("on Windows who may read the store is in the ACL it takes from its folder, which Qt's "
          "permission bits do not show");
#endif
    QCOMPARE(QFile(store.storePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

namespace {

// Makes a file or folder one that this process cannot write in: its mode
// bits, and for root, which they do not stop, the immutable flag. Undone
// when it goes.
class ReadOnly {
public:
    // The old permissions are saved first so the destructor can restore them. chattr +i is tried
    // only when the mode bits alone leave the path writable. m_immutable records whether it
    // worked, so -i is run only then.
    explicit ReadOnly(const QString& path) : m_path(path), m_permissions(QFile::permissions(path))
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
        if (writable())
            m_immutable = QProcess::execute("chattr", {"+i", path}) == 0;
    }
    ~ReadOnly()
    {
        if (m_immutable)
            QProcess::execute("chattr", {"-i", m_path});
        QFile::setPermissions(m_path, m_permissions);
    }
    // A folder is tested by creating a probe file in it and removing it again. A file is tested by
    // opening it read-write. The result says whether a write would succeed right now.
    bool writable() const
    {
        if (QFileInfo(m_path).isDir()) {
            QFile probe(QDir(m_path).filePath("probe"));
            const bool created = probe.open(QIODevice::WriteOnly);
            probe.remove();
            return created;
        }
        QFile file(m_path);
        return file.open(QIODevice::ReadWrite);
    }

private:
    QString m_path;
    QFile::Permissions m_permissions;
    bool m_immutable = false;
};

} // namespace

void TestDataModule::storeThatCannotBeWrittenIsRefusedAtStart_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("the store's folder") << "folder" << "che contiene l'archivio, non si può scrivere";
    QTest::newRow("the store file") << "file" << "si può leggere ma non scrivere";
}

// The store is moved into a new folder and the ini file is pointed at it. Then either the folder
// or the file is made read-only. The start must refuse it with one box that names that path, and
// leave tEntrate closed.
void TestDataModule::storeThatCannotBeWrittenIsRefusedAtStart()
{
    SKIP_ON_SERVER("about the local file's modes");
#ifdef Q_OS_WIN
    QSKIP("on Windows who may write is in the folder's ACL, which Qt's permission bits do not set");
#else
    QFETCH(QString, what);
    QFETCH(QString, message);
    TestStore store;
    const QString folder = store.path("sola-lettura");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/dbOstrel.db";
    QVERIFY(QFile::rename(store.storePath(), path));
    store.writeLines("Ostrel.ini", {path, "LOCALHOST:1521", "KESTRA481307"});
    ReadOnly readOnly(what == "folder" ? folder : path);
    // If neither the mode bits nor chattr stop this user, the case cannot be set up and the test
    // skips.
    if (readOnly.writable())
        QSKIP("neither the mode bits nor chattr make a read-only place for this user here");
    TdTabelle& t = store.tables();
    QCOMPARE(store.boxes().shown().size(), 1);
    const QString text = store.boxes().texts().first();
    QVERIFY2(text.contains(message), qPrintable(text));
    QVERIFY2(text.contains(what == "folder" ? folder : path), qPrintable(text));
    QVERIFY(!t.tEntrate.isActive());
#endif
}

// Each insert probes one column rule. Sub takes 32767 but not 32768, and Cap refuses 2147483648,
// which is one past the 32-bit signed maximum. UEB refuses 8 characters and Importo refuses text.
// The flag columns default to 0 and refuse 2 and NULL.
void TestDataModule::storeColumnsEnforceJetTypes_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("int2 in range") << "INSERT INTO tEntrate (Id, Sub) VALUES (1, 32767)" << true;
    QTest::newRow("int2 out of range") << "INSERT INTO tEntrate (Id, Sub) VALUES (1, 32768)" << false;
    QTest::newRow("int4 out of range") << "INSERT INTO tEntrate (Id, Cap) VALUES (1, 2147483648)" << false;
    QTest::newRow("text too long") << "INSERT INTO tEntrate (Id, UEB) VALUES (1, '12345678')" << false;
    QTest::newRow("text in a real") << "INSERT INTO tEntrate (Id, Importo) VALUES (1, '1,5')" << false;
    QTest::newRow("flag defaults to 0") << "INSERT INTO tUscite (Id) VALUES (1)" << true;
    QTest::newRow("flag 2 refused") << "INSERT INTO tUscite (Id, Gara) VALUES (1, 2)" << false;
    QTest::newRow("flag null refused") << "INSERT INTO tUscite (Id, FlCop1) VALUES (1, NULL)" << false;
}

// ok turns false only when exec throws EDatabaseError; any other exception ends the test.
void TestDataModule::storeColumnsEnforceJetTypes()
{
    QFETCH(QString, insert);
    QFETCH(bool, accepted);
    TestStore store;
    bool ok = true;
    try {
        store.tables().cnOstrel.exec(insert);
    } catch (const EDatabaseError&) {
        ok = false;
    }
    QCOMPARE(ok, accepted);
}

// before sets what the database holds: empty for nothing, "store" for a store made by
// newServerDatabase, or else a statement run first. refusal is the expected text, or empty when
// initServer must succeed.
void TestDataModule::serverInitWantsAnEmptyDatabase_data()
{
    QTest::addColumn<QString>("before"); // what the database holds; empty: nothing
    QTest::addColumn<QString>("refusal");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("a store already") << "store" << "contiene già un archivio di Ostrel";
    QTest::newRow("another program's tables") << "CREATE TABLE cfaccertamenti (id INTEGER)"
                                              << "non è vuoto (contiene 1 tabelle o sequenze, ad esempio "
                                                 "cfaccertamenti)";
}

void TestDataModule::serverInitWantsAnEmptyDatabase()
{
    SKIP_UNLESS_ON_SERVER("the local file is made by the program itself");
    QFETCH(QString, before);
    QFETCH(QString, refusal);
    TestStore store;
    LocalStore target("target");
    target.setDataSource(store.newServerDatabase(before == u"store"));
    if (!before.isEmpty() && before != u"store")
        target.exec(before);
    try {
        StoreSchema::initServer(target);
        QVERIFY2(refusal.isEmpty(), "made beside what the database held");
    } catch (const EDatabaseError& e) {
        QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
        // Every refusal must also state that the database was left unmodified.
        QVERIFY2(e.message().contains("non è stato modificato"), qPrintable(e.message()));
        return;
    }
    QCOMPARE(StoreSchema::format(target), StoreSchema::kFormat);
    StoreSchema::checkColumns(target, "tUscite");
    // Twice is refused, the store kept.
    target.exec("INSERT INTO tEntrate (Numero) VALUES ('1')");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, StoreSchema::initServer(target));
    StoreRows rows = target.exec("SELECT COUNT(*) FROM tEntrate");
    QVERIFY(rows.next());
    QCOMPARE(rows.value(0).toInt(), 1);
}

// Format 3 is older and waits for its owner's upgrade. kFormat + 1 is newer and must never be
// used.
void TestDataModule::serverStoreOfAnotherFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("message");
    // Format 3: before the sectors, which the upgrade fills from the residues.
    QTest::newRow("older: the owner upgrades it")
        << 3
        << QStringLiteral("è del formato 3, mentre questa versione di Ostrel usa il formato %1: il proprietario "
                          "del database lo aggiorna con ostrelctl store upgrade")
               .arg(StoreSchema::kFormat);
    QTest::newRow("newer: never used") << StoreSchema::kFormat + 1
                                       << "è stato creato o aggiornato da una versione più recente di Ostrel";
}

// A fresh server store is rolled back to the given format by setting Formato and dropping what
// that format lacked. The start must refuse it until upgradeServer runs.
void TestDataModule::serverStoreOfAnotherFormat()
{
    SKIP_UNLESS_ON_SERVER("the local file upgrades itself at start");
    QFETCH(int, format);
    QFETCH(QString, message);
    TestStore store;
    store.tables().cnOstrel.exec("INSERT INTO tEntrate (Numero, CodResp) VALUES ('1', 3)");
    store.tables().cnOstrel.exec("UPDATE tArchivio SET Formato = ?", {format});
    // Format 2 had no yearly columns, format 3 no sectors: the upgrade adds them.
    if (format == 2)
        store.tables().cnOstrel.exec("ALTER TABLE tUscite DROP COLUMN Causa");
    if (format == 3) {
        store.tables().cnOstrel.exec("DROP TABLE tSettori");
        store.tables().cnOstrel.exec("DROP TABLE tFirmeSettori");
    }
    // Format 4 had no history.
    if (format <= 4) {
        for (const char* sql : {"DROP TRIGGER tEntrate_storia ON tEntrate", "DROP TRIGGER tUscite_storia ON tUscite",
                                "DROP FUNCTION storia_tentrate()", "DROP FUNCTION storia_tuscite()",
                                "DROP TABLE tStoria", "DROP TABLE tCampione"})
            store.tables().cnOstrel.exec(sql);
        if (format == 4)
            store.tables().cnOstrel.exec("ALTER TABLE tFirmeSettori ALTER COLUMN Id DROP IDENTITY");
    }
    store.restart();
    QCOMPARE(store.boxes().shown().size(), 1);
    QVERIFY2(store.boxes().texts().first().contains(message), qPrintable(store.boxes().texts().first()));
    QVERIFY(!store.tables().tFondiVincoli.isActive());
    // Only the owner's upgrade changes it; the residues stay.
    LocalStore owner("owner");
    owner.setDataSource(store.storeSource());
    // A newer store is refused by upgradeServer too, and its Formato stays unchanged.
    if (format > StoreSchema::kFormat) {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, StoreSchema::upgradeServer(owner));
        QCOMPARE(store.scalar("SELECT Formato FROM tArchivio").toInt(), format);
        return;
    }
    // upgradeServer returns the format it found. The first call gives the old format, and the
    // second finds the store already at kFormat.
    QCOMPARE(StoreSchema::upgradeServer(owner), format);
    QCOMPARE(StoreSchema::upgradeServer(owner), StoreSchema::kFormat);
    StoreSchema::checkColumns(owner, "tUscite");
    // Its rule came back with it.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             owner.exec("INSERT INTO tUscite (Numero, Causa) VALUES ('1', 'stralcio')"));
    // The boxes from the refused start are cleared, so the check after restart sees only new ones.
    store.boxes().clear();
    store.restart();
    QVERIFY2(store.boxes().shown().isEmpty(), qPrintable(store.boxes().texts().join('\n')));
    QVERIFY(store.tables().tFondiVincoli.isActive());
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tEntrate").toInt(), 1);
    // The sectors of the residues already there (from format 3), none of them signed.
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tSettori WHERE Codice = 3").toInt(), format <= 3 ? 1 : 0);
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tFirmeSettori").toInt(), 0);
    // The history kept from now on, and the acts numbered by the server.
    owner.exec("UPDATE tEntrate SET ResAnno1 = 1.0");
    QCOMPARE(store.scalar("SELECT COUNT(*) FROM tStoria").toInt(), 1);
    QCOMPARE(store.scalar("SELECT attidentity FROM pg_attribute WHERE attrelid = 'tfirmesettori'::regclass AND "
                          "attname = 'id'").toString(), QStringLiteral("d"));
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
