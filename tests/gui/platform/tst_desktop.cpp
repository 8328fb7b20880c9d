/*
 * Runs windows as a user meets them on a desktop, on a MainWindowFixture whose store holds one
 * income residue and one expense residue and the copied HTML templates. previewOpensAndCloses
 * opens each print preview and the designer, and a PreviewCloser closes them from a timer while
 * they run modally. The refused-amount tests type a bad number, leave the field in several ways,
 * and check that exactly one box appears, the focus comes back through backIn and Escape drops the
 * entry. The last two start a second copy on the same store and a start on an unreadable settings
 * file.
 */
#include "../workspace/MainWindowFixture.h"

#include "gui/platform/ReportDesigner.h"
#include "gui/platform/ReportPreview.h"
#include "gui/platform/RunningCopy.h"
#include "gui/reports/AttachmentsWindow.h"
#include "gui/reports/DetailWindow.h"
#include "reportengine/Report.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace ostrel;

// The windows as a user meets them on a desktop. scripts/windows-test runs
// these under Wine with the Windows platform plugin, a display and a window
// manager, where showing, activation and focus take paths the offscreen
// platform never takes (a maximised window sized at once, the focus given
// back by the system after a message box).
class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Destroys the fixture, and with it the main window and its store, after each test.
    void cleanup() { f.reset(); }
    void previewOpensAndCloses_data();
    void previewOpensAndCloses();
    void refusedAmountShowsOneBox_data();
    void refusedAmountShowsOneBox();
    void escapeCancelsARefusedAmount();
    void refusedFundShowsOneBoxAndEscapeDropsIt();
    void secondStartOnTheStore();
    void failedStartSaysItOnce();

private:
    // Any platform but offscreen counts as real.
    bool realPlatform() const { return QGuiApplication::platformName() != u"offscreen"; }
    // Waits until the window is the user's again after a box: active on a
    // real desktop (the offscreen platform activates nothing by itself).
    bool backIn(QWidget* window, QWidget* focus) const;

    std::unique_ptr<MainWindowFixture> f;
};

namespace {

// Statements run by the fixture: a 2013 income residue of 1000 and a 2014 expense residue with
// ImportoBak 500; the escape test expects the 1000 shown as € 1.000,00.
const QStringList kResidues = {
    "INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, UEB, Descrizione, Importo, ImportoBak, "
    "CodResp, Responsabile) VALUES (1, 2013, '10', 0, 1020, 5, '1010100', 'Primo', 1000, 1000, 0, 'ROSSI')",
    "INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Descrizione, Responsabile, Importo, "
    "ImportoBak, ResAnno2, FlCop2) VALUES (1, 2014, '7', 0, 1100, 1, '1010101', 'Spesa', 'ROSSI', 0, 500, "
    "500, 1)",
};

// Closes the preview (or the designer) as soon as it shows, and tells what
// it saw.
class PreviewCloser {
public:
    // The timer fires every 10 ms from the event loop of the running exec; it acts only on a
    // visible active modal dialog named frxPreview or frxDesigner, records what it saw and accepts
    // it, so the exec returns.
    PreviewCloser()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()
                || (dialog->objectName() != u"frxPreview" && dialog->objectName() != u"frxDesigner"))
                return;
            title = dialog->windowTitle();
            maximized = dialog->isMaximized();
            auto* preview = qobject_cast<ReportPreview*>(dialog);
            // The designer has no pages, so pageShown is true for it; a preview counts only when
            // it stands on page 0.
            pageShown = !preview || preview->currentPage() == 0;
            dialog->accept();
        });
        m_timer.start();
    }
    QString title;
    bool maximized = false;
    bool pageShown = false;

private:
    QTimer m_timer;
};

} // namespace

void TestDesktop::init()
{
    f = std::make_unique<MainWindowFixture>(kResidues);
    for (const QString& name : QDir(OSTREL_TEMPLATES).entryList({"*.html"}))
        QFile::copy(QDir(OSTREL_TEMPLATES).filePath(name), f->store.path(name));
}

