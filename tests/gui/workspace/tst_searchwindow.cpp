/*
 * Qt Test suite for the search window TfCerca, run against a main-window fixture seeded with a few
 * residue rows. Each test gets a fresh fixture and a TfCerca parented to its main window. The open
 * helper prepares the window from the main window's active tab and data set, then shows it. The
 * numbers helper reads the search query back as "Numero/Sub" strings. The tests cover typed
 * filters, header clicks that change or keep the ORDER BY line, the record and order handed to the
 * main window, the pending-only check box, quoting in filter lines, the legend window, and
 * centring of several windows.
 */
#include "MainWindowFixture.h"

#include "core/platform/Errors.h"
#include "core/workspace/SearchQuery.h"
#include "gui/app/ParametersWindow.h"
#include "gui/export/ExportWindow.h"
#include "gui/platform/DBGrid.h"
#include "gui/workspace/LegendWindow.h"
#include "gui/workspace/SearchWindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>

using namespace ostrel;

namespace {

// Five tEntrate rows and one tUscite row. Row 5 has NULL Numero, UEB and Responsabile, and row 3's
// description begins with blanks; both cases are used in the tests below. Apostrophes are doubled
// for SQL.
const QStringList kResidues = {
    "INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, UEB, Descrizione, Responsabile, Importo, "
    "ImportoBak) VALUES "
    "(1, 2014, '120', 0, 1020, 1, '1010100', 'Canoni d''affitto', 'ROSSI', 1, 1), "
    "(2, 2013, '12', 1, 2030, 2, '3010100', 'Piazza della Città', 'D''ANGELO MARIA', 1, 1), "
    "(3, 2013, '12', 0, 120, 3, '4020100', '  Zona artigianale', 'BIANCHI', 1, 1), "
    "(4, 2012, '300', 0, 900, 4, '2010100', 'Mense scolastiche', 'PERRÒ ELIA', 1, 1), "
    "(5, 2012, NULL, 0, 900, 5, NULL, 'Senza numero', NULL, 1, 1)",
    "INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Descrizione, Importo, ImportoBak) VALUES "
    "(1, 2014, '9', 0, 10, 1, '1010101', 'Solo spesa', 1, 1)",
};

} // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opening();
    void filters_data();
    void filters();
    void enteringAnotherFilterClearsThePrevious();
    void titlesThatDoNotSort_data();
    void titlesThatDoNotSort();
    void arrowKeysMoveTheMainWindow();
    void closingHandsTheOrderOver();
    void numbersSortAsNumbers();
    void listsTheActiveTab();
    void filterLineQuotesApostrophes();
    void typedKeywordStaysInItsFilter();
    void nullCharacterIsRefused();
    void legendClosesWithEsc();
    void onlyPendingCombinesWithTheFilter();
    void windowsCentredOnTheScreen();

private:
    void open();
    QStringList numbers() const;
    // Owns the store and the main window; rebuilt by init before every test slot.
    std::unique_ptr<MainWindowFixture> f;
    // Created after the fixture because its parent is the fixture's main window.
    std::unique_ptr<TfCerca> search;
};

void TestSearchWindow::init()
{
    f = std::make_unique<MainWindowFixture>(kResidues);
    search = std::make_unique<TfCerca>(f->store.tables(), f->window.get());
}

void TestSearchWindow::cleanup()
{
    // Released before the fixture: destroying the parent window first would delete this child
    // under the unique_ptr, which would then delete it a second time.
    search.reset();
    f.reset();
}

void TestSearchWindow::open()
{
    // prepare must run before show so the list is filled from the main window's current tab and
    // record.
    search->prepare(f->window->activeKind(), *f->window->DBNavigator1->dataSet());
    search->show();
    // Making it the active window is what lets the key clicks below reach its edits.
    QApplication::setActiveWindow(search.get());
    QVERIFY(QTest::qWaitForWindowActive(search.get()));
}

