/*
 * Drives the main window through MainWindowFixture as a user would: navigator clicks, tab clicks,
 * named buttons and typed keys. Each test then checks the dataset state, the texts on screen, and
 * what was written, read back with SQL through stored(). init builds a fresh fixture over
 * kResidues before every test and cleanup destroys it, so every test starts on revenue residue 1
 * of three, with two expenditure residues on the other tab. Message boxes are scripted: answers
 * are queued before the action that asks, then the texts and kinds shown are compared. status()
 * joins the four status-bar labels so they can be compared in one line.
 */
#include "MainWindowFixture.h"

#include "core/platform/Version.h"
#include "core/platform/SessionIdentity.h"
#include "gui/platform/PageControl.h"
#include "gui/workspace/HistoryWindow.h"
#include "gui/platform/WidgetMessageBoxes.h"

#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QToolTip>
#include <QTimer>

using namespace ostrel;
using Kind = ScriptedMessageBoxes::Kind;

namespace {

// Three revenue rows (1000, 400 and -12) and two expenditure rows. Expenditure 2 already carries a
// registered split: Importo 0 against an ImportoBak of 500, as AvLibero 100 plus ResAnno2 400,
// with FlCop2 and Gara set. Tests below depend on these numbers. For example, 1000 + 400 - 12 =
// 1388 is the revenue 'Da assegnare', and 800 + 0 = 800 is the expenditure one.
const QStringList kResidues = {
    "INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, UEB, Descrizione, Importo, ImportoBak, "
    "CodResp, Responsabile) VALUES "
    "(1, 2013, '10', 0, 1020, 5, '1010100', 'Primo', 1000, 1000, 0, 'ROSSI'), "
    "(2, 2014, '20', 2, 2030, 1, '4020100', 'Secondo', 400, 400, 3, 'BIANCHI'), "
    "(3, 2014, '30', 0, 3040, 2, '3010100', 'Terzo', -12, -12, 4, 'VERDI')",
    "INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Descrizione, Importo, ImportoBak, "
    "CodResp, AvLibero, ResAnno2, FlCop2, Gara, Causale1) VALUES "
    "(1, 2012, '7', 0, 1100, 1, '1010101', 'Spesa', 800, 800, 0, NULL, NULL, 0, 0, NULL), "
    "(2, 2013, '8', 1, 2100, 2, '2010501', 'Lavori', 0, 500, 5, 100, 400, 1, 1, 'CAUSA')",
};

// Three messages, each compared verbatim in several tests: a split refused because its remainder
// is not zero, a move refused during a split, and the question asked before typed values are
// thrown away.
const char kWrongSplit[] = "Importo a residuo riaccertato in modo errato, non posso registrare.";
const char kFirstRegister[] = "Occorre prima registrare o annullare la variazione.";
const char kDiscardQuestion[] = "La variazione non è stata registrata: annullo i valori scritti?";

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so no state carries between them.
    void init() { f = std::make_unique<MainWindowFixture>(kResidues); }
    void cleanup() { f.reset(); }

    void shownOnStart();
    void registrationNeedsZeroRemainder_data();
    void registrationNeedsZeroRemainder();
    void typingThenRegistraAtOnceCounts();
    void expenditureSplitRegisters();
    void navigationRefusedDuringSplit_data();
    void navigationRefusedDuringSplit();
    void refusedTextKeepsFocusAndRegistersNothing();
    void amountsTypedOrPastedAsShown_data();
    void amountsTypedOrPastedAsShown();
    void cancelRestoresStoredValuesAndColour();
    void tabChangeRefusedWhileEditing();
    void tabChangeMovesNavigator();
    void amountCorrection_data();
    void amountCorrection();
    void correctionKeepsASplitUnlessAsked_data();
    void correctionKeepsASplitUnlessAsked();
    void secondRegistraAfterAConflictCountsTheNewAmount();
    void negativePartIsRefusedWhenTyped();
    void resetUsesItsOwnResidue();
    void resetAnsweredNoChangesNothing();
    void deleteAnsweredWithEnter();
    void escAsksBeforeDiscardingTypedValues_data();
    void escAsksBeforeDiscardingTypedValues();
    void exitAsksWhileAChangeIsPending_data();
    void exitAsksWhileAChangeIsPending();
    void emptyTableOffersNoEdit();
    void statusBarFollowsTheWork();
    void refusedCorrectionLeavesTheStatusBar();
    void keysActAsTheNavigator_data();
    void keysActAsTheNavigator();
    void everyButtonShowsItsFocus();
    void everyToolbarButtonHasATooltip();
    void typingOutsideASplitSaysToPressF2();
    void enterGoesToTheNextAmount_data();
    void enterGoesToTheNextAmount();
    void ctrlTabSwitchesFromAnywhere_data();
    void ctrlTabSwitchesFromAnywhere();
    void f4PutsTheRemainderHere_data();
    void f4PutsTheRemainderHere();
    void storeRefusingTheWriteKeepsWhatWasTyped();
    void historyOfTheResidueShown();

private:
    QString status() const;

    std::unique_ptr<MainWindowFixture> f;
};

// Reads the four status labels in display order and joins them with ' | ', e.g. 'Residuo 1 di 3 |
// Riaccertati: 0 | Da riaccertare: 3 | Da assegnare: € 1.388,00'.
QString TestMainWindow::status() const
{
    QStringList parts;
    for (const char* name : {"stPosizione", "stRiaccertati", "stDaRiaccertare", "stDaAssegnare"})
        parts.append(f->find<QLabel>(name)->text());
    return parts.join(" | ");
}

void TestMainWindow::shownOnStart()
{
    // The title is built from the version macros, so it follows them when they change.
    QCOMPARE(f->window->windowTitle(), QStringLiteral("[fMain] Ostrel v%1.%2.%3")
                                           .arg(OSTREL_VERSION_MAJOR)
                                           .arg(OSTREL_VERSION_MINOR)
                                           .arg(OSTREL_VERSION_PATCH));
    QCOMPARE(f->window->size(), QSize(928, 723));
    QCOMPARE(f->text("DBText1"), QStringLiteral("2013 / 10"));
    QCOMPARE(f->text("DBText5"), QStringLiteral("1020 / 5"));
    QCOMPARE(f->text("DBText3"), QStringLiteral("€ 1.000,00"));
    QCOMPARE(f->text("DBText8"), QString()); // CodResp 0 on revenues
    QCOMPARE(f->text("DBText16"), QStringLiteral("0")); // and on expenditures
    // The year headings run from 2015 up to 2017, then 'Oltre'.
    QCOMPARE(f->find<QLabel>("stAnno1")->text(), QStringLiteral(" 2015 "));
    QCOMPARE(f->find<QLabel>("stAnno3")->text(), QStringLiteral(" 2017 "));
    QCOMPARE(f->find<QLabel>("stAnnoO")->text(), QStringLiteral(" Oltre "));
    // At start, the correction controls are hidden, amounts are read-only, and Post is disabled.
    QVERIFY(f->find("sbRegistraE")->isHidden());
    QVERIFY(f->find("DBEditRev22")->isHidden());
    QVERIFY(f->edit("DBEditRev1")->isReadOnly());
    QVERIFY(!f->window->DBNavigator1->button(DBNavigator::Post)->isEnabled());
    QCOMPARE(f->window->DBNavigator1->button(DBNavigator::Next)->toolTip(), QStringLiteral("Avanti (Ctrl+PagGiù)"));
    // Last is revenue 3, whose -12 shows with the minus before the sign and in red.
    f->click(DBNavigator::Last);
    QCOMPARE(f->text("DBText3"), QStringLiteral("-€ 12,00"));
    QCOMPARE(f->find<DBText>("DBText3")->palette().color(QPalette::WindowText), QColor(Qt::red));
}

