/*
 * Tests the main window, the import window, the progress feedback and the copies window. Each test
 * gets a fresh TestStore, made in init() and dropped in cleanup(), so each one starts from an
 * empty store. Message boxes go through the store's scripted boxes: answers are queued before the
 * action, and every box shown is recorded with its kind and text for the checks. Residue files are
 * written into the store's folder or elsewhere. The windows are driven through their click
 * handlers or the mouse, and results are read back from the window's labels and from the store by
 * SQL.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/platform/AnsiCodec.h"
#include "core/platform/LocalStore.h"
#include "gui/app/CopiesWindow.h"
#include "gui/app/ImportWindow.h"
#include "gui/platform/DBNavigator.h"
#include "gui/platform/PageControl.h"
#include "gui/platform/ProgressFeedback.h"
#include "gui/workspace/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace ostrel;

namespace {

// One pipe-separated revenue residue line in which only Numero varies; its amount uses a decimal
// comma.
QString residue(const QString& numero)
{
    return QStringLiteral("|E|1020|5|00|Canoni|3010100|RES|%1|0|2014|Descrizione|100,50|7|ROSSI|FINE|").arg(numero);
}

// Joins the four status labels with " | " so a test can check them all in one comparison.
QString statusBar(const TfMain& window)
{
    return QStringList{window.stPosizione->text(), window.stRiaccertati->text(), window.stDaRiaccertare->text(),
                       window.stDaAssegnare->text()}
        .join(" | ");
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { m_store = std::make_unique<TestStore>(); }
    void cleanup() { m_store.reset(); }
    void refusedImportAtStartShowsTheStore();
    void startWithAnArgumentAsksBeforeReplacingWork();
    void emptyStoreSaysHowToStart();
    void importFromTheWindowAsksAndReadsAgain_data();
    void importFromTheWindowAsksAndReadsAgain();
    void progressWindowStopsTheOperation();
    void copiesAreListedAndOneRestored();
    void sourceByTheStoresReassessment_data();
    void sourceByTheStoresReassessment();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestImportWindow::refusedImportAtStartShowsTheStore()
{
    // Two unsplit residues for 10 and 20, so the status bar expects 30,00 still to assign.
    m_store->tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Anno, Numero, Importo, ImportoBak) VALUES "
                                    "(1, 2014, 'OLD1', 10, 10), (2, 2014, 'OLD2', 20, 20)");
    m_store->writeLines("97RIAE14.TXT", {residue("1"), "|E|1020|5|"});
    m_store->writeLines("97RIAU14.TXT", {});
    TfMain window(m_store->tables(), true);
    // Only one box, the refusal, appears while the window opens.
    QCOMPARE(m_store->boxes().shown().size(), 1);
    QVERIFY2(m_store->boxes().texts()[0].contains("Importazione annullata alla riga 2"),
             qPrintable(m_store->boxes().texts()[0]));
    // The store as it was, with its counts.
    QVERIFY(window.qEntrate.isActive());
    QCOMPARE(window.qEntrate.recordCount(), 2);
    QCOMPARE(statusBar(window),
             QStringLiteral("Residuo 1 di 2 | Riaccertati: 0 | Da riaccertare: 2 | Da assegnare: € 30,00"));
    // Editing stays enabled and the how-to-start label stays hidden, because the store is not
    // empty.
    QVERIFY(window.DBNavigator1->button(DBNavigator::Edit)->isEnabled());
    QVERIFY(window.lbComeIniziare->isHidden());
}

void TestImportWindow::startWithAnArgumentAsksBeforeReplacingWork()
{
    // The files hold as many residues as the store: typed work is asked about all the same.
    m_store->tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Anno, Numero, Importo, ImportoBak, ResEliminato) VALUES "
                                    "(1, 2014, 'OLD1', 0, 10, 10)");
    m_store->writeLines("97RIAE14.TXT", {residue("N1")});
    m_store->writeLines("97RIAU14.TXT", {});
    // Answers No to the replacement warning, so the typed row OLD1 must survive.
    m_store->boxes().queueAnswer(false);
    TfMain window(m_store->tables(), true);
    QCOMPARE(m_store->boxes().shown().size(), 1);
    QCOMPARE(m_store->boxes().shown()[0].kind, ScriptedMessageBoxes::Kind::ConfirmWarningDefaultNo);
    QCOMPARE(window.qEntrate.fieldByName("Numero").asString(), QStringLiteral("OLD1"));
    // The one row has ResEliminato set, which counts it as reassessed; with Importo 0 the amount
    // to assign is zero, shown as "€ ,00".
    QCOMPARE(statusBar(window),
             QStringLiteral("Residuo 1 di 1 | Riaccertati: 1 | Da riaccertare: 0 | Da assegnare: € ,00"));
}

void TestImportWindow::emptyStoreSaysHowToStart()
{
    TfMain window(m_store->tables(), false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // On an empty store the label shows how to begin and names the import command.
    QVERIFY(window.lbComeIniziare->isVisible());
    QVERIFY2(window.lbComeIniziare->text().contains("<b>Importa residui...</b>"),
             qPrintable(window.lbComeIniziare->text()));
    m_store->writeLines("97RIAE14.TXT", {residue("1")});
    m_store->writeLines("97RIAU14.TXT", {});
    TfImporta import(m_store->tables(), &window);
    import.imported = [&] { window.reload(); };
    import.bbImportaClick();
    // The imported callback reloads the window, and that reload hides the label.
    QVERIFY(window.lbComeIniziare->isHidden());
    QCOMPARE(window.stPosizione->text(), QStringLiteral("Residuo 1 di 1"));
    // The expenditure tab is empty: it says so there.
    window.PageControl1->setCurrentIndex(1);
    QVERIFY(window.lbComeIniziare->isVisible());
}

void TestImportWindow::importFromTheWindowAsksAndReadsAgain_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("No") << false;
    QTest::newRow("Si") << true;
}

void TestImportWindow::importFromTheWindowAsksAndReadsAgain()
{
    QFETCH(bool, answer);
    m_store->tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Anno, Numero, Importo, ImportoBak, ResEliminato) "
                                    "VALUES (1, 2014, 'OLD1', 0, 10, 10)");
    // Files chosen elsewhere than the work folder.
    QDir().mkpath(m_store->path("altrove"));
    Ansi::writeLines(m_store->path("altrove/e.txt"), {residue("N1"), residue("N2")});
    Ansi::writeLines(m_store->path("altrove/u.txt"), {residue("U1")});
    TfImporta import(m_store->tables());
    QLineEdit* revenues = import.findChild<QLineEdit*>("edEntrate");
    // The field starts on the store folder's 97RIAE14.TXT in native separators; the test then
    // points both fields at the other folder.
    QCOMPARE(revenues->text(), QDir::toNativeSeparators(m_store->path("97RIAE14.TXT")));
    revenues->setText(m_store->path("altrove/e.txt"));
    import.findChild<QLineEdit*>("edUscite")->setText(m_store->path("altrove/u.txt"));
    // Both hooks are counted: runAlone must wrap the import exactly once, and imported must fire
    // once whether the answer is yes or no.
    int readAgain = 0;
    import.imported = [&] { ++readAgain; };
    int alone = 0;
    import.runAlone = [&](const std::function<void()>& f) {
        ++alone;
        f();
    };
    m_store->boxes().queueAnswer(answer);
    import.bbImportaClick();
    QCOMPARE(alone, 1);
    QCOMPARE(readAgain, 1);
    const auto& shown = m_store->boxes().shown();
    QCOMPARE(shown[0].kind, ScriptedMessageBoxes::Kind::ConfirmWarningDefaultNo);
    // The warning sums the typed work to be replaced: one reassessed residue with 10,00 split.
    QVERIFY2(shown[0].text.contains("nella tabella tEntrate 1 residui riaccertati, per € 10,00 ripartiti"),
             qPrintable(shown[0].text));
    QCOMPARE(m_store->scalar("SELECT group_concat(Numero) FROM tEntrate").toString(),
             answer ? QStringLiteral("N1,N2") : QStringLiteral("OLD1"));
    if (answer) {
        QCOMPARE(shown.size(), 3); // the copy, then what was imported from where
        QVERIFY(shown[1].text.startsWith("Prima di sostituire il lavoro registrato"));
        QCOMPARE(shown[2].text, "Importati 2 accertamenti da " + QDir::toNativeSeparators(m_store->path("altrove/e.txt"))
                                    + " e 1 impegni da " + QDir::toNativeSeparators(m_store->path("altrove/u.txt"))
                                    + ".");
    }
}

void TestImportWindow::progressWindowStopsTheOperation()
{
    QWidget parent;
    // The dialog is looked up only after the first progress call; cancelled() is checked after a
    // further progress call, the point at which an operation would see it.
    ProgressFeedback feedback(&parent, "Importa residui");
    feedback.progress("Lettura dei file dei residui", 0, 100);
    auto* dialog = parent.findChild<QProgressDialog*>("operationProgress");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Importa residui"));
    QVERIFY(!feedback.cancelled());
    dialog->cancel(); // "Annulla"
    feedback.progress("Lettura dei file dei residui", 50, 100);
    QVERIFY(feedback.cancelled());
}

void TestImportWindow::copiesAreListedAndOneRestored()
{
    LocalStore& cn = m_store->tables().cnOstrel;
    // The backup holds COPIED with ResEliminato set; the store then moves on to LATER, so the
    // restore can be seen.
    cn.exec("INSERT INTO tEntrate (Id, Numero, ResEliminato) VALUES (1, 'COPIED', 1)");
    cn.backupTo(m_store->path("dbOstrel-20150101-080000.db"));
    cn.exec("UPDATE tEntrate SET Numero = 'LATER'");
    // A file named like a copy but not a store must still be listed, marked as unusable.
    m_store->writeFile("dbOstrel-20150202-080000.db", "not a store");
    TfCopie copies(m_store->tables());
    QCOMPARE(copies.lvCopie->topLevelItemCount(), 2);
    // Newest first; one that cannot be restored says so.
    QCOMPARE(copies.lvCopie->topLevelItem(0)->text(1), QStringLiteral("non utilizzabile"));
    QCOMPARE(copies.lvCopie->topLevelItem(1)->text(0), QStringLiteral("01/01/2015 08:00:00"));
    QCOMPARE(copies.lvCopie->topLevelItem(1)->text(2), QStringLiteral("1"));
    int readAgain = 0;
    copies.restored = [&] { ++readAgain; };
    // Selects the older, usable copy and answers yes to the replacement question.
    copies.lvCopie->setCurrentItem(copies.lvCopie->topLevelItem(1));
    m_store->boxes().queueAnswer(true);
    copies.bbRipristinaClick();
    QCOMPARE(readAgain, 1);
    QVERIFY2(m_store->boxes().texts()[0].startsWith("L'archivio verrà sostituito con la copia del 01/01/2015 08:00:00"),
             qPrintable(m_store->boxes().texts()[0]));
    QCOMPARE(m_store->scalar("SELECT Numero FROM tEntrate").toString(), QStringLiteral("COPIED"));
    // What it replaced held typed work: copied first, and listed.
    QCOMPARE(copies.lvCopie->topLevelItemCount(), 3);
}

void TestImportWindow::sourceByTheStoresReassessment_data()
{
    QTest::addColumn<bool>("yearStore");
    QTest::addColumn<int>("source"); // 0 the text files, 1 the CSV
    QTest::addColumn<QString>("said");
    QTest::newRow("the CSV into a store of year N") << true << 1 << "Importati 1 accertamenti e 1 impegni da ";
    QTest::newRow("the CSV into the extraordinary store") << false << 1 << "è per il riaccertamento straordinario";
    QTest::newRow("the text files into a store of year N") << true << 0 << "è per il riaccertamento ordinario";
}

void TestImportWindow::sourceByTheStoresReassessment()
{
    QFETCH(bool, yearStore);
    QFETCH(int, source);
    QFETCH(QString, said);
    if (yearStore) {
        // Marks the store as an ordinary reassessment of one year; restart reopens it so the
        // windows read the new kind.
        m_store->tables().cnOstrel.exec("UPDATE tArchivio SET Riaccertamento = 'ORDINARIO', Esercizio = 2024");
        m_store->restart();
    }
    m_store->tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Anno, Numero, Importo, ImportoBak) VALUES "
                                    "(1, 2014, 'OLD1', 10, 10)");
    m_store->writeLines("97RIAE14.TXT", {residue("1")});
    m_store->writeLines("97RIAU14.TXT", {});
    // One revenue row and one expenditure row, so a successful import reports 1 accertamenti and 1
    // impegni.
    m_store->writeFile("residui.csv", "tipo;anno;numero;capitolo;articolo;descrizione;importo;settore;responsabile;"
                                      "classificazione\nE;2024;5;100;1;Imposta;100,00;2;ROSSI;1.0101.06\n"
                                      "U;2023;6;1010;1;Stipendi;50,00;3;BIANCHI;01.06.101\n");
    TfMain window(m_store->tables(), false);
    TfImporta import(m_store->tables(), &window);
    import.imported = [&] { window.reload(); };
    import.show();
    // The source of the store's kind comes first.
    QCOMPARE(import.cbSorgente->currentIndex(), yearStore ? 1 : 0);
    import.cbSorgente->setCurrentIndex(source);
    QTest::mouseClick(import.bbImporta, Qt::LeftButton);
    QCOMPARE(m_store->boxes().shown().size(), 1);
    // Each data row expects exactly one box: the summary when the CSV goes into a year store,
    // otherwise a refusal naming the reassessment that the source belongs to.
    QVERIFY2(m_store->boxes().texts()[0].contains(said), qPrintable(m_store->boxes().texts()[0]));
    // Only the CSV into a year store imports; the refused cases keep OLD1, and every case leaves
    // one revenue residue.
    const bool imported = yearStore && source == 1;
    QCOMPARE(window.qEntrate.fieldByName("Numero").asString(), imported ? QStringLiteral("5") : QStringLiteral("OLD1"));
    QCOMPARE(window.stPosizione->text(), QStringLiteral("Residuo 1 di 1"));
}

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