// Lists the search query in its current order. A NULL Numero becomes an empty string, so residue 5
// reads "/0".
QStringList TestSearchWindow::numbers() const
{
    QStringList result;
    DataSet& q = search->qCerca;
    for (int row = 0; row < q.recordCount(); ++row)
        result << q.valueAt(row, q.fieldByName("Numero")).toString() + "/"
                      + q.valueAt(row, q.fieldByName("Sub")).toString();
    return result;
}

void TestSearchWindow::opening()
{
    f->click(DBNavigator::Next);
    f->click(DBNavigator::Next); // the main window shows residue 3 (2013 / 12)
    // Two steps of Next from the first record in the default order land on Id 3.
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), 3);
    open();
    for (QLineEdit* edit : search->edits)
        QVERIFY(edit->text().isEmpty());
    QCOMPARE(numbers(), (QStringList{"300/0", "12/0", "12/1", "120/0"})); // no residue without number
    // In the search query's text, index 2 holds the filter line, index 3 "ORDER BY" and index 4
    // the sort expression.
    QCOMPARE(search->qCerca.sql()[4], QStringLiteral("Anno, NUMERO_INIZIALE(Numero), Numero, Sub"));
    // The fourth column's title is dark red and bold, while focus sits in the fourth edit, the
    // number filter.
    const DBGrid::Column& title = search->DBGrid1->columns()[3];
    QCOMPARE(title.titleColor, QColor(128, 0, 0));
    QVERIFY(title.titleBold);
    QVERIFY(search->edits[3]->hasFocus());
    // The search list opens on the same record the main window was showing.
    QCOMPARE(search->qCerca.fieldByName("Id").asInteger(), 3);
    QCOMPARE(search->tag, 0);
}

void TestSearchWindow::filters_data()
{
    // "edit" is one-based (filters subtracts 1): 1 Cap, 3 UEB, 4 Numero, 5 Anno, 6 Descrizione, 7
    // Responsabile.
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("number begins with") << 4 << "12" << QStringList{"12/0", "12/1", "120/0"};
    QTest::newRow("chapter begins with") << 1 << "12" << QStringList{"12/0"};
    // Residue 5, which has no number, is listed here as "/0", ahead of "300/0".
    QTest::newRow("year begins with") << 5 << "2012" << QStringList{"/0", "300/0"};
    QTest::newRow("description contains, any case") << 6 << "affitto" << QStringList{"120/0"};
    QTest::newRow("accented letter, other case") << 6 << "città" << QStringList{"12/1"};
    QTest::newRow("responsible with apostrophe") << 7 << "d'angelo" << QStringList{"12/1"};
    QTest::newRow("responsible accented") << 7 << "perrò" << QStringList{"300/0"};
    QTest::newRow("UEB begins with") << 3 << "4" << QStringList{"12/0"};
    // No tEntrate number begins with 9. The tUscite row does, but it belongs to the other tab.
    QTest::newRow("nothing matches") << 4 << "9" << QStringList{};
    // Filtered in memory as the store's LIKE would: what is typed keeps its
    // meaning there.
    QTest::newRow("percent typed is any text") << 6 << "a%z" << QStringList{"12/1"};
    // '1_%' matches "12" twice and "120", because each has at least one character after the 1.
    QTest::newRow("underscore typed is one character") << 4 << "1_" << QStringList{"12/0", "12/1", "120/0"};
    // Chapter 2030 contains "03" but does not begin with it.
    QTest::newRow("chapter digits inside are no begin") << 1 << "03" << QStringList{};
}

void TestSearchWindow::filters()
{
    QFETCH(int, edit);
    QFETCH(QString, typed);
    QFETCH(QStringList, listed);
    open();
    QLineEdit* e = search->edits[edit - 1];
    QTest::mouseClick(e, Qt::LeftButton);
    for (const QChar c : typed) // keyClicks takes ASCII only
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // The edit shows the typed text in upper case, which is why the accented and lower-case rows
    // still match.
    QCOMPARE(e->text(), typed.toUpper());
    QCOMPARE(numbers(), listed);
    // No message box may appear while filtering.
    QVERIFY(f->store.boxes().shown().isEmpty());
}