void TestMainWindow::registrationNeedsZeroRemainder_data()
{
    // The remainder is 1000 minus the three parts. 200 + 300 + 499,99 leaves € ,01. An excess of
    // 0,004 still reads € ,00 and registers, while 0,005 reads -€ ,01 and is refused. In the
    // far-over row, 900 + 300 = 1200, which gives -€ 200,00. The display writes zero as '€ ,00'.
    QTest::addColumn<QString>("eliminated");
    QTest::addColumn<QString>("year1");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("remainder");
    QTest::addColumn<bool>("registered");
    QTest::newRow("exact split") << "200" << "300" << "500" << "€ ,00" << true;
    QTest::newRow("one cent short") << "200" << "300" << "499,99" << "€ ,01" << false;
    QTest::newRow("0.004 over reads zero") << "200" << "300" << "500,004" << "€ ,00" << true;
    QTest::newRow("0.005 over") << "200" << "300" << "500,005" << "-€ ,01" << false;
    QTest::newRow("far over") << "900" << "300" << "" << "-€ 200,00" << false;
}

void TestMainWindow::registrationNeedsZeroRemainder()
{
    QFETCH(QString, eliminated);
    QFETCH(QString, year1);
    QFETCH(QString, kept);
    QFETCH(QString, remainder);
    QFETCH(bool, registered);
    f->click(DBNavigator::Edit);
    QVERIFY(f->edit("DBEditRev1")->hasFocus());
    // During a split, reset is disabled, and so is the archive button (see below).
    QVERIFY(!f->window->bbReset->isEnabled());
    // An import or a restore would replace the residue being split.
    QVERIFY(!f->window->bbArchivio->isEnabled());
    f->type("DBEditRev1", eliminated);
    f->type("DBEditRev3", year1);
    f->type("DBEditRev2", kept);
    f->type("DBEditRev7", "fondi non dovuti");
    // The cause is typed in lower case and shown in upper case.
    QCOMPARE(f->edit("DBEditRev7")->text(), QStringLiteral("FONDI NON DOVUTI"));
    QCOMPARE(f->text("DBText3"), remainder);
    f->click(DBNavigator::Post);
    if (registered) {
        QVERIFY(f->store.boxes().shown().isEmpty());
        QVERIFY(!f->window->qEntrate.isEditing());
        // Once registered, the three parts plus the new Importo add up to the original 1000, and
        // Importo is within half a cent of zero.
        QCOMPARE(f->stored("SELECT ResEliminato + ResAnno1 + ResMantenuto FROM tEntrate WHERE Id = 1").toDouble(),
                 1000 - f->stored("SELECT Importo FROM tEntrate WHERE Id = 1").toDouble());
        QCOMPARE(f->stored("SELECT Causale1 FROM tEntrate WHERE Id = 1").toString(),
                 QStringLiteral("FONDI NON DOVUTI"));
        QVERIFY(qAbs(f->stored("SELECT Importo FROM tEntrate WHERE Id = 1").toDouble()) < 0.005);
        QVERIFY(f->window->bbReset->isEnabled());
        QVERIFY(f->window->bbArchivio->isEnabled());
    } else {
        // A refused split shows only the wrong-split message, keeps editing, and stores nothing:
        // Importo stays 1000 and ResEliminato stays null.
        QCOMPARE(f->store.boxes().texts(), QStringList{kWrongSplit});
        QVERIFY(f->window->qEntrate.isEditing());
        QVERIFY(f->edit("DBEditRev7")->hasFocus()); // back where the user was
        QCOMPARE(f->stored("SELECT Importo FROM tEntrate WHERE Id = 1").toDouble(), 1000.0);
        QVERIFY(f->stored("SELECT ResEliminato FROM tEntrate WHERE Id = 1").isNull());
    }
    // The remainder label is red exactly when the dataset's Importo is below zero, whether or not
    // the split was registered.
    const bool negative = f->window->qEntrate.fieldByName("Importo").asFloat() < 0;
    QCOMPARE(f->find<DBText>("DBText3")->palette().color(QPalette::WindowText) == QColor(Qt::red), negative);
}

void TestMainWindow::typingThenRegistraAtOnceCounts()
{
    f->click(DBNavigator::Edit);
    // The text never leaves the edit before Post, yet Post must still take it: 1000 is written and
    // the edit then shows its display form.
    QTest::keyClicks(f->edit("DBEditRev1"), "1000"); // focused by the edit action
    f->click(DBNavigator::Post);
    QVERIFY(f->store.boxes().shown().isEmpty());
    QCOMPARE(f->stored("SELECT ResEliminato FROM tEntrate WHERE Id = 1").toDouble(), 1000.0);
    QCOMPARE(f->stored("SELECT Importo FROM tEntrate WHERE Id = 1").toDouble(), 0.0);
    QCOMPARE(f->edit("DBEditRev1")->text(), QStringLiteral("€ 1.000,00"));
}

void TestMainWindow::expenditureSplitRegisters()
{
    f->clickTab(1);
    // Switching tab rebinds the navigator to the expenditure dataset.
    QCOMPARE(f->window->DBNavigator1->dataSet(), &f->window->qUscite);
    f->click(DBNavigator::Edit);
    QVERIFY(f->edit("DBEditRev10")->hasFocus());
    f->type("DBEditRev10", "100");
    f->type("DBEditRev20", "50,5");
    f->type("DBEditRev12", "600");
    // This checkbox sets FlCop2, checked as 1 below.
    QTest::mouseClick(f->find("DBCheckBox3"), Qt::LeftButton);
    f->type("DBEditRev15", "49,5");
    // On expenditures the remainder follows the edits' texts: the last amount
    // counts once its edit is left, which the post does first.
    QCOMPARE(f->text("DBText10"), QStringLiteral("€ 49,50"));
    f->click(DBNavigator::Post);
    // After Post the last edit's value counts, so the remainder drops from 49,50 to zero.
    QCOMPARE(f->text("DBText10"), QStringLiteral("€ ,00"));
    QVERIFY2(f->store.boxes().shown().isEmpty(), qPrintable(f->store.boxes().texts().join('\n')));
    // SQLite's || turns reals into strings such as '100.0', so one string checks all five columns
    // at once.
    QCOMPARE(f->stored("SELECT AvLibero || '/' || AvVincolato || '/' || ResAnno2 || '/' || FlCop2 || '/' || "
                       "ResMantenuto FROM tUscite WHERE Id = 1").toString(),
             QStringLiteral("100.0/50.5/600.0/1/49.5"));
}

void TestMainWindow::navigationRefusedDuringSplit_data()
{
    QTest::addColumn<int>("button");
    // Every button that leaves the record, plus Delete.
    QTest::newRow("Avanti") << int(DBNavigator::Next);
    QTest::newRow("Indietro") << int(DBNavigator::Prior);
    QTest::newRow("Inizio archivio") << int(DBNavigator::First);
    QTest::newRow("Fine archivio") << int(DBNavigator::Last);
    QTest::newRow("Elimina") << int(DBNavigator::Delete);
}

