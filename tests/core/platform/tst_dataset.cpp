/*
 * Tests DataSet over the tEntrate table of a fresh TestStore. init() inserts three rows and
 * builds, but does not open, a data set sorted by Anno, Numero and Sub. Rows therefore come as Id
 * 2, 1, 3, because Numero is text and '10' sorts before '2'. Changes go through edit(), the field
 * setters and then post() or cancel(), while a DataSource passes notifications to a RecordingLink.
 * Several tests write through a second LocalStore or a raw SQLite connection, the other copy of
 * the program in the comments, and check what post and deleteRecord then refuse.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/DataSet.h"
#include "core/platform/DataSource.h"
#include "core/platform/Errors.h"
#include "core/platform/StoreFunctions.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlError>
#include <QTest>
#include <future>
#include <sqlite3.h>
#include <thread>

using namespace ostrel;

class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void navigationFlags();
    void afterScrollOnlyWhenRowsAndMoves();
    void editWritesOnlyChangedColumnsById();
    void cancelRestoresStoredValues();
    void deleteRemovesRowAndShowsNeighbour();
    void calculatedFieldsFollowRecordAndEdits();
    void fieldChangeEventAndLinks();
    void postAsksLinksForPendingText();
    void tooLongTextRefusedAndStaysInEdit();
    void postOfRowDeletedElsewhereIsRefused();
    void keyGivenBeforePostIsReadAndUsedUnderTheWriteLock();
    void postWaitsForAnotherCopysLockAndSaysSo();
    void textsReadBackAsStored();
    void postOverAColumnChangedElsewhereIsRefusedKeepingWhatWasTyped();
    void writeAfterAnotherCopysChange_data();
    void writeAfterAnotherCopysChange();
    void ownWritesFollowTheRowsVersion();
    void settingFieldOutsideEditIsRefused();
    void locateById();
    void changingTextClosesAndReopensFresh();

private:
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<DataSet> q;
};

namespace {

// Records each notification as a short word, the changed field's name included, so a test can
// compare the sequence. onUpdate runs when post asks the links for pending text.
class RecordingLink : public DataLink {
public:
    QStringList events;
    std::function<void()> onUpdate;
    void activeChanged() override { events << "active"; }
    void dataSetChanged() override { events << "dataset"; }
    void recordChanged(Field* f) override { events << (f ? "field:" + f->name() : "record"); }
    void editingChanged() override { events << "state"; }
    void updateData() override
    {
        events << "update";
        if (onUpdate)
            onUpdate();
    }
};

} // namespace

void TestDataSet::init()
{
    m_store = std::make_unique<TestStore>();
    LocalStore& cn = m_store->tables().cnOstrel;
    cn.exec("INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, Importo, ImportoBak) VALUES "
            "(1, 2014, '10', 0, 100, 1, 50.0, 50.0), (2, 2013, '7', 1, 200, 2, 10.0, 10.0), "
            "(3, 2014, '2', 0, 300, 3, 30.0, 30.0)");
    q = std::make_unique<DataSet>("qEntrate", &cn);
    // The text is held as lines so that setSqlLine can replace one, as later tests do with the
    // filter and the sort keys.
    q->setSql({"SELECT * FROM tEntrate", "ORDER BY", "  Anno, Numero, Sub"});
}

void TestDataSet::cleanup()
{
    // The data set goes first because it was built on a connection the store owns.
    q.reset();
    m_store.reset();
}

void TestDataSet::navigationFlags()
{
    q->open();
    QCOMPARE(q->recordCount(), 3);
    QCOMPARE(q->fieldByName("Numero").asString(), QStringLiteral("7"));
    // Showing the first row sets bof at once.
    QVERIFY(q->bof());
    QVERIFY(!q->eof());
    q->next();
    QCOMPARE(q->fieldByName("Numero").asString(), QStringLiteral("10"));
    QVERIFY(!q->bof());
    q->last();
    // last() sets eof without a further next.
    QVERIFY(q->eof());
    QCOMPARE(q->fieldByName("Numero").asString(), QStringLiteral("2"));
    q->next(); // past the end: stays, eof
    // recNo counts from zero, so the third row is 2.
    QCOMPARE(q->recNo(), 2);
    q->prior();
    q->prior();
    // bof is set only by a prior that tries to pass the first row, not by arriving on it.
    QVERIFY(!q->bof()); // arrived at the first row without trying to pass it
    q->prior();
    QVERIFY(q->bof());
}

void TestDataSet::afterScrollOnlyWhenRowsAndMoves()
{
    int scrolls = 0;
    q->afterScroll = [&](DataSet&) { ++scrolls; };
    q->open();
    // Opening onto rows counts as one scroll; next and the first call to first add two, and the
    // repeated first adds none.
    QCOMPARE(scrolls, 1);
    q->next();
    q->first();
    q->first(); // no move
    QCOMPARE(scrolls, 3);
    q->close();
    q->setSqlLine(0, "SELECT * FROM tEntrate WHERE Id < 0");
    scrolls = 0;
    q->open();
    // An empty result gives no scroll at all.
    QCOMPARE(scrolls, 0);
    QVERIFY(q->isEmpty());
}

void TestDataSet::editWritesOnlyChangedColumnsById()
{
    q->open();
    q->locate("Id", 3);
    q->edit();
    // The comma is the decimal mark, so "12,5" is stored as 12.5.
    q->fieldByName("ResEliminato").setAsString("12,5");
    // Another copy changes a column this record does not touch.
    m_store->tables().cnOstrel.exec("UPDATE tEntrate SET Causale3 = 'ALTRA COPIA' WHERE Id = 3");
    q->post();
    QCOMPARE(q->state(), DataSet::State::Browse);
    // The other connection's Causale3 survives, so the write changed only ResEliminato, and only
    // on Id 3.
    QCOMPARE(m_store->scalar("SELECT ResEliminato FROM tEntrate WHERE Id = 3").toDouble(), 12.5);
    QCOMPARE(m_store->scalar("SELECT Causale3 FROM tEntrate WHERE Id = 3").toString(),
             QStringLiteral("ALTRA COPIA"));
    QVERIFY(m_store->scalar("SELECT ResEliminato FROM tEntrate WHERE Id = 1").isNull());
    QCOMPARE(q->fieldByName("ResEliminato").asFloat(), 12.5);
}

void TestDataSet::cancelRestoresStoredValues()
{
    q->open();
    q->edit();
    // The first row is Id 2, with Importo 10.
    q->fieldByName("Importo").setValue(-1.0);
    QCOMPARE(q->fieldByName("Importo").asFloat(), -1.0);
    q->cancel();
    QCOMPARE(q->fieldByName("Importo").asFloat(), 10.0);
    QCOMPARE(m_store->scalar("SELECT Importo FROM tEntrate WHERE Id = 2").toDouble(), 10.0);
}

void TestDataSet::deleteRemovesRowAndShowsNeighbour()
{
    q->open();
    q->next(); // Id 1
    q->deleteRecord();
    QCOMPARE(q->recordCount(), 2);
    // Deleting the middle row shows the row that followed it.
    QCOMPARE(q->fieldByName("Id").asInteger(), 3);
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tEntrate WHERE Id = 1").toInt(), 0);
    q->deleteRecord(); // the last row: the one before is shown
    QCOMPARE(q->fieldByName("Id").asInteger(), 2);
}

void TestDataSet::calculatedFieldsFollowRecordAndEdits()
{
    // The calculated field gets its value only from the calcFields handler, which reads the
    // current record.
    Field& label = q->addCalculatedField("clAccertamento", FieldType::Text, 20);
    int calls = 0;
    q->calcFields = [&](DataSet& ds) {
        ++calls;
        label.setValue(ds.fieldByName("Anno").asString() + " / " + ds.fieldByName("Numero").asString());
    };
    q->open();
    QCOMPARE(label.asString(), QStringLiteral("2013 / 7"));
    q->next();
    QCOMPARE(label.asString(), QStringLiteral("2014 / 10"));
    q->edit();
    q->fieldByName("Numero").setAsString("11");
    // Changing a field while editing recalculates the label before any post.
    QCOMPARE(label.asString(), QStringLiteral("2014 / 11"));
    q->cancel();
    QCOMPARE(label.asString(), QStringLiteral("2014 / 10"));
    // Open, next, the edit and cancel each recalculate, hence at least four calls.
    QVERIFY(calls >= 4);
}

void TestDataSet::fieldChangeEventAndLinks()
{
    DataSource ds;
    RecordingLink link;
    ds.addLink(&link);
    ds.setDataSet(q.get());
    q->open();
    Field& importo = q->fieldByName("Importo");
    QVariant seen;
    importo.onChange = [&](Field& f) { seen = f.value(); };
    q->edit();
    link.events.clear();
    importo.setValue(7.25);
    QCOMPARE(seen.toDouble(), 7.25);
    // Setting a value sends the link only that field's change.
    QCOMPARE(link.events, QStringList{"field:Importo"});
    link.events.clear();
    q->post();
    // Post first asks the links for pending data, then reports the state change and the written
    // record, in that order.
    QCOMPARE(link.events, (QStringList{"update", "state", "record"}));
}

void TestDataSet::postAsksLinksForPendingText()
{
    DataSource ds;
    RecordingLink link;
    ds.addLink(&link);
    ds.setDataSet(q.get());
    q->open();
    q->edit();
    // Post runs updateData on the links before writing, so text still pending in a control is
    // stored: "3,5" becomes 3.5.
    link.onUpdate = [&] { q->fieldByName("ResMantenuto").setAsString("3,5"); };
    q->post();
    QCOMPARE(m_store->scalar("SELECT ResMantenuto FROM tEntrate WHERE Id = 2").toDouble(), 3.5);

    // A refused text stops the post before anything is written.
    q->edit();
    link.onUpdate = [&] { q->fieldByName("ResMantenuto").setAsString("3.5"); };
    // The refused conversion leaves the data set in Edit, with nothing written.
    QVERIFY_THROWS_EXCEPTION(EConvertError, q->post());
    QCOMPARE(q->state(), DataSet::State::Edit);
}

void TestDataSet::tooLongTextRefusedAndStaysInEdit()
{
    q->open();
    q->edit();
    // The value has nine characters; the message must name the column and contain 8.
    q->fieldByName("Numero").setAsString("123456789");
    try {
        q->post();
        QFAIL("the store took a text longer than its column");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().contains("Numero") && e.message().contains("8"), qPrintable(e.message()));
    }
    QCOMPARE(q->state(), DataSet::State::Edit);
    QCOMPARE(q->fieldByName("Numero").asString(), QStringLiteral("123456789"));
    // The store keeps its old value while the field keeps what was typed.
    QCOMPARE(m_store->scalar("SELECT Numero FROM tEntrate WHERE Id = 2").toString(), QStringLiteral("7"));
}

void TestDataSet::postOfRowDeletedElsewhereIsRefused()
{
    q->open();
    q->edit();
    q->fieldByName("Causale1").setAsString("X");
    // The row disappears under the edit, so post must throw and stay in Edit.
    m_store->tables().cnOstrel.exec("DELETE FROM tEntrate WHERE Id = 2");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->post());
    QCOMPARE(q->state(), DataSet::State::Edit);
}

void TestDataSet::postOverAColumnChangedElsewhereIsRefusedKeepingWhatWasTyped()
{
    q->open();
    q->locate("Id", 3);
    q->edit();
    q->fieldByName("ResEliminato").setAsString("12,5");
    q->fieldByName("Causale1").setAsString("MIA");
    m_store->tables().cnOstrel.exec(
        "UPDATE tEntrate SET ResEliminato = 7.0, ResAnno1 = 3.0 WHERE Id = 3");
    try {
        q->post();
        QFAIL("the other copy's amount was overwritten");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().contains("Un'altra copia del programma ha modificato questo record"),
                 qPrintable(e.message()));
    }
    QCOMPARE(m_store->scalar("SELECT ResEliminato FROM tEntrate WHERE Id = 3").toDouble(), 7.0);
    // Causale1, typed as well, was not written either.
    QVERIFY(m_store->scalar("SELECT Causale1 FROM tEntrate WHERE Id = 3").isNull());
    QCOMPARE(q->state(), DataSet::State::Edit);
    QCOMPARE(q->fieldByName("ResEliminato").asFloat(), 12.5);
    QCOMPARE(q->fieldByName("Causale1").asString(), QStringLiteral("MIA"));
    // After the refusal, untyped columns show the row as it is now and typed ones show what was
    // typed.
    QCOMPARE(q->fieldByName("ResAnno1").asFloat(), 3.0); // the row as it is now
    // A second post over the refreshed row succeeds and writes both typed values.
    q->post(); // seen and confirmed
    QCOMPARE(m_store->scalar("SELECT ResEliminato FROM tEntrate WHERE Id = 3").toDouble(), 12.5);
    QCOMPARE(m_store->scalar("SELECT ResAnno1 FROM tEntrate WHERE Id = 3").toDouble(), 3.0);
    q->cancel();
    q->edit();
    q->fieldByName("ResEliminato").setValue(QVariant());
    q->post(); // null compared as null
    QVERIFY(m_store->scalar("SELECT ResEliminato FROM tEntrate WHERE Id = 3").isNull());
}

void TestDataSet::keyGivenBeforePostIsReadAndUsedUnderTheWriteLock()
{
    SKIP_ON_SERVER("the write lock is the local file's; the server gives the keys itself");
    q->open();
    QString otherCopy;
    q->beforePost = [&](DataSet& ds) {
        // Another copy writing between the reading of the last key and its use.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(m_store->storePath());
        // A busy timeout of zero makes the other connection fail at once on the lock instead of
        // waiting.
        other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        QVERIFY(other.open());
        // As another copy of the program: with the functions its triggers call.
        installStoreFunctions(*static_cast<sqlite3**>(other.driver()->handle().data()));
        QSqlQuery insert(other);
        // Holds "wrote" or the error text. The check below expects a lock error, meaning the write
        // lock is already held when beforePost runs.
        otherCopy = insert.exec("INSERT INTO tEntrate (Id) VALUES (4)") ? "wrote" : insert.lastError().text();
        // Query, connection and handle are all released before removeDatabase, which needs no copy
        // of the connection still alive.
        insert = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other");
        // The key given here, 4, is the one the post writes with.
        ds.fieldByName("Id").setValue(4);
    };
    q->append();
    q->fieldByName("Numero").setAsString("N");
    q->post();
    QVERIFY2(otherCopy.contains("locked"), qPrintable(otherCopy));
    // The appended record with Numero "N" was stored under Id 4.
    QCOMPARE(m_store->scalar("SELECT Numero FROM tEntrate WHERE Id = 4").toString(), QStringLiteral("N"));
}

void TestDataSet::postWaitsForAnotherCopysLockAndSaysSo()
{
#ifdef Q_OS_WIN
    // Known open fault: under Wine the wait for a server's row lock crashes
    // this test; it passes on Linux. To be mended, not hidden for good.
    if (m_store->tables().cnOstrel.isServer())
        QSKIP("the wait for the server's row lock crashes under Wine (open fault)");
#endif
    q->open();
    QStringList said;
    // The other copy commits once this one is seen waiting, not after a
    // time: on a slow machine it could commit first, or give up.
    std::promise<void> waiting;
    // A promise takes set_value only once, so only the first waiting report fulfils it.
    bool told = false;
    m_store->tables().cnOstrel.onWaitForLock = [&](const QString& text) {
        said.append(text);
        if (!told) {
            told = true;
            waiting.set_value();
        }
    };
    std::promise<void> locked;
    // The thread gets its own copy of the store's source and owns the future it waits on.
    std::thread otherCopy([&, source = m_store->storeSource(), seen = waiting.get_future()] {
        // Another copy of the program: its write holds the store (the row,
        // on a server) until it commits.
        LocalStore other(QStringLiteral("other"));
        other.setDataSource(source);
        other.begin();
        other.exec("UPDATE tEntrate SET Causale2 = 'ALTRA' WHERE Id = 1");
        // The main thread edits only once the other copy holds its write.
        locked.set_value();
        // The other copy waits up to 60 seconds for the waiting report, then commits and lets the
        // post through.
        seen.wait_for(std::chrono::seconds(60));
        other.commit();
    });
    locked.get_future().wait();
    QVERIFY(q->locate("Id", 1));
    q->edit();
    q->fieldByName("Causale1").setAsString("MIA");
    q->post();
    otherCopy.join();
    // Exactly one waiting message is expected.
    QCOMPARE(said, QStringList{"L'archivio è occupato da un'altra copia del programma: attendo che lo liberi "
                               "(al massimo 30 secondi)..."});
    // Both writes are kept: Causale1 from this post and Causale2 from the other copy.
    QCOMPARE(m_store->scalar("SELECT Causale1 || Causale2 FROM tEntrate WHERE Id = 1").toString(),
             QStringLiteral("MIAALTRA"));
}

void TestDataSet::textsReadBackAsStored()
{
    LocalStore& cn = m_store->tables().cnOstrel;
    cn.exec("UPDATE tEntrate SET Descrizione = 'Città € 1/2' WHERE Id = 1");
    // An empty text here and the null of Id 3 must be told apart on reading.
    cn.exec("UPDATE tEntrate SET Descrizione = '' WHERE Id = 2");
    // Longer than a block of the column's texts, three times over.
    const QString longText = TestStore::onServer() ? "repeat('x', 70000 + Id)" : "printf('%.*c', 70000 + Id, 'x')";
    q->setSql({"SELECT Id, Descrizione, Causale1, " + longText + " AS Lunga FROM tEntrate", "ORDER BY", "  Id"});
    q->open();
    const auto row = [&] {
        return QStringList{q->fieldByName("Descrizione").asString(),
                           q->fieldByName("Descrizione").isNull() ? "null" : "value",
                           q->fieldByName("Causale1").isNull() ? "null" : "value",
                           QString::number(q->fieldByName("Lunga").asString().size())};
    };
    QCOMPARE(row(), (QStringList{"Città € 1/2", "value", "null", "70001"}));
    q->next();
    QCOMPARE(row(), (QStringList{"", "value", "null", "70002"}));
    q->next();
    // A null reads as an empty string, but isNull is true.
    QCOMPARE(row(), (QStringList{"", "null", "null", "70003"}));
    q->edit();
    q->fieldByName("Descrizione").setAsString("Più");
    q->post();
    q->first();
    q->deleteRecord();
    // After the first row is deleted, the row after it, Id 2, is shown.
    QCOMPARE(row(), (QStringList{"", "value", "null", "70002"}));
    q->next();
    QCOMPARE(row(), (QStringList{"Più", "value", "null", "70003"}));
}

void TestDataSet::writeAfterAnotherCopysChange_data()
{
    QTest::addColumn<QString>("elsewhere"); // what another copy does to row 3 meanwhile
    QTest::addColumn<bool>("deleting");     // the window deletes the row instead of registering
    QTest::addColumn<bool>("refused");
    // An import empties the table and writes the same residue again under
    // the same key: what was read before is not that row.
    const QString madeAgain = "DELETE FROM tEntrate WHERE Id = 3;"
                              "INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, Importo, ImportoBak) "
                              "VALUES (3, 2014, '2', 0, 300, 3, 30.0, 30.0)";
    const QString otherColumn = "UPDATE tEntrate SET Causale2 = 'ALTRA' WHERE Id = 3";
    const QString changedBack = "UPDATE tEntrate SET Importo = 1 WHERE Id = 3;"
                                "UPDATE tEntrate SET Importo = 30 WHERE Id = 3";
    // Even identical values are refused when the row was deleted and written again.
    QTest::newRow("made again, same values") << madeAgain << false << true;
    QTest::newRow("made again, same values: delete") << madeAgain << true << true;
    // A change to another column alone lets a post through with both changes kept, but a delete is
    // refused.
    QTest::newRow("another column: both kept") << otherColumn << false << false;
    QTest::newRow("another column: delete") << otherColumn << true << true;
    // A change that was undone still counts as a change for a delete.
    QTest::newRow("changed and changed back: delete") << changedBack << true << true;
}

void TestDataSet::writeAfterAnotherCopysChange()
{
    QFETCH(QString, elsewhere);
    QFETCH(bool, deleting);
    QFETCH(bool, refused);
    q->open();
    QVERIFY(q->locate("Id", 3));
    if (!deleting) {
        q->edit();
        q->fieldByName("Causale1").setAsString("MIA");
    }
    {
        // The other copy's connection lives only in this block, so it is closed before the post or
        // delete.
        LocalStore other("other");
        other.setDataSource(m_store->storeSource());
        // The statements run one at a time, split on semicolons.
        for (const QString& sql : elsewhere.split(u';'))
            other.exec(sql);
    }
    try {
        if (deleting)
            q->deleteRecord();
        else
            q->post();
        QVERIFY2(!refused, "written over another copy's change");
    } catch (const EDatabaseError& e) {
        QVERIFY2(refused, qPrintable(e.message()));
        QVERIFY2(e.message().contains("Un'altra copia del programma ha modificato questo record"),
                 qPrintable(e.message()));
    }
    // Gives count|Causale1|Causale2 for row 3, with '-' for null: "1|MIA|ALTRA" when both writes
    // stand.
    const QString row = m_store->scalar("SELECT COUNT(*) || '|' || COALESCE(MIN(Causale1), '-') || '|' || "
                                        "COALESCE(MIN(Causale2), '-') FROM tEntrate WHERE Id = 3")
                            .toString();
    if (refused) {
        QCOMPARE(row, elsewhere == "UPDATE tEntrate SET Causale2 = 'ALTRA' WHERE Id = 3" ? "1|-|ALTRA" : "1|-|-");
        // The window shows the row as it is now, what was typed kept.
        QCOMPARE(q->fieldByName("Id").asInteger(), 3);
        // A refused delete leaves the data set in Browse; a refused post leaves it in Edit.
        QCOMPARE(q->state(), deleting ? DataSet::State::Browse : DataSet::State::Edit);
        if (!deleting)
            QCOMPARE(q->fieldByName("Causale1").asString(), QStringLiteral("MIA"));
    } else {
        QCOMPARE(row, QStringLiteral("1|MIA|ALTRA"));
    }
}

void TestDataSet::ownWritesFollowTheRowsVersion()
{
    // The window's own registrations are no other copy's change.
    q->open();
    QVERIFY(q->locate("Id", 3));
    // Two posts in a row and then a delete on the same row must all go through.
    for (const char* text : {"PRIMA", "SECONDA"}) {
        q->edit();
        q->fieldByName("Causale1").setAsString(text);
        q->post();
    }
    QCOMPARE(m_store->scalar("SELECT Causale1 FROM tEntrate WHERE Id = 3").toString(), QStringLiteral("SECONDA"));
    q->deleteRecord();
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tEntrate WHERE Id = 3").toInt(), 0);
}

void TestDataSet::settingFieldOutsideEditIsRefused()
{
    q->open();
    // In Browse, a field refuses a new value.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->fieldByName("Importo").setValue(1.0));
}

void TestDataSet::locateById()
{
    q->open();
    QVERIFY(q->locate("Id", 3));
    QCOMPARE(q->fieldByName("Numero").asString(), QStringLiteral("2"));
    // A failed locate returns false and leaves the current row where it was.
    QVERIFY(!q->locate("Id", 99));
    QCOMPARE(q->fieldByName("Id").asInteger(), 3);
}

void TestDataSet::changingTextClosesAndReopensFresh()
{
    q->open();
    // Changing a line of an open data set closes it; once reopened, the new sort puts Cap 300
    // first.
    q->setSqlLine(2, "  Cap DESC");
    QVERIFY(!q->isActive());
    q->open();
    QCOMPARE(q->fieldByName("Cap").asInteger(), 300);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