void TestSearchWindow::enteringAnotherFilterClearsThePrevious()
{
    open();
    // Only residue 4 has a number beginning with 300.
    QTest::keyClicks(search->edits[3], "300");
    QCOMPARE(numbers().size(), 1);
    // Clicking the description edit empties the number edit, and the full list of four comes back.
    QTest::mouseClick(search->edits[5], Qt::LeftButton);
    QVERIFY(search->edits[3]->text().isEmpty());
    QCOMPARE(numbers().size(), 4);
}

void TestSearchWindow::titlesThatDoNotSort_data()
{
    // "column" is a zero-based header section. Art, Sub and Anno keep the default sort, Cap sorts
    // with Art, and the description sorts with blanks trimmed.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("sortLine");
    QTest::newRow("Art") << 1 << "Anno, NUMERO_INIZIALE(Numero), Numero, Sub";
    QTest::newRow("Sub") << 4 << "Anno, NUMERO_INIZIALE(Numero), Numero, Sub";
    QTest::newRow("Anno") << 5 << "Anno, NUMERO_INIZIALE(Numero), Numero, Sub";
    QTest::newRow("Cap") << 0 << "Cap, Art";
    QTest::newRow("Descrizione, blanks ignored") << 6 << "TRIM(Descrizione)";
}

void TestSearchWindow::titlesThatDoNotSort()
{
    QFETCH(int, column);
    QFETCH(QString, sortLine);
    open();
    QHeaderView* header = search->DBGrid1->horizontalHeader();
    // Clicks 5 pixels inside the section, halfway down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    QCOMPARE(search->qCerca.sql()[4], sortLine);
    if (column == 6)
        QCOMPARE(numbers().first(), QStringLiteral("120/0")); // "Canoni" before "  Zona"
}

void TestSearchWindow::arrowKeysMoveTheMainWindow()
{
    open();
    // The main window follows the search list's cursor, whose order is Id 4, 3, 2, 1. The list
    // opens on Id 4, so Down gives 3, Down again gives 2, and Up goes back to 3.
    QTest::keyClick(search->edits[3], Qt::Key_Down);
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), 3);
    QTest::keyClick(search->edits[3], Qt::Key_Down);
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), 2);
    QTest::keyClick(search->edits[3], Qt::Key_Up);
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), 3);
}

void TestSearchWindow::closingHandsTheOrderOver()
{
    // The first close reopens the main query: the texts differ by the blanks.
    open();
    QTest::keyClick(search.get(), Qt::Key_Escape);
    QVERIFY(!search->isVisible());
    // In the main query's text the sort expression is at index 2.
    QCOMPARE(f->window->qEntrate.sql()[2], QStringLiteral("Anno, NUMERO_INIZIALE(Numero), Numero, Sub"));
    // The search query is closed once the window is hidden.
    QVERIFY(!search->qCerca.isActive());

    open();
    QHeaderView* header = search->DBGrid1->horizontalHeader();
    // Section 7 is Responsabile; clicking it sorts by TRIM(Responsabile).
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(7) + 5, header->height() / 2));
    search->qCerca.locate("Id", 2);
    // Return closes the window and hands over both the sort and the located record, Id 2.
    QTest::keyClick(search->edits[3], Qt::Key_Return);
    QCOMPARE(f->window->qEntrate.sql()[2], QStringLiteral("TRIM(Responsabile)"));
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), 2);
    f->click(DBNavigator::First);
    // Residue 5's NULL Responsabile sorts ahead of every name.
    QCOMPARE(f->window->qEntrate.fieldByName("Responsabile").asString(), QString()); // null first
}