void TestMainWindow::navigationRefusedDuringSplit()
{
    QFETCH(int, button);
    // Starting on residue 2 shows that the record does not move on refusal.
    f->click(DBNavigator::Next);
    f->click(DBNavigator::Edit);
    f->type("DBEditRev1", "10");
    f->click(DBNavigator::Button(button));
    QCOMPARE(f->store.boxes().texts(), QStringList{kFirstRegister});
    QCOMPARE(f->store.boxes().shown().first().kind, Kind::Error);
    // The refusal keeps the record, the edit state, the typed 10 and the focus, and Delete removed
    // no row.
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), 2);
    QVERIFY(f->window->qEntrate.isEditing());
    QCOMPARE(f->window->qEntrate.fieldByName("ResEliminato").asFloat(), 10.0);
    QVERIFY(f->edit("DBEditRev1")->hasFocus());
    QCOMPARE(f->stored("SELECT COUNT(*) FROM tEntrate").toInt(), 3);
}

void TestMainWindow::refusedTextKeepsFocusAndRegistersNothing()
{
    f->click(DBNavigator::Edit);
    // A dot with no decimal comma is refused as a number, while '1.000,00' in the data below is
    // accepted.
    QTest::keyClicks(f->edit("DBEditRev1"), "1.000");
    f->click(DBNavigator::Post);
    QCOMPARE(f->store.boxes().shown().size(), 1);
    // The message quotes both the text and the field's caption.
    QVERIFY(f->store.boxes().texts().first().contains("'1.000' non è un numero valido per il campo 'Residuo attivo eliminato'"));
    QVERIFY(f->edit("DBEditRev1")->hasFocus());
    QVERIFY(f->window->qEntrate.isEditing());
    // Nothing reaches the store.
    QVERIFY(f->stored("SELECT ResEliminato FROM tEntrate WHERE Id = 1").isNull());
    // Still the reverse look: the edit was never left.
    QVERIFY(f->edit("DBEditRev1")->font().bold());
}

void TestMainWindow::amountsTypedOrPastedAsShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("remainder");
    // Blanks around a number are ignored, and the display form with a euro sign and thousands dots
    // is accepted. For example, 1000 - 200,5 = 799,50 and 1000 - 688,22 = 311,78.
    QTest::newRow("blanks around") << "  200,5 " << false << "€ 799,50";
    QTest::newRow("pasted as shown") << "€ 688,22" << true << "€ 311,78";
    QTest::newRow("pasted with thousands") << "€ 1.000,00" << true << "€ ,00";
    QTest::newRow("typed with thousands") << "1.000,00" << false << "€ ,00";
}

void TestMainWindow::amountsTypedOrPastedAsShown()
{
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(QString, remainder);
    f->click(DBNavigator::Edit);
    TDBEditRev* eliminated = f->edit("DBEditRev1");
    if (pasted) {
        QApplication::clipboard()->setText(text);
        QTest::keySequence(eliminated, QKeySequence::Paste);
    } else {
        QTest::keyClicks(eliminated, text);
    }
    // The edit keeps the text exactly as entered until it is left; Tab leaves it and the remainder
    // updates.
    QCOMPARE(eliminated->text(), text);
    QTest::keyClick(eliminated, Qt::Key_Tab);
    QVERIFY2(f->store.boxes().shown().isEmpty(), qPrintable(f->store.boxes().texts().join('\n')));
    QCOMPARE(f->text("DBText3"), remainder);
    f->click(DBNavigator::Post);
    // Post registers, ending the edit, only when the remainder is zero.
    QCOMPARE(f->window->qEntrate.isEditing(), remainder != QStringLiteral("€ ,00"));
}

void TestMainWindow::cancelRestoresStoredValuesAndColour()
{
    f->click(DBNavigator::Edit);
    f->type("DBEditRev1", "1500");
    f->type("DBEditRev2", "1");
    // Clicking away from DBEditRev2 makes its 1 count: 1000 - 1500 - 1 = -501.
    QTest::mouseClick(f->edit("DBEditRev3"), Qt::LeftButton);
    QCOMPARE(f->text("DBText3"), QStringLiteral("-€ 501,00"));
    f->click(DBNavigator::Cancel);
    QVERIFY(!f->window->qEntrate.isEditing());
    // Cancel restores the stored amount and empty edits, drops the red colour, re-enables search,
    // and writes nothing.
    QCOMPARE(f->text("DBText3"), QStringLiteral("€ 1.000,00"));
    QCOMPARE(f->edit("DBEditRev1")->text(), QString());
    QVERIFY(f->find<DBText>("DBText3")->palette().color(QPalette::WindowText) != QColor(Qt::red));
    QVERIFY(f->window->bbCerca->isEnabled());
    QVERIFY(f->stored("SELECT ResEliminato FROM tEntrate WHERE Id = 1").isNull());
}

void TestMainWindow::tabChangeRefusedWhileEditing()
{
    f->click(DBNavigator::Edit);
    f->clickTab(1);
    // The tab click is ignored while a split is open.
    QCOMPARE(f->window->PageControl1->currentIndex(), 0);
    f->click(DBNavigator::Cancel);
    f->clickTab(1);
    QCOMPARE(f->window->PageControl1->currentIndex(), 1);
    // An amount correction holds the tab too.
    f->clickButton("sbModificaU");
    f->clickTab(0);
    QCOMPARE(f->window->PageControl1->currentIndex(), 1);
    // The correction also disables Panel1, the toolbar.
    QVERIFY(!f->window->Panel1->isEnabled());
}

void TestMainWindow::tabChangeMovesNavigator()
{
    f->click(DBNavigator::Next);
    f->clickTab(1);
    f->click(DBNavigator::Next);
    // Each table keeps its own record: after returning to revenue it is still on residue 2, and
    // the navigator is bound to qEntrate again.
    QCOMPARE(f->window->qUscite.fieldByName("Id").asInteger(), 2);
    f->clickTab(0);
    QCOMPARE(f->window->DBNavigator1->dataSet(), &f->window->qEntrate);
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), 2);
}

void TestMainWindow::amountCorrection_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("revenue") << 0;
    QTest::newRow("expenditure with split and flags") << 1;
}

