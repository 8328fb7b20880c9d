/*
 * Exercises TDBEditRev edits in the real main window through MainWindowFixture: the reverse look
 * they take while focused (bold, aqua background) and the look they give back on exit. It also
 * covers the refusal of text that is not a number and the return of focus after a message box.
 * Most tests load kResidue, put the navigator in edit mode and type. RealBoxes answers real
 * message boxes so that activation changes as it would for a user, and backInWindow reactivates
 * the main window before focus is checked.
 */
#include "MainWindowFixture.h"

using namespace ostrel;

class TestDBEditRev : public QObject {
    Q_OBJECT
private slots:
    void reverseLookWhileFocused_data();
    void reverseLookWhileFocused();
    void newColourShowsFromNextEntry();
    void enterAndExitHandlersSeeTheirLook();
    void focusGivenBackAfterAMessage_data();
    void focusGivenBackAfterAMessage();
    void everyWrongTextIsRefused();
    void typingReplacesTheValueUnlessClicked();
    void refusalNamesTheCaption_data();
    void refusalNamesTheCaption();
};

namespace {

// Two revenue residues and one expenditure residue of 2014, each with Importo equal to ImportoBak.
const QStringList kResidue = {
    "INSERT INTO tEntrate (Id, Anno, Numero, Importo, ImportoBak) VALUES (1, 2014, '1', 1000, 1000), "
    "(2, 2014, '2', 50, 50)",
    "INSERT INTO tUscite (Id, Anno, Numero, Importo, ImportoBak) VALUES (1, 2014, '1', 1000, 1000)",
};
// Background of the reverse look; looksFocused also requires a bold font.
const QColor kAqua(0, 255, 255);

bool looksFocused(const TDBEditRev* e)
{
    return e->font().bold() && e->palette().color(QPalette::Base) == kAqua;
}

// The edits of the window in the reverse look.
QStringList reversed(const MainWindowFixture& f)
{
    QStringList names;
    // Scans every TDBEditRev of the window; the tests expect one name or none.
    for (const TDBEditRev* e : f.window->findChildren<TDBEditRev*>())
        if (looksFocused(e))
            names.append(e->objectName());
    return names;
}

} // namespace

void TestDBEditRev::reverseLookWhileFocused_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("background");
    // The rows check that exit restores whatever font and background the edit had before entry,
    // not a fixed default.
    QTest::newRow("plain, default background") << false << QColor(Qt::white);
    QTest::newRow("bold stays bold") << true << QColor(Qt::white);
    QTest::newRow("yellow comes back") << false << QColor(Qt::yellow);
}

void TestDBEditRev::reverseLookWhileFocused()
{
    QFETCH(bool, bold);
    QFETCH(QColor, background);
    MainWindowFixture f({"INSERT INTO tEntrate (Id, Importo, ImportoBak) VALUES (1, 5, 5)"});
    TDBEditRev* e = f.edit("DBEditRev1");
    QFont font = e->font();
    font.setBold(bold);
    e->setFont(font);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, background);
    e->setPalette(p);
    QTest::mouseClick(e, Qt::LeftButton);
    QCOMPARE(e->palette().color(QPalette::Base), QColor(0, 255, 255));
    QVERIFY(e->font().bold());
    QTest::mouseClick(f.edit("DBEditRev2"), Qt::LeftButton);
    QCOMPARE(e->palette().color(QPalette::Base), background);
    QCOMPARE(e->font().bold(), bold);
}

void TestDBEditRev::newColourShowsFromNextEntry()
{
    MainWindowFixture f({});
    TDBEditRev* e = f.edit("DBEditRev1");
    QTest::mouseClick(e, Qt::LeftButton);
    // SetColor sets the background of the focused look. The edit already in reverse look keeps
    // aqua until it is entered again.
    e->SetColor(Qt::green);
    QCOMPARE(e->palette().color(QPalette::Base), QColor(0, 255, 255));
    QTest::mouseClick(f.edit("DBEditRev2"), Qt::LeftButton);
    QTest::mouseClick(e, Qt::LeftButton);
    QCOMPARE(e->palette().color(QPalette::Base), QColor(Qt::green));
}