void TestSearchWindow::numbersSortAsNumbers()
{
    // These 2011 rows sort ahead of the seeded years. Their numbers mix digits and letters, and
    // two share "101".
    f->store.tables().cnOstrel.exec(
        "INSERT INTO tEntrate (Id, Anno, Numero, Sub, Importo, ImportoBak) VALUES (11, 2011, '1009', 0, 1, 1), "
        "(12, 2011, '101', 0, 1, 1), (13, 2011, '12A', 0, 1, 1), (14, 2011, '7', 0, 1, 1), "
        "(15, 2011, 'A1', 0, 1, 1), (16, 2011, '101', 2, 1, 1)");
    open();
    // The expected order puts "A1" first and "12A" between 7 and 101, so numbers are ordered by
    // value and not as text.
    QCOMPARE(numbers().mid(0, 6), (QStringList{"A1/0", "7/0", "12A/0", "101/0", "101/2", "1009/0"}));
    // The main window takes the same order.
    QTest::keyClick(search.get(), Qt::Key_Escape);
    f->window->qEntrate.first();
    QStringList browsed;
    // next is called in the loop's increment, so the fields are read from the first six records in
    // turn.
    for (int i = 0; i < 6; ++i, f->window->qEntrate.next())
        browsed << f->window->qEntrate.fieldByName("Numero").asString();
    QCOMPARE(browsed, (QStringList{"A1", "7", "12A", "101", "101", "1009"}));
}

void TestSearchWindow::listsTheActiveTab()
{
    // Tab 1 is the expenses tab, so the search lists tUscite.
    f->clickTab(1);
    open();
    QCOMPARE(search->qCerca.sql()[0], QStringLiteral("SELECT * FROM tUscite"));
    QCOMPARE(numbers(), QStringList{"9/0"});
}

void TestSearchWindow::filterLineQuotesApostrophes()
{
    // Responsabile is matched anywhere, with the apostrophe doubled; Cap is matched only at the
    // start.
    QCOMPARE(SearchQuery::filterLine(7, "D'ANGELO"), QStringLiteral("  Responsabile like '%D''ANGELO%'"));
    QCOMPARE(SearchQuery::filterLine(1, "12"), QStringLiteral("  Cap like '12%'"));
}

void TestSearchWindow::typedKeywordStaysInItsFilter()
{
    // "order by" typed in the description filter: sorting and closing must
    // still find the query's own ORDER BY line, not the filter holding it.
    open();
    QLineEdit* e = search->edits[5];
    QTest::mouseClick(e, Qt::LeftButton);
    for (const QChar c : QStringLiteral("order by"))
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(search->qCerca.sql()[2], QStringLiteral("  Descrizione like '%ORDER BY%'"));
    QHeaderView* header = search->DBGrid1->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    QVERIFY(search->qCerca.isActive());
    // The header click changed only the sort expression after the query's own "ORDER BY"; the
    // filter line is unchanged.
    QCOMPARE(search->qCerca.sql().mid(2), (QStringList{"  Descrizione like '%ORDER BY%'", "ORDER BY", "Cap, Art"}));
    QTest::keyClick(search.get(), Qt::Key_Escape);
    // The main window takes the sort but not the description filter.
    QCOMPARE(f->window->qEntrate.sql(), (QStringList{"SELECT * FROM tEntrate", "ORDER BY", "Cap, Art"}));
    QVERIFY(f->window->qEntrate.isActive());
    QVERIFY2(f->store.boxes().shown().isEmpty(), qPrintable(f->store.boxes().texts().join('\n')));
}

void TestSearchWindow::nullCharacterIsRefused()
{
    // The store would end the statement at the null character, inside the quotes.
    try {
        // The explicit length keeps the null character inside the string.
        SearchQuery::filterLine(6, QString::fromUtf8("A\0B", 3));
        QFAIL("the null character was quoted");
    } catch (const EConvertError& e) {
        QVERIFY2(e.message().contains("carattere nullo"), qPrintable(e.message()));
    }
}

void TestSearchWindow::legendClosesWithEsc()
{
    TfLegenda legend;
    legend.show();
    QApplication::setActiveWindow(&legend);
    QVERIFY(QTest::qWaitForWindowActive(&legend));
    auto* memo = legend.findChild<QPlainTextEdit*>("Memo2");
    // The legend text is read-only: typing "abc" leaves it unchanged, and Esc closes the window.
    QCOMPARE(memo->toPlainText(), QStringLiteral("Titolo 4: Tutto\n\nTitolo 5: Categorie 3 e 4"));
    memo->setFocus();
    QTest::keyClicks(memo, "abc");
    QCOMPARE(memo->toPlainText(), QStringLiteral("Titolo 4: Tutto\n\nTitolo 5: Categorie 3 e 4"));
    QTest::keyClick(memo, Qt::Key_Escape);
    QVERIFY(!legend.isVisible());
}