void TestMainWindow::amountCorrection()
{
    QFETCH(int, tab);
    const bool revenue = tab == 0;
    const QString table = revenue ? "tEntrate" : "tUscite";
    f->clickTab(tab);
    // On revenue, a full split with a cause is registered first. On expenditure, residue 2 already
    // has one.
    if (revenue) {
        f->click(DBNavigator::Edit);
        f->type("DBEditRev1", "1000");
        f->type("DBEditRev8", "causa");
        f->click(DBNavigator::Post);
    } else {
        f->click(DBNavigator::Next); // the residue with a registered split
    }
    f->clickButton(revenue ? "sbModificaE" : "sbModificaU");
    TDBEditRev* editor = f->edit(revenue ? "DBEditRev22" : "DBEditRev23");
    QVERIFY(editor->isVisible());
    QVERIFY(editor->hasFocus());
    // During a correction, Esci and the split group box are disabled.
    QVERIFY(!f->window->bbEsci->isEnabled());
    QVERIFY(!f->find(revenue ? "GroupBox6" : "GroupBox5")->isEnabled());
    editor->selectAll();
    QTest::keyClicks(editor, "1500");
    // Yes is queued for the question that asks before clearing the split.
    f->store.boxes().queueAnswer(true);
    f->clickButton(revenue ? "sbRegistraE" : "sbRegistraU");
    QCOMPARE(f->store.boxes().shown().size(), 1);
    // The only box is the confirmation, with No as its default.
    QCOMPARE(f->store.boxes().shown()[0].kind, ScriptedMessageBoxes::Kind::ConfirmWarningDefaultNo);
    QVERIFY(editor->isHidden());
    QVERIFY(f->window->Panel1->isEnabled());
    const int id = revenue ? 1 : 2;
    // Both Importo and ImportoBak take the corrected 1500.
    QCOMPARE(f->stored(QString("SELECT Importo || '/' || ImportoBak FROM %1 WHERE Id = %2").arg(table).arg(id)).toString(),
             QStringLiteral("1500.0/1500.0"));
    QString destinations = revenue ? "ResEliminato, ResAnno1, ResAnno2, ResAnno3, ResOltre, ResMantenuto"
                                   : "AvLibero, AvAccantonato, AvVincolato, AvDestinato, ResAnno1, ResAnno2, "
                                     "ResAnno3, ResOltre, ResMantenuto";
    destinations += ", Causale1, Causale2, Causale3";
    // COALESCE over every part and cause column is null only when each of them is null.
    QCOMPARE(f->stored(QString("SELECT COALESCE(%1) FROM %2 WHERE Id = %3").arg(destinations, table).arg(id)).isNull(),
             true);
    if (!revenue)
        QCOMPARE(f->stored("SELECT Gara + FlCop1 + FlCop2 + FlCop3 + FlCopOltre FROM tUscite WHERE Id = 2").toInt(), 0);
    // The focus returns to the navigator.
    QVERIFY(f->window->DBNavigator1->hasFocus());
}

void TestMainWindow::correctionKeepsASplitUnlessAsked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ending"); // "Registra, No", "Registra, Si", "Esc"
    QTest::addColumn<bool>("asked");
    // The stored column reads Importo/ImportoBak/AvLibero. Esc, a refused text, retyping the same
    // 500, or answering No all leave the row as 0.0/500.0/100.0. Only Yes writes 1500 and clears
    // AvLibero, which leaves nothing after the last slash.
    QTest::addColumn<QString>("stored"); // Importo/ImportoBak/AvLibero after
    QTest::newRow("Esc") << "1500" << "Esc" << false << "0.0/500.0/100.0";
    QTest::newRow("Esc after a refused text") << "12a" << "Esc" << false << "0.0/500.0/100.0";
    QTest::newRow("same amount: nothing to ask") << "500" << "Registra, No" << false << "0.0/500.0/100.0";
    QTest::newRow("answered No") << "1500" << "Registra, No" << true << "0.0/500.0/100.0";
    QTest::newRow("answered Si") << "1500" << "Registra, Si" << true << "1500.0/1500.0/";
}

void TestMainWindow::correctionKeepsASplitUnlessAsked()
{
    // A residue split and registered: its remainder is 0.
    QFETCH(QString, typed);
    QFETCH(QString, ending);
    QFETCH(bool, asked);
    QFETCH(QString, stored);
    f->clickTab(1);
    f->click(DBNavigator::Next);
    f->clickButton("sbModificaU");
    TDBEditRev* editor = f->edit("DBEditRev23");
    // The residue to correct, not what is left of it.
    QCOMPARE(editor->text(), QStringLiteral("500"));
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    if (ending == "Esc") {
        // Esc closes the correction without asking, restores the toolbar, and keeps the remainder
        // at zero.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(editor->isHidden());
        QVERIFY(f->window->Panel1->isEnabled());
        QVERIFY(!f->window->qUscite.isEditing());
        QCOMPARE(f->text("DBText10"), QStringLiteral("€ ,00"));
    } else {
        // Answers Yes for the rows ending in 'Si' and No otherwise.
        f->store.boxes().queueAnswer(ending.endsWith("Si"));
        f->clickButton("sbRegistraU");
    }
    const auto& shown = f->store.boxes().shown();
    // asked means the first box shown was a confirmation with No as default.
    QCOMPARE(!shown.isEmpty() && shown[0].kind == ScriptedMessageBoxes::Kind::ConfirmWarningDefaultNo, asked);
    if (asked) {
        // The question quotes the amount split, the registered amount and the new amount in
        // display form.
        QVERIFY2(shown[0].text.startsWith("Il residuo ha una ripartizione registrata (€ 500,00 ripartiti su € 500,00): "
                                          "correggendo l'importo a € 1.500,00 la ripartizione, le causali e i flag "
                                          "vengono cancellate. Proseguo?"),
                 qPrintable(shown[0].text));
        // "No" leaves the correction open, to type again or give up.
        QCOMPARE(editor->isVisible(), ending.endsWith("No"));
    }
    QCOMPARE(f->stored("SELECT Importo || '/' || ImportoBak || '/' || IFNULL(AvLibero, '') FROM tUscite WHERE Id = 2")
                 .toString(),
             stored);
}

void TestMainWindow::historyOfTheResidueShown()
{
    // Registers 400 + 600 with a cause on revenue 1, which gives the history one entry.
    f->click(DBNavigator::Edit);
    f->type("DBEditRev1", "400");
    f->type("DBEditRev2", "600");
    f->type("DBEditRev7", "errore");
    f->click(DBNavigator::Post);
    QVERIFY(f->store.boxes().shown().isEmpty());
    // Ctrl+H: the residue on the tab, newest change first.
    QTest::keyClick(f->window.get(), Qt::Key_H, Qt::ControlModifier);
    // fStoria may be null until it is first opened, and QTRY_VERIFY retries until the window shows
    // or the timeout passes.
    QTRY_VERIFY(f->window->fStoria && f->window->fStoria->isVisible());
    TfStoria* history = f->window->fStoria;
    // The label names the residue by kind, year, number and sub, then how many changes it has.
    QCOMPARE(history->lbResiduo->text(), QStringLiteral("Residuo E/2013/10/0: una modifica."));
    QCOMPARE(history->grStoria->rowCount(), 1);
    // Column 1 holds officerName(), column 3 the amount changes one per line, column 4 the cause
    // changes.
    QCOMPARE(history->grStoria->item(0, 1)->text(), officerName());
    QCOMPARE(history->grStoria->item(0, 3)->text(),
             QStringLiteral("ResEliminato: vuoto -> 400,00\nResMantenuto: vuoto -> 600,00"));
    QCOMPARE(history->grStoria->item(0, 4)->text(), QStringLiteral("Causale1: vuoto -> \"ERRORE\""));
    history->close();
    // The other tab's residue has none.
    f->clickTab(1);
    // The action opens the same window for the expenditure tab's residue, which has no history.
    f->window->findChild<QAction*>("acStoria")->trigger();
    QTRY_VERIFY(history->isVisible());
    QCOMPARE(history->lbResiduo->text(), QStringLiteral("Residuo U/2012/7/0: nessuna modifica registrata."));
    QCOMPARE(history->grStoria->rowCount(), 0);
    history->close();
}