bool TestDesktop::backIn(QWidget* window, QWidget* focus) const
{
    // Offscreen, the window is activated here and waited for; on a real desktop the system must
    // give activation back by itself.
    if (!realPlatform()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return false;
    }
    // Waits up to qWaitFor's default timeout for both the window's activation and the focus on the
    // given widget.
    return QTest::qWaitFor([&] { return window->isActiveWindow() && focus->hasFocus(); });
}

void TestDesktop::previewOpensAndCloses_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");
    QTest::newRow("detail listing") << "detail" << "Anteprima - STAMPA DETTAGLIO USCITE";
    // For the attachments only the "Anteprima - " prefix of the title is checked.
    QTest::newRow("attachment 5/1") << "all51" << "Anteprima - ";
    QTest::newRow("attachment 5/2") << "all52" << "Anteprima - ";
    QTest::newRow("checks") << "checks" << "Anteprima - Verifiche prima della firma degli allegati 5/1 e 5/2";
    QTest::newRow("the designer, maximised the same way") << "designer" << "Modello - ";
}

void TestDesktop::previewOpensAndCloses()
{
    QFETCH(QString, entry);
    QFETCH(QString, title);
    // The closer is set up before anything opens, because the preview and the designer block until
    // closed.
    PreviewCloser closer;
    if (entry == "designer") {
        Report report;
        QVERIFY(report.loadFromFile(f->store.path("All-51.html")));
        ReportDesigner(report, f->window.get()).exec();
    } else if (entry == "detail") {
        TfDettaglio window(f->store.tables(), f->window.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // RadioButton2 is chosen before printing, which gives the listing of expense details.
        QTest::mouseClick(window.RadioButton2, Qt::LeftButton);
        window.bbStampaClick();
    } else {
        TfStampe window(f->store.tables(), f->window.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (entry == "all51")
            window.bAll51Click();
        else if (entry == "all52")
            window.bAll52Click();
        else
            window.bVerificheClick();
    }
    // No box may appear while printing; when one does, its texts are shown in the failure message.
    QVERIFY2(f->store.boxes().shown().isEmpty(), qPrintable(f->store.boxes().texts().join('\n')));
    QVERIFY2(closer.title.startsWith(title), qPrintable(closer.title));
    QVERIFY(closer.maximized);
    QVERIFY(closer.pageShown);
}

void TestDesktop::refusedAmountShowsOneBox_data()
{
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("typed");
    QTest::newRow("Tab") << "tab" << "12a";
    QTest::newRow("a click on the next amount") << "click" << "12a";
    QTest::newRow("F10, Registra") << "f10" << "12a";
    // The last row leaves by the navigator's post button and types "1,2,3", with commas, which the
    // field refuses as well.
    QTest::newRow("a click on Registra") << "post" << "1,2,3";
}

void TestDesktop::refusedAmountShowsOneBox()
{
    QFETCH(QString, leave);
    QFETCH(QString, typed);
    RealBoxes boxes(f->store.boxes());
    // The edit button puts the record in editing, and QTRY waits for the focus to reach the first
    // amount.
    f->click(DBNavigator::Edit);
    TDBEditRev* edit = f->edit("DBEditRev1");
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, typed);
    if (leave == "tab")
        QTest::keyClick(edit, Qt::Key_Tab);
    else if (leave == "click")
        QTest::mouseClick(f->edit("DBEditRev2"), Qt::LeftButton);
    else if (leave == "f10")
        QTest::keyClick(edit, Qt::Key_F10);
    else
        f->click(DBNavigator::Post);
    // QTRY waits for the box, whose text quotes exactly what was typed.
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().contains("'" + typed + "' non è un numero valido"), qPrintable(boxes.texts.first()));
    QVERIFY(backIn(f->window.get(), edit));
    // What the system still had to deliver after the box: no second one.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(QApplication::focusWidget(), edit);
    // The refused text stays selected and the record stays in editing, so the user can retype it.
    QCOMPARE(edit->selectedText(), typed);
    QVERIFY(f->window->qEntrate.isEditing());
}