void TestSearchWindow::onlyPendingCombinesWithTheFilter()
{
    LocalStore& cn = f->store.tables().cnOstrel;
    // These updates give three zero or near-zero amounts. Only Id 2 carries neither the
    // ResEliminato flag nor the ResMantenuto flag.
    cn.exec("UPDATE tEntrate SET Importo = 0, ResEliminato = 1 WHERE Id = 3");       // reassessed
    cn.exec("UPDATE tEntrate SET Importo = 0.004, ResMantenuto = 1 WHERE Id = 4");   // reads "€ ,00"
    cn.exec("UPDATE tEntrate SET Importo = 0 WHERE Id = 2");                         // no destination
    open();
    QCOMPARE(numbers(), (QStringList{"300/0", "12/0", "12/1", "120/0"}));
    QTest::mouseClick(search->cbDaRiaccertare, Qt::LeftButton);
    // With the box checked, the rows with ResEliminato or ResMantenuto set (Id 3 and 4) drop out,
    // leaving Id 2 and 1.
    QCOMPARE(numbers(), (QStringList{"12/1", "120/0"}));
    QTest::mouseClick(search->edits[3], Qt::LeftButton);
    QTest::keyClicks(search->edits[3], "12");
    // Both remaining numbers begin with 12, so adding the filter keeps them both.
    QCOMPARE(numbers(), (QStringList{"12/1", "120/0"}));
    QTest::mouseClick(search->cbDaRiaccertare, Qt::LeftButton);
    // Unchecking keeps the number filter, which brings back 12/0 but not 300/0.
    QCOMPARE(numbers(), (QStringList{"12/0", "12/1", "120/0"}));
    QTest::mouseClick(search->cbDaRiaccertare, Qt::LeftButton);
    QTest::keyClicks(search->edits[3], "0");
    // "120" with the box checked leaves only residue 1.
    QCOMPARE(numbers(), QStringList{"120/0"});
    // Kept from one showing to the next, with the filter emptied.
    search->close();
    open();
    // The check box keeps its state when the window is shown again, while the typed filter is
    // emptied.
    QVERIFY(search->cbDaRiaccertare->isChecked());
    QCOMPARE(numbers(), (QStringList{"12/1", "120/0"}));
    QVERIFY(f->store.boxes().shown().isEmpty());
}

void TestSearchWindow::windowsCentredOnTheScreen()
{
    TfLegenda legend(f->window.get());
    TfParam parameters(f->store.tables(), f->store.iniPath(), f->window.get());
    TfExport exportWindow(f->store.tables(), parameters, "Ostrel", f->window.get());
    // Moving the main window near the corner shows that centring follows the screen, not the
    // parent window.
    f->window->move(10, 10);
    for (QWidget* w : std::initializer_list<QWidget*>{search.get(), &legend, &parameters, &exportWindow}) {
        QList<QPoint> places;
        // Each window is shown three times, and moved by 20 pixels after each hiding, as a user
        // might drag it. Every showing must still come up centred, within 2 pixels, on the
        // screen's available area.
        for (int showing = 0; showing < 3; ++showing) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            places.append(w->frameGeometry().topLeft());
            const QPoint offCentre = w->frameGeometry().center() - w->screen()->availableGeometry().center();
            QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(w->objectName()));
            w->hide();
            w->move(w->pos() + QPoint(20, 20)); // as a user drags it
        }
        // The same place each time (the first showing may only guess the
        // frame's width).
        for (const QPoint& place : places)
            QVERIFY2((place - places.last()).manhattanLength() <= 2, qPrintable(w->objectName()));
    }
}

// Builds the test executable's main function, which creates the application object and runs every
// private slot with init and cleanup around it.
QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