void TestMainWindow::secondRegistraAfterAConflictCountsTheNewAmount()
{
    // Copy A splits residue 1 (1000); copy B corrects it to 1200 meanwhile.
    f->click(DBNavigator::Edit);
    f->type("DBEditRev1", "1000");
    // Written straight on the store connection, bypassing the window, as another copy of the
    // program would.
    f->store.tables().cnOstrel.exec("UPDATE tEntrate SET ImportoBak = 1200, Importo = 1200 WHERE Id = 1");
    f->click(DBNavigator::Post);
    // The first Post is refused with a single message that names who changed the record and when.
    QCOMPARE(f->store.boxes().shown().size(), 1);
    // Who changed it and when, from the history.
    QVERIFY2(f->store.boxes().texts()[0].startsWith("Questo record è stato modificato da " + officerName() + " il "),
             qPrintable(f->store.boxes().texts()[0]));
    // The remainder is that of the new amount: a second Registra is refused.
    QCOMPARE(f->text("DBText3"), QStringLiteral("€ 200,00"));
    f->click(DBNavigator::Post);
    // The second Post is refused as a wrong split and still stores nothing.
    QCOMPARE(f->store.boxes().texts().value(1), QString::fromUtf8(kWrongSplit));
    QCOMPARE(f->stored("SELECT Importo || '/' || IFNULL(ResEliminato, '') FROM tEntrate WHERE Id = 1").toString(),
             QStringLiteral("1200.0/"));
    // With the rest assigned it goes in, against 1200.
    f->type("DBEditRev2", "200");
    f->click(DBNavigator::Post);
    QCOMPARE(f->store.boxes().shown().size(), 2);
    // ImportoBak keeps the 1200 written by the other copy.
    QCOMPARE(f->stored("SELECT Importo || '/' || ResEliminato || '/' || ResMantenuto || '/' || ImportoBak FROM "
                       "tEntrate WHERE Id = 1")
                 .toString(),
             QStringLiteral("0.0/1000.0/200.0/1200.0"));
}

void TestMainWindow::negativePartIsRefusedWhenTyped()
{
    f->clickTab(1);
    f->click(DBNavigator::Edit);
    // DBEditRev12 is the 'Reimputazione 2016' part, quoted by caption in the message.
    f->type("DBEditRev12", "-3");
    f->click(DBNavigator::Post);
    QCOMPARE(f->store.boxes().shown().size(), 1);
    QVERIFY2(f->store.boxes().texts()[0].startsWith("L'importo di 'Reimputazione 2016' non può essere negativo (-€ 3,00)"),
             qPrintable(f->store.boxes().texts()[0]));
    // The refusal keeps editing, returns the focus to the part, and stores nothing.
    QVERIFY(f->window->qUscite.isEditing());
    QVERIFY(f->edit("DBEditRev12")->hasFocus());
    QCOMPARE(f->stored("SELECT IFNULL(ResAnno2, 'null') FROM tUscite WHERE Id = 1").toString(), QStringLiteral("null"));
}

void TestMainWindow::resetUsesItsOwnResidue()
{
    // Split residue 1, then start (and cancel) a split on residue 2, whose
    // base is then the window's split base; reset residue 1.
    f->click(DBNavigator::Edit);
    f->type("DBEditRev1", "1000");
    f->click(DBNavigator::Post);
    f->click(DBNavigator::Next);
    f->click(DBNavigator::Edit);
    f->click(DBNavigator::Cancel);
    f->click(DBNavigator::First);
    f->store.boxes().queueAnswer(true);
    f->clickButton("bbReset");
    QCOMPARE(f->store.boxes().texts(),
             QStringList{"L'accertamento verrà riportato allo stato originario, proseguo?"});
    // The reset question uses the plain warning kind, not the one with No as default.
    QCOMPARE(f->store.boxes().shown().first().kind, Kind::ConfirmWarning);
    QCOMPARE(f->stored("SELECT Importo FROM tEntrate WHERE Id = 1").toDouble(), 1000.0);
    QVERIFY(f->stored("SELECT ResEliminato FROM tEntrate WHERE Id = 1").isNull());
    QCOMPARE(f->text("DBText3"), QStringLiteral("€ 1.000,00"));
}

void TestMainWindow::resetAnsweredNoChangesNothing()
{
    f->clickTab(1);
    f->click(DBNavigator::Last);
    f->store.boxes().queueAnswer(false);
    f->clickButton("bbReset");
    // On expenditures the question names an impegno; on revenues it names an accertamento.
    QCOMPARE(f->store.boxes().texts(), QStringList{"L'impegno verrà riportato allo stato originario, proseguo?"});
    // No leaves the registered split as it was.
    QCOMPARE(f->stored("SELECT AvLibero FROM tUscite WHERE Id = 2").toDouble(), 100.0);
    f->store.boxes().queueAnswer(true);
    f->clickButton("bbReset");
    // Yes clears every part and cause, restores Importo from ImportoBak, and clears Gara and the
    // flags.
    QCOMPARE(f->stored("SELECT COALESCE(AvLibero, ResAnno2, Causale1) IS NULL AND Importo = ImportoBak AND "
                       "Gara = 0 AND FlCop2 = 0 FROM tUscite WHERE Id = 2").toInt(), 1);
}

void TestMainWindow::deleteAnsweredWithEnter()
{
    // The real question box, answered with Enter as soon as it shows: Enter
    // presses its default button, "&Sì".
    QStringList asked;
    {
        // RealBoxes exists only inside this block; its texts are copied out before it is
        // destroyed.
        RealBoxes real(f->store.boxes(), Qt::Key_Return);
        f->click(DBNavigator::Next);
        f->click(DBNavigator::Delete);
        asked = real.texts;
    }
    QCOMPARE(asked, QStringList{"Attenzione! Vuoi veramente cancellare questo record?"});
    // Residue 2 is gone, and the dataset moves to residue 3.
    QCOMPARE(f->stored("SELECT group_concat(Id) FROM tEntrate").toString(), QStringLiteral("1,3"));
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), 3);
}

void TestMainWindow::escAsksBeforeDiscardingTypedValues_data()
{
    QTest::addColumn<int>("tab");
    // 'stored value' types 100 into expenditure 2's free quota, equal to its stored AvLibero, so
    // nothing really changes and nothing is asked.
    QTest::addColumn<QString>("typed"); // "amount", "cause", "flag", "stored value" or ""
    QTest::addColumn<bool>("byKey");    // Esc, else a click on Annulla
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::newRow("nothing typed") << 0 << "" << true << false << false;
    QTest::newRow("an amount, No") << 0 << "amount" << true << false << true;
    QTest::newRow("an amount, Sì") << 0 << "amount" << true << true << true;
    QTest::newRow("a cause, No") << 0 << "cause" << true << false << true;
    QTest::newRow("a flag, No") << 1 << "flag" << true << false << true;
    QTest::newRow("the stored amount again") << 1 << "stored value" << true << false << false;
    QTest::newRow("an amount, Annulla clicked") << 0 << "amount" << false << false << false;
}