void TestDBEditRev::enterAndExitHandlersSeeTheirLook()
{
    MainWindowFixture f({});
    TDBEditRev* e = f.edit("DBEditRev1");
    QColor onEnter, onExit;
    // onEnter runs before the reverse look is applied and onExit before it is removed, so each
    // handler sees the aqua background only while leaving.
    e->onEnter = [&] { onEnter = e->palette().color(QPalette::Base); };
    e->onExit = [&] { onExit = e->palette().color(QPalette::Base); };
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::mouseClick(f.edit("DBEditRev2"), Qt::LeftButton);
    QVERIFY(onEnter != QColor(0, 255, 255));
    QCOMPARE(onExit, QColor(0, 255, 255));
}

void TestDBEditRev::focusGivenBackAfterAMessage_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("editForm");
    QTest::addColumn<QString>("message");
    // editForm is the text shown after the message: "200" reappears as "200,00", and the cause
    // edit shows its text in capitals.
    QTest::newRow("wrong split") << "DBEditRev1" << "200" << int(DBNavigator::Post) << "200,00"
                                 << "Importo a residuo riaccertato in modo errato, non posso registrare.";
    QTest::newRow("Avanti during a split") << "DBEditRev3" << "10" << int(DBNavigator::Next) << "10,00"
                                           << "Occorre prima registrare o annullare la variazione.";
    QTest::newRow("cause edit") << "DBEditRev8" << "causa" << int(DBNavigator::Post) << "CAUSA"
                                << "Importo a residuo riaccertato in modo errato, non posso registrare.";
}

void TestDBEditRev::focusGivenBackAfterAMessage()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(int, button);
    QFETCH(QString, editForm);
    QFETCH(QString, message);
    MainWindowFixture f(kResidue);
    // Real boxes answered with Return replace the store's boxes until the end of the test, when
    // the destructor puts them back.
    RealBoxes boxes(f.store.boxes());
    TDBEditRev* e = f.edit(qPrintable(edit));
    f.click(DBNavigator::Edit);
    f.type(qPrintable(edit), typed);
    f.click(DBNavigator::Button(button));
    QVERIFY(f.backInWindow());
    QCOMPARE(boxes.texts, QStringList{message});
    QVERIFY(e->hasFocus());
    QCOMPARE(e->text(), editForm);
    QVERIFY(looksFocused(e));
    // Only the edit that had the message is left in reverse look.
    QCOMPARE(reversed(f), QStringList{edit});
    if (edit == "DBEditRev8")
        return;
    // Typing goes on from the edit form: the value is a number again.
    QTest::keyClick(e, Qt::Key_End);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, "50");
    QTest::keyClick(e, Qt::Key_Tab);
    // No new box: the corrected value is accepted when leaving by Tab.
    QCOMPARE(boxes.texts.size(), 1);
    // DBEditRev1 writes ResEliminato of qEntrate and DBEditRev3 writes ResAnno1.
    QCOMPARE(f.window->qEntrate.fieldByName(edit == "DBEditRev1" ? "ResEliminato" : "ResAnno1").asFloat(),
             typed.toDouble() * 100 + 50);
    QVERIFY(!looksFocused(e));
}

