/*
 * Checks the F1 help: each test installs GuideHelp and replaces its opener with a lambda that only
 * collects URLs in opened, so no browser starts. pressF1 shows a window, makes it active, sends F1
 * to the focused widget or else the window itself, and returns the URL when exactly one was
 * opened. The tests map windows to a guide file and anchor, check the main menu's help action and
 * the page for message boxes, the box told when the guide is missing, and the page that sends the
 * browser to an anchor.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/GuideFolder.h"
#include "gui/app/AuditSampleWindow.h"
#include "gui/app/LoginWindow.h"
#include "gui/app/SectorsWindow.h"
#include "gui/platform/GuideHelp.h"
#include "gui/reports/AttachmentsWindow.h"
#include "gui/workspace/HistoryWindow.h"
#include "gui/workspace/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace ostrel;

// F1 asks the browser for the page of the window in use; the opener is
// replaced, so the test sees the address the browser would get.
class TestGuideHelp : public QObject {
    Q_OBJECT

    std::unique_ptr<TestStore> store;
    // Filled by the opener lambda; cleared in init and before each F1.
    QList<QUrl> opened;

    // F1 pressed on the widget with the focus in `window`, as a user does.
    QUrl pressF1(QWidget* window)
    {
        window->show();
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window))
            qWarning("window not active");
        opened.clear();
        // Without a focused widget the key goes to the window itself.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key_F1);
        // Zero or several opened URLs give an empty, invalid QUrl, which the caller reports as F1
        // opening nothing.
        return opened.size() == 1 ? opened.first() : QUrl();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true); // the page sending the browser on: not in the user's cache
    }
    void init()
    {
        store = std::make_unique<TestStore>();
        opened.clear();
        // GuideHelp is installed before the opener is replaced, in each test.
        GuideHelp::install();
        GuideHelp::opener = [this](const QUrl& url) { opened.append(url); };
    }
    void cleanup()
    {
        store.reset();
    }

    void f1OpensThePageOfTheWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("main window") << "main" << "finestra-principale.html" << "finestra-principale";
        QTest::newRow("print window") << "print" << "stampe.html" << "stampe";
        QTest::newRow("sectors' summary page") << "summary" << "riaccertamento-annuale.html" << "riepilogo";
        QTest::newRow("login window") << "login" << "archivio-ufficio.html" << "accedi";
        QTest::newRow("residue's history") << "history" << "archivio-ufficio.html" << "storia";
        QTest::newRow("auditor's sample") << "sample" << "revisore.html" << "campione";
    }
    void f1OpensThePageOfTheWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, file);
        QFETCH(QString, anchor);
        TdTabelle& tables = store->tables();
        std::unique_ptr<QWidget> w;
        if (window == u"main") {
            w = std::make_unique<TfMain>(tables, false);
        } else if (window == u"print") {
            w = std::make_unique<TfStampe>(tables);
        } else if (window == u"login") {
            w = std::make_unique<TfAccedi>();
        } else if (window == u"history") {
            w = std::make_unique<TfStoria>();
        } else if (window == u"sample") {
            w = std::make_unique<TfCampione>(tables);
        } else {
            auto sectors = std::make_unique<TfSettori>(tables);
            // refresh(true) makes the summary page current, so F1 there leads to the riepilogo
            // anchor.
            sectors->refresh(true);
            w = std::move(sectors);
        }
        const QUrl url = pressF1(w.get());
        QVERIFY2(url.isValid(), "F1 opened nothing");
        QVERIFY(url.isLocalFile());
        // cleanPath lets the local path be compared with the guide folder's path for the file.
        QCOMPARE(QDir::cleanPath(url.toLocalFile()), QDir(guideFolder()).filePath(file));
        QCOMPARE(url.fragment(), anchor);
    }

    void theMainWindowsMenuOpensItsPage()
    {
        TfMain main(store->tables(), false);
        auto* action = main.findChild<QAction*>(QStringLiteral("acGuida"));
        QVERIFY(action);
        QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F1));
        action->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().fileName(), QStringLiteral("finestra-principale.html"));
    }

    void f1OnAMessageOpensTheMessagesPage()
    {
        TfMain main(store->tables(), false);
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Attenzione"), QStringLiteral("Un messaggio"),
                        QMessageBox::Ok, &main);
        // The box is parented to the main window, yet F1 on it opens the messages page and not the
        // main window's.
        QCOMPARE(pressF1(&box).fileName(), QStringLiteral("messaggi.html"));
    }

    void aMissingGuideIsToldNotOpened()
    {
        // The test needs a guide folder that does not exist; the real opener is then restored so
        // the missing guide is noticed.
        QVERIFY2(!QFileInfo::exists(guideFolder()), "the tests' folder holds no guide");
        GuideHelp::opener = GuideHelp::openInBrowser;
        GuideHelp::open(QStringLiteral("stampe.html#stampe"));
        const QStringList texts = store->boxes().texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(QDir::toNativeSeparators(guideFolder())), qPrintable(texts.first()));
        QVERIFY(texts.first().contains(QStringLiteral("installato senza la guida")));
    }

    void theBrowserIsSentToTheAnchor()
    {
        const QUrl page = QUrl::fromLocalFile(QDir(guideFolder()).filePath(QStringLiteral("stampe.html")));
        QUrl url = page;
        url.setFragment(QStringLiteral("stampe"));
        // The jump page is a local file other than the page itself; its text holds "url=" followed
        // by the fully encoded page address and the #stampe anchor.
        const QUrl jump = GuideHelp::jumpPage(url);
        QVERIFY(jump.isLocalFile());
        QVERIFY(jump != url);
        QFile file(jump.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("url=%1#stampe").arg(page.toString(QUrl::FullyEncoded))), qPrintable(text));
    }
};

QTEST_MAIN(TestGuideHelp)
#include "tst_guidehelp.moc"