void TestMainWindow::escAsksBeforeDiscardingTypedValues()
{
    QFETCH(int, tab);
    QFETCH(QString, typed);
    QFETCH(bool, byKey);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    f->clickTab(tab);
    if (tab == 1)
        f->click(DBNavigator::Last); // 100 free, 400 covered in 2016
    f->click(DBNavigator::Edit);
    const char* edit = tab == 0 ? "DBEditRev1" : "DBEditRev10";
    if (typed == "amount")
        f->type(edit, "200");
    else if (typed == "stored value")
        f->type(edit, "100");
    else if (typed == "cause")
        f->type("DBEditRev8", "PRESCRITTO");
    else if (typed == "flag")
        QTest::mouseClick(f->find("DBCheckBox3"), Qt::LeftButton);
    DataSet& q = tab == 0 ? f->window->qEntrate : f->window->qUscite;
    // The old Importo is kept so the discard can be checked against it.
    const QVariant before = q.fieldByName("Importo").oldValue();
    f->store.boxes().queueAnswer(answer);
    if (byKey)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        f->click(DBNavigator::Cancel);
    QCOMPARE(f->store.boxes().texts(), asked ? QStringList{kDiscardQuestion} : QStringList{});
    if (asked)
        QCOMPARE(f->store.boxes().shown().first().kind, Kind::ConfirmWarningDefaultNo);
    // The typed values survive only when the question was asked and answered No.
    const bool kept = asked && !answer;
    QCOMPARE(q.isEditing(), kept);
    if (kept && typed == "amount") { // all that was typed is there, the focus back in its edit
        QCOMPARE(q.fieldByName("ResEliminato").asFloat(), 200.0);
        QVERIFY(f->edit(edit)->hasFocus());
        // 1000 - 200 = 800.
        QCOMPARE(f->text("DBText3"), QStringLiteral("€ 800,00"));
    }
    // A discard returns Importo to its old value.
    if (!kept)
        QCOMPARE(q.fieldByName("Importo").value(), before);
}

void TestMainWindow::exitAsksWhileAChangeIsPending_data()
{
    QTest::addColumn<QString>("pending"); // "", "split" or "correction"
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<bool>("answer");
    // With nothing pending the window closes without asking. With a split or a correction open,
    // either Esci or the close box asks, with No as default.
    QTest::newRow("nothing pending") << "" << false << false;
    QTest::newRow("split, Esci, Si") << "split" << false << true;
    QTest::newRow("split, Esci, No") << "split" << false << false;
    QTest::newRow("split, close box, No") << "split" << true << false;
    QTest::newRow("correction, close box, Si") << "correction" << true << true;
    QTest::newRow("correction, close box, No") << "correction" << true << false;
}

void TestMainWindow::exitAsksWhileAChangeIsPending()
{
    QFETCH(QString, pending);
    QFETCH(bool, closeBox);
    QFETCH(bool, answer);
    if (pending == "split") {
        f->click(DBNavigator::Edit);
        f->type("DBEditRev1", "1000");
    } else if (pending == "correction") {
        f->clickButton("sbModificaE");
        f->type("DBEditRev22", "1500");
    }
    f->store.boxes().queueAnswer(answer);
    if (closeBox)
        f->window->close();
    else
        f->clickButton("bbEsci");
    if (pending.isEmpty()) {
        QVERIFY(f->store.boxes().shown().isEmpty());
        QVERIFY(!f->window->isVisible());
        return;
    }
    QCOMPARE(f->store.boxes().texts(), QStringList{"La variazione non è stata registrata: esco senza registrarla?"});
    QCOMPARE(f->store.boxes().shown().first().kind, Kind::ConfirmWarningDefaultNo);
    // The window stays open only on No. A correction also counts as editing qEntrate.
    QCOMPARE(f->window->isVisible(), !answer);
    QCOMPARE(f->window->qEntrate.isEditing(), !answer);
    if (!answer) // all that was typed is still there
        QCOMPARE(f->edit(pending == "split" ? "DBEditRev1" : "DBEditRev22")->text(),
                 pending == "split" ? QStringLiteral("1000") : QStringLiteral("1500"));
    // In every row, revenue 1 is left untouched in the store: no ResEliminato, and an Importo of
    // 1000.
    QCOMPARE(f->stored("SELECT COALESCE(ResEliminato, '') || '/' || Importo FROM tEntrate WHERE Id = 1").toString(),
             QStringLiteral("/1000.0"));
}

void TestMainWindow::emptyTableOffersNoEdit()
{
    // The fixture built by init is destroyed before one with no rows is built.
    f.reset();
    f = std::make_unique<MainWindowFixture>(QStringList{});
    QVERIFY(!f->window->DBNavigator1->button(DBNavigator::Edit)->isEnabled());
    QVERIFY(!f->window->bbReset->isEnabled());
    QVERIFY(!f->find("sbModificaE")->isEnabled());
    // With no record, Edit is disabled and a click on it starts nothing.
    f->click(DBNavigator::Edit);
    QVERIFY(!f->window->qEntrate.isEditing());
    QCOMPARE(f->stored("SELECT COUNT(*) FROM tEntrate").toInt(), 0);
}

void TestMainWindow::storeRefusingTheWriteKeepsWhatWasTyped()
{
    // As a store file that became read-only while the window was open.
    f->store.tables().cnOstrel.exec("PRAGMA query_only = ON");
    f->click(DBNavigator::Edit);
    f->type("DBEditRev1", "600");
    f->type("DBEditRev2", "400");
    f->click(DBNavigator::Post);
    // A single message. The dataset stays in Edit, and the typed values stay in their display
    // form.
    QCOMPARE(f->store.boxes().shown().size(), 1);
    QVERIFY2(f->store.boxes().texts().first().contains("l'archivio è in sola lettura, non è possibile registrare"),
             qPrintable(f->store.boxes().texts().first()));
    QCOMPARE(f->window->qEntrate.state(), DataSet::State::Edit);
    QCOMPARE(f->edit("DBEditRev1")->text(), QStringLiteral("€ 600,00"));
    QVERIFY(f->stored("SELECT ResEliminato FROM tEntrate WHERE Id = 1").isNull());
    // Once the store accepts writes again, the same post registers.
    f->store.tables().cnOstrel.exec("PRAGMA query_only = OFF");
    f->click(DBNavigator::Post);
    // The box count stays at 1, so the second Post shows no message and writes both parts.
    QCOMPARE(f->store.boxes().shown().size(), 1);
    QCOMPARE(f->stored("SELECT ResEliminato || '/' || ResMantenuto FROM tEntrate WHERE Id = 1").toString(),
             QStringLiteral("600.0/400.0"));
}

void TestMainWindow::statusBarFollowsTheWork()
{
    QCOMPARE(status(), QStringLiteral("Residuo 1 di 3 | Riaccertati: 0 | Da riaccertare: 3 | Da assegnare: € 1.388,00"));
    f->click(DBNavigator::Next);
    QCOMPARE(status(), QStringLiteral("Residuo 2 di 3 | Riaccertati: 0 | Da riaccertare: 3 | Da assegnare: € 1.388,00"));
    f->click(DBNavigator::Edit);
    f->type("DBEditRev1", "400");
    f->click(DBNavigator::Post);
    // Eliminating all 400 of residue 2 registers it: 1388 - 400 = 988.
    QCOMPARE(status(), QStringLiteral("Residuo 2 di 3 | Riaccertati: 1 | Da riaccertare: 2 | Da assegnare: € 988,00"));
    f->store.boxes().queueAnswer(true);
    f->clickButton("bbReset");
    // Reset returns it to 'Da riaccertare' and to 1388.
    QCOMPARE(status(), QStringLiteral("Residuo 2 di 3 | Riaccertati: 0 | Da riaccertare: 3 | Da assegnare: € 1.388,00"));
    f->clickButton("sbModificaE");
    f->type("DBEditRev22", "500");
    f->clickButton("sbRegistraE");
    // Correcting residue 2 to 500: 1388 - 400 + 500 = 1488.
    QCOMPARE(status(), QStringLiteral("Residuo 2 di 3 | Riaccertati: 0 | Da riaccertare: 3 | Da assegnare: € 1.488,00"));
    f->store.boxes().queueAnswer(true);
    f->click(DBNavigator::Delete);
    // Deleting residue 2 leaves 2 rows, with the dataset on the last: 1488 - 500 = 988.
    QCOMPARE(status(), QStringLiteral("Residuo 2 di 2 | Riaccertati: 0 | Da riaccertare: 2 | Da assegnare: € 988,00"));
    // The other tab tells its own table.
    f->clickTab(1);
    // On expenditures, residue 2's split counts as re-assessed, and only expenditure 1's 800 is
    // left to assign.
    QCOMPARE(status(), QStringLiteral("Residuo 1 di 2 | Riaccertati: 1 | Da riaccertare: 1 | Da assegnare: € 800,00"));
}