void TestDBEditRev::everyWrongTextIsRefused()
{
    MainWindowFixture f(kResidue);
    RealBoxes boxes(f.store.boxes());
    TDBEditRev* e = f.edit("DBEditRev1");
    f.click(DBNavigator::Edit);
    for (const char* wrong : {"abc", "xyz", "1.000"}) {
        // After a refusal the refused text is already selected, so selectAll is needed only on the
        // first pass.
        if (e->selectedText().isEmpty())
            e->selectAll();
        QTest::keyClicks(e, wrong);
        QTest::keyClick(e, Qt::Key_Tab);
        QVERIFY(f.backInWindow());
        // Each wrong text adds one box: 1, 2, then 3.
        QCOMPARE(boxes.texts.size(), wrong == QByteArray("abc") ? 1 : wrong == QByteArray("xyz") ? 2 : 3);
        QVERIFY(e->hasFocus());
        // The refused text is selected: typing replaces it.
        QCOMPARE(e->selectedText(), QString::fromLatin1(wrong));
        QCOMPARE(reversed(f), QStringList{"DBEditRev1"});
    }
    // Typing replaces the selected "1.000". The value is accepted, no box is added and the reverse
    // look moves to DBEditRev3.
    QTest::keyClicks(e, "1000");
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(boxes.texts.size(), 3);
    QCOMPARE(f.text("DBText3"), QStringLiteral("€ ,00"));
    QCOMPARE(reversed(f), QStringList{"DBEditRev3"});
    // Cancel leaves no edit in reverse look and empties the edit.
    f.click(DBNavigator::Cancel);
    QVERIFY(reversed(f).isEmpty());
    QCOMPARE(e->text(), QString());
}

void TestDBEditRev::typingReplacesTheValueUnlessClicked()
{
    MainWindowFixture f({"INSERT INTO tEntrate (Id, Importo, ImportoBak, ResEliminato, ResAnno1) "
                         "VALUES (1, 0, 300, 200, 100)"});
    f.click(DBNavigator::Edit); // the program puts the focus in the first amount
    // An edit entered by the program or by Tab has its whole value selected, so typing replaces
    // it. A mouse click places the cursor and selects nothing.
    QCOMPARE(f.edit("DBEditRev1")->selectedText(), QStringLiteral("200,00"));
    QTest::keyClick(f.edit("DBEditRev1"), Qt::Key_Tab);
    QVERIFY(f.edit("DBEditRev3")->hasFocus());
    QCOMPARE(f.edit("DBEditRev3")->selectedText(), QStringLiteral("100,00"));
    QTest::mouseClick(f.edit("DBEditRev1"), Qt::LeftButton);
    QVERIFY(f.edit("DBEditRev1")->selectedText().isEmpty());
}

void TestDBEditRev::refusalNamesTheCaption_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("caption");
    // tab is the index of the PageControl1 page that holds the edit.
    QTest::newRow("eliminated") << 0 << "DBEditRev1" << "Residuo attivo eliminato";
    QTest::newRow("revenue year") << 0 << "DBEditRev4" << "Reimputazione 2016";
    QTest::newRow("revenue maintained") << 0 << "DBEditRev2" << "Mantenuto a residuo";
    QTest::newRow("set-aside quota") << 1 << "DBEditRev19" << "Avanzo accantonato";
    QTest::newRow("later years") << 1 << "DBEditRev14" << "Reimputazione oltre";
}

void TestDBEditRev::refusalNamesTheCaption()
{
    QFETCH(int, tab);
    QFETCH(QString, edit);
    QFETCH(QString, caption);
    MainWindowFixture f(kResidue);
    // Edits on the second page must be on screen before they can be clicked and focused.
    f.clickTab(tab);
    f.click(DBNavigator::Edit);
    f.type(qPrintable(edit), "12a");
    QTest::keyClick(f.edit(qPrintable(edit)), Qt::Key_Tab);
    const QStringList texts = f.store.boxes().texts();
    QCOMPARE(texts.size(), 1);
    // The message quotes the text and the field's caption and goes on after "si scrive"; only its
    // start is compared.
    QVERIFY2(texts.first().startsWith(QStringLiteral("'12a' non è un numero valido per il campo '%1': si scrive")
                                          .arg(caption)),
             qPrintable(texts.first()));
    // The refused text stays selected, so the next keys replace it.
    QCOMPARE(f.edit(qPrintable(edit))->selectedText(), QStringLiteral("12a"));
}

QTEST_MAIN(TestDBEditRev)
#include "tst_dbeditrev.moc"