void TestDesktop::escapeCancelsARefusedAmount()
{
    RealBoxes boxes(f->store.boxes());
    f->click(DBNavigator::Edit);
    TDBEditRev* edit = f->edit("DBEditRev1");
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, "12a");
    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY(backIn(f->window.get(), edit));
    // Escape cancels the editing: the field empties and DBText3 still shows the stored 1000.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTRY_VERIFY(!f->window->qEntrate.isEditing());
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(edit->text(), QString());
    QCOMPARE(f->text("DBText3"), QStringLiteral("€ 1.000,00"));
}

void TestDesktop::refusedFundShowsOneBoxAndEscapeDropsIt()
{
    RealBoxes boxes(f->store.boxes());
    TfStampe window(f->store.tables(), f->window.get());
    window.show();
    // TfStampe is made active explicitly before the fund field is clicked.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* fund = window.findChild<TDBEditRev*>("DBEditRev2");
    QTest::mouseClick(fund, Qt::LeftButton);
    QTest::keyClicks(fund, "12a");
    QTest::keyClick(fund, Qt::Key_Tab);
    QTRY_COMPARE(boxes.texts.size(), 1);
    // The message names both the typed text and the field it was refused for.
    QVERIFY(boxes.texts.first().contains("'12a' non è un numero valido per il campo 'Fondo al 31/12/2014'"));
    QVERIFY(backIn(&window, fund));
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(fund->selectedText(), QStringLiteral("12a"));
    // Escape here closes the print window, and no FondoAl value is stored.
    QTest::keyClick(fund, Qt::Key_Escape);
    QTRY_VERIFY(!window.isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(f->store.scalar("SELECT COUNT(*) FROM tFondiVincoli WHERE FondoAl IS NOT NULL").toInt(), 0);
}

void TestDesktop::secondStartOnTheStore()
{
#ifndef Q_OS_WIN
    // Here the program can only say that the first copy is there.
    RunningCopy first(f->store.storePath());
    // The first RunningCopy finds no other; the second finds the first; a different store path
    // finds none.
    QVERIFY(!first.otherCopyRuns());
    RunningCopy second(f->store.storePath());
    QVERIFY(second.otherCopyRuns());
    QVERIFY(!RunningCopy(f->store.path("altro.db")).otherCopyRuns());
#else
    if (!realPlatform())
        QSKIP("bringing a window to the front needs the Windows platform");
    // The first copy, then this test's own window in front, then a second start.
    QProcess first;
    // Both copies are started in the store's folder, so they open the same store.
    first.setWorkingDirectory(f->store.path("."));
    first.start(OSTREL_PROGRAM, {});
    QVERIFY(first.waitForStarted());
    RunningCopy probe(f->store.storePath());
    // bringOtherToFront is retried for up to 60 seconds, until the first copy's window is there.
    QTRY_VERIFY_WITH_TIMEOUT(probe.bringOtherToFront(), 60000);
    QApplication::setActiveWindow(f->window.get());
    f->window->activateWindow();
    // The test's own window is put in front through Qt and SetForegroundWindow, so the second
    // start has to take the foreground from it.
    SetForegroundWindow(reinterpret_cast<HWND>(f->window->winId()));
    QTRY_VERIFY(f->window->isActiveWindow());
    QProcess second;
    second.setWorkingDirectory(f->store.path("."));
    second.start(OSTREL_PROGRAM, {});
    // The second start must end by itself with exit code 0 while the first keeps running.
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    // Returns the id of the process owning the foreground window.
    auto foregroundProcess = [] {
        DWORD process = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &process);
        return qint64(process);
    };
    QTRY_COMPARE(foregroundProcess(), first.processId());
    // The first copy is killed and waited for, so it does not outlive the test.
    first.kill();
    first.waitForFinished();
#endif
}

void TestDesktop::failedStartSaysItOnce()
{
    // Started where the settings can be neither read nor written.
    TdTabelle tables("no-such-folder/Ostrel.ini");
    // guarded runs the start; a settings path in a missing folder gives exactly one box, and
    // building TfMain afterwards must add none.
    guarded([&] { tables.DataModuleCreate(); });
    QCOMPARE(f->store.boxes().shown().size(), 1);
    TfMain window(tables, false);
    QCOMPARE(f->store.boxes().shown().size(), 1);
    QVERIFY2(f->store.boxes().texts().first().contains("no-such-folder"), qPrintable(f->store.boxes().texts().first()));
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