void TestMainWindow::refusedCorrectionLeavesTheStatusBar()
{
    // The correction's first write (the split emptied) goes through, its
    // second is refused: the bar never shows what was rolled back.
    f->clickTab(1);
    f->click(DBNavigator::Next);
    const QString before = status();
    QCOMPARE(before, QStringLiteral("Residuo 2 di 2 | Riaccertati: 1 | Da riaccertare: 1 | Da assegnare: € 800,00"));
    // The trigger aborts any update that touches ImportoBak on tUscite.
    f->store.tables().cnOstrel.exec("CREATE TRIGGER refuse BEFORE UPDATE OF ImportoBak ON tUscite BEGIN "
                                    "SELECT RAISE(ABORT, 'refused'); END");
    f->clickButton("sbModificaU");
    TDBEditRev* editor = f->edit("DBEditRev23");
    editor->selectAll();
    QTest::keyClicks(editor, "1500");
    f->store.boxes().queueAnswer(true);
    f->clickButton("sbRegistraU");
    // The confirmation plus the refusal. The correction stays open in edit mode, and the status
    // bar is unchanged.
    QCOMPARE(f->store.boxes().shown().size(), 2);
    QVERIFY(f->window->qUscite.isEditing());
    QCOMPARE(status(), before);
    f->store.tables().cnOstrel.exec("DROP TRIGGER refuse");
    f->store.boxes().queueAnswer(true);
    f->clickButton("sbRegistraU");
    // With the trigger gone, the correction registers: the split is cleared and 800 + 1500 = 2300.
    QCOMPARE(status(), QStringLiteral("Residuo 2 di 2 | Riaccertati: 0 | Da riaccertare: 2 | Da assegnare: € 2.300,00"));
}

void TestMainWindow::keysActAsTheNavigator_data()
{
    // The state is built from its words (see the test). 'split' leaves a remainder of 990, 'zero
    // split' types all 1000, and 'untouched split' types nothing.
    QTest::addColumn<QString>("state"); // where the keys are pressed
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QStringList>("messages");
    const QStringList none;
    QTest::newRow("F2 Modifica") << "browse" << QKeySequence(Qt::Key_F2) << 1 << true << none;
    QTest::newRow("Ctrl+PgDn Avanti") << "browse" << QKeySequence(Qt::CTRL | Qt::Key_PageDown) << 2 << false << none;
    QTest::newRow("Ctrl+End from an edit") << "in an edit" << QKeySequence(Qt::CTRL | Qt::Key_End) << 3 << false
                                           << none;
    QTest::newRow("Ctrl+Home from an edit") << "last, in an edit" << QKeySequence(Qt::CTRL | Qt::Key_Home) << 1
                                            << false << none;
    QTest::newRow("Ctrl+PgUp Indietro") << "last" << QKeySequence(Qt::CTRL | Qt::Key_PageUp) << 2 << false << none;
    // Moves are refused during a split, which keeps editing.
    QTest::newRow("Ctrl+PgDn refused in a split") << "split" << QKeySequence(Qt::CTRL | Qt::Key_PageDown) << 1
                                                  << true << QStringList{kFirstRegister};
    QTest::newRow("F10 registers") << "zero split" << QKeySequence(Qt::Key_F10) << 1 << false << none;
    QTest::newRow("Ctrl+Invio registers") << "zero split" << QKeySequence(Qt::CTRL | Qt::Key_Return) << 1 << false
                                          << none;
    QTest::newRow("F10 refused with a remainder") << "split" << QKeySequence(Qt::Key_F10) << 1 << true
                                                  << QStringList{kWrongSplit};
    QTest::newRow("Esc Annulla, nothing typed") << "untouched split" << QKeySequence(Qt::Key_Escape) << 1 << false
                                                << none;
    QTest::newRow("Esc asks before discarding") << "split" << QKeySequence(Qt::Key_Escape) << 1 << true
                                                << QStringList{kDiscardQuestion};
    // During a correction the keys do nothing and ask nothing; the correction counts as editing.
    QTest::newRow("nothing while correcting") << "correction" << QKeySequence(Qt::CTRL | Qt::Key_PageDown) << 1
                                              << true << none;
}

void TestMainWindow::keysActAsTheNavigator()
{
    QFETCH(QString, state);
    QFETCH(QKeySequence, keys);
    QFETCH(int, id);
    QFETCH(bool, editing);
    QFETCH(QStringList, messages);
    // The states combine: a 'last' prefix moves to the last record, an 'in an edit' suffix focuses
    // DBEditRev2 while browsing, and any state ending in 'split' starts a split.
    if (state.startsWith("last"))
        f->click(DBNavigator::Last);
    if (state.endsWith("in an edit"))
        QTest::mouseClick(f->edit("DBEditRev2"), Qt::LeftButton);
    if (state.endsWith("split"))
        f->click(DBNavigator::Edit);
    if (state == "split" || state == "zero split")
        f->type("DBEditRev1", state == "zero split" ? "1000" : "10");
    if (state == "correction")
        f->clickButton("sbModificaE");
    // The keys go to whatever widget has the focus, as a user's would.
    QTest::keySequence(QApplication::focusWidget(), keys);
    QCOMPARE(f->store.boxes().texts(), messages);
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), id);
    QCOMPARE(f->window->qEntrate.isEditing(), editing);
    if (state == "zero split")
        QCOMPARE(f->stored("SELECT ResEliminato FROM tEntrate WHERE Id = 1").toDouble(), 1000.0);
}

void TestMainWindow::everyButtonShowsItsFocus()
{
    // Reached with Tab, as the style marks focus only after a key moved it.
    auto tabTo = [](QWidget* w) {
        // Stops after 100 Tab presses, so a widget that is not in the Tab chain fails the check
        // instead of looping forever.
        for (int i = 0; i < 100 && !w->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return w->hasFocus();
    };
    // A button with the focus looks different from the same button without.
    for (const char* name : {"bbReset", "bbExport", "bbCerca", "bbStampe", "bbLegenda", "bbEsci", "sbModificaE"}) {
        auto* button = f->find<QAbstractButton>(name);
        const QImage plain = button->grab().toImage();
        QVERIFY2(tabTo(button), name);
        // Compared pixel by pixel.
        QVERIFY2(button->grab().toImage() != plain, name);
    }
    // The navigator marks the button its arrow keys are on; Space presses it.
    DBNavigator* navigator = f->window->DBNavigator1;
    const QImage next = navigator->button(DBNavigator::Next)->grab().toImage();
    QVERIFY(tabTo(navigator));
    // Two Right presses move the navigator's marked button onto Next.
    QTest::keyClick(navigator, Qt::Key_Right);
    QTest::keyClick(navigator, Qt::Key_Right);
    QCOMPARE(navigator->focusedButton(), DBNavigator::Next);
    QVERIFY(navigator->button(DBNavigator::Next)->grab().toImage() != next);
    QTest::keyClick(navigator, Qt::Key_Space);
    QCOMPARE(f->window->qEntrate.fieldByName("Id").asInteger(), 2);
    // Once the focus leaves, Next looks again as it did before.
    QTest::mouseClick(f->edit("DBEditRev1"), Qt::LeftButton);
    QCOMPARE(navigator->button(DBNavigator::Next)->grab().toImage(), next);
}

void TestMainWindow::everyToolbarButtonHasATooltip()
{
    // findChildren is recursive, so the navigator's buttons inside Panel1 are counted too.
    const QList<QAbstractButton*> buttons = f->window->Panel1->findChildren<QAbstractButton*>();
    QVERIFY(buttons.size() >= 14); // the navigator's eight, five glyph buttons and Esci
    for (QAbstractButton* button : buttons)
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName() + " " + button->text()));
}

void TestMainWindow::typingOutsideASplitSaysToPressF2()
{
    TDBEditRev* eliminated = f->edit("DBEditRev1");
    QTest::mouseClick(eliminated, Qt::LeftButton);
    // While browsing, the key is swallowed, the edit stays empty, and a tooltip tells the user to
    // press F2.
    QTest::keyClicks(eliminated, "5");
    // QTRY_COMPARE retries until the tooltip has appeared.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Per modificare il residuo premere F2 (Modifica)"));
    QVERIFY(eliminated->text().isEmpty());
    QVERIFY(!f->window->qEntrate.isEditing());
    // In a split the same key types.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QTest::keyClick(eliminated, Qt::Key_F2);
    QTest::keyClicks(f->edit("DBEditRev1"), "5");
    // In a split the same key types normally and no tooltip shows.
    QCOMPARE(eliminated->text(), QStringLiteral("5"));
    QVERIFY(!QToolTip::isVisible());
}

void TestMainWindow::enterGoesToTheNextAmount_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("remainder");
    // Enter leaves the edit, so its value counts: 1000 - 250 = 750 on revenue and 800 - 250 = 550
    // on expenditure. The focus moves to the next amount, e.g. from DBEditRev6 to DBEditRev2.
    QTest::newRow("eliminated to the current year") << 0 << "DBEditRev1" << "DBEditRev3" << "€ 750,00";
    QTest::newRow("later years to maintained") << 0 << "DBEditRev6" << "DBEditRev2" << "€ 750,00";
    QTest::newRow("free quota to set-aside quota") << 1 << "DBEditRev10" << "DBEditRev19" << "€ 550,00";
}

void TestMainWindow::enterGoesToTheNextAmount()
{
    QFETCH(int, tab);
    QFETCH(QString, edit);
    QFETCH(QString, next);
    QFETCH(QString, remainder);
    f->clickTab(tab);
    f->click(DBNavigator::Edit);
    f->type(qPrintable(edit), "250");
    QTest::keyClick(f->edit(qPrintable(edit)), Qt::Key_Return);
    QVERIFY(f->edit(qPrintable(next))->hasFocus());
    QCOMPARE(f->text(tab == 0 ? "DBText3" : "DBText10"), remainder);
    QVERIFY(f->store.boxes().shown().isEmpty());
}

void TestMainWindow::ctrlTabSwitchesFromAnywhere_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("tab"); // after Ctrl+Tab
    QTest::newRow("the navigator after Registra") << "registered" << 1;
    QTest::newRow("an amount") << "edit" << 1;
    QTest::newRow("a toolbar button") << "bbCerca" << 1;
    QTest::newRow("in a split: refused") << "split" << 0;
}

void TestMainWindow::ctrlTabSwitchesFromAnywhere()
{
    QFETCH(QString, focus);
    QFETCH(int, tab);
    // 'registered' registers all 1000 in DBEditRev2 with F10, which leaves the focus on the
    // navigator. 'split' leaves the split open.
    if (focus == "registered" || focus == "split") {
        f->click(DBNavigator::Edit);
        if (focus == "registered") {
            f->type("DBEditRev2", "1000");
            QTest::keySequence(f->edit("DBEditRev2"), QKeySequence(Qt::Key_F10));
            QVERIFY(!f->window->qEntrate.isEditing());
            QVERIFY(f->window->DBNavigator1->hasFocus());
        }
    } else if (focus == "edit") {
        QTest::mouseClick(f->edit("DBEditRev4"), Qt::LeftButton);
    } else {
        f->find(qPrintable(focus))->setFocus(Qt::TabFocusReason);
    }
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(f->window->PageControl1->currentIndex(), tab);
    // The window's active kind follows the tab.
    QCOMPARE(f->window->activeKind() == ResidueKind::Expenditure, tab == 1);
    if (tab == 1) { // and back
        // Ctrl+Shift+Tab arrives as Backtab and switches back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f->window->PageControl1->currentIndex(), 0);
    }
}

void TestMainWindow::f4PutsTheRemainderHere_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed"); // typed in the edit, not yet left
    QTest::addColumn<QString>("value"); // the edit's field after F4, empty when F4 does nothing
    // With 300 typed in the year column, the edit's field ends as the value that zeroes the
    // remainder: 1000 - 300 = 700 on revenue, whether or not 200 was typed first, and 800 - 300 =
    // 500 on expenditure. The two empty rows check that F4 does nothing.
    QTest::newRow("revenue, typed value kept") << 0 << "DBEditRev1" << "200" << "700";
    QTest::newRow("revenue, empty edit") << 0 << "DBEditRev6" << "" << "700";
    QTest::newRow("expenditure quota") << 1 << "DBEditRev20" << "" << "500";
    QTest::newRow("cause: nothing") << 0 << "DBEditRev7" << "" << "";
    QTest::newRow("refused text: nothing") << 0 << "DBEditRev1" << "2x" << "";
}

void TestMainWindow::f4PutsTheRemainderHere()
{
    QFETCH(int, tab);
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, value);
    const bool revenue = tab == 0;
    f->clickTab(tab);
    f->click(DBNavigator::Edit);
    f->type(revenue ? "DBEditRev3" : "DBEditRev12", "300"); // 2015 / 2016
    f->type(qPrintable(edit), typed);
    QTest::keyClick(f->edit(qPrintable(edit)), Qt::Key_F4);
    DataSet& q = revenue ? f->window->qEntrate : f->window->qUscite;
    const DataSet& ds = q;
    const QString remainder = f->text(revenue ? "DBText3" : "DBText10");
    // F4 on a cause or on a refused text changes nothing. The text '2x' alone raises one message,
    // and the focus stays in the edit.
    if (value.isEmpty()) {
        QCOMPARE(remainder, revenue ? QStringLiteral("€ 700,00") : QStringLiteral("€ 500,00"));
        QCOMPARE(f->store.boxes().texts().size(), typed == "2x" ? 1 : 0);
        QVERIFY(f->edit(qPrintable(edit))->hasFocus());
        return;
    }
    // The new value is read through a const reference.
    QCOMPARE(ds.fieldByName(f->edit(qPrintable(edit))->dataField()).asFloat(), value.toDouble());
    QCOMPARE(remainder, QStringLiteral("€ ,00"));
    // The edit keeps its edit form, e.g. 700,00.
    QCOMPARE(f->edit(qPrintable(edit))->text(), value + ",00"); // still in its edit form
    // The remainder is zero, so Post registers without a message.
    f->click(DBNavigator::Post);
    QVERIFY(f->store.boxes().shown().isEmpty());
    QVERIFY(!q.isEditing());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
