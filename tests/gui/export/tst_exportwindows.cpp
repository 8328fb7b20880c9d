/*
 * Tests TfParam, the window of the accounting database's connection parameters, and TfExport, each
 * on a fresh TestStore. init builds a store and a TfParam on its tables and ini path; the show
 * helper makes the window active before any key or mouse input is sent. The tests cover how the
 * Host string is split into the server field Edit1 and the port field Edit2 and written back on
 * close, the port's digit filter and spin buttons, the browse dialog replaced by a lambda, how a
 * failed connection is reported, and the export window writing text files or showing the
 * parameters when it cannot connect. The double-click test needs a real server named in
 * OSTREL_TEST_ACCOUNTING_HOST and is skipped otherwise.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/AnsiCodec.h"
#include "gui/app/ParametersWindow.h"
#include "gui/export/ExportWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace ostrel;

class TestExportWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hostIsSplit_data();
    void hostIsSplit();
    void blankHostDoesNothing();
    void portTakesDigitsOnly();
    void browseTakesTheComputerName_data();
    void browseTakesTheComputerName();
    void browseOfAnUnreachableServer();
    void failedConnectionSaysWhy();
    void doubleClickConnectsWithTheRowsUser();
    void exportWindowWritesTheTextFiles();
    void exportWindowShowsParametersWhenNotConnected();

private:
    void show();
    std::unique_ptr<TestStore> store;
    std::unique_ptr<TfParam> param;
};

void TestExportWindows::init()
{
    store = std::make_unique<TestStore>();
    store->tables();
    param = std::make_unique<TfParam>(store->tables(), store->iniPath());
}

void TestExportWindows::cleanup()
{
    param.reset();
    store.reset();
}

void TestExportWindows::show()
{
    param->show();
    // QVERIFY in this void helper returns only from the helper, so a window that never becomes
    // active fails the test while the caller's remaining lines still run.
    QApplication::setActiveWindow(param.get());
    QVERIFY(QTest::qWaitForWindowActive(param.get()));
}

void TestExportWindows::hostIsSplit_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<QString>("written");
    // "SERVER:1522" is split at the colon and written back unchanged; "SERVER" without a colon
    // lands wholly in the port field with an empty server, and is written back as ":SERVER".
    QTest::newRow("host and port") << "SERVER:1522" << "SERVER" << "1522" << "SERVER:1522";
    QTest::newRow("no colon") << "SERVER" << "" << "SERVER" << ":SERVER";
}

void TestExportWindows::hostIsSplit()
{
    QFETCH(QString, host);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(QString, written);
    store->tables().Host = host;
    show();
    QCOMPARE(param->Edit1->text(), edit1);
    QCOMPARE(param->Edit2->text(), edit2);
    QCOMPARE(param->MaskEdit1->text(), QStringLiteral("KESTRA481307"));
    QCOMPARE(param->StaticText1->text(), QStringLiteral(" KESTRA NON CONNESSA "));
    // Dark red text marks the not-connected state; the connected state uses dark green, (0, 128,
    // 0).
    QCOMPARE(param->StaticText1->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    QTest::mouseClick(param->findChild<QPushButton*>("bbChiudi"), Qt::LeftButton);
    QVERIFY(!param->isVisible());
    // The ini file holds three lines: the store path, the host as written, and the user in
    // MaskEdit1.
    QCOMPARE(Ansi::readLines(store->iniPath()), (QStringList{store->storePath(), written, "KESTRA481307"}));
    QCOMPARE(store->tables().Host, written);
}

void TestExportWindows::blankHostDoesNothing()
{
    store->tables().Host = "  :1521";
    show();
    param->Edit1->setText("   ");
    // With a server part of blanks only, the connect button sets no server on the connection and
    // leaves Host as it was.
    QTest::mouseClick(param->findChild<QToolButton*>("SpeedButton1"), Qt::LeftButton);
    QVERIFY(store->tables().acKestra.server().isEmpty()); // nothing was set
    QCOMPARE(store->tables().Host, QStringLiteral("  :1521"));
}

void TestExportWindows::portTakesDigitsOnly()
{
    show();
    param->Edit2->clear();
    // Non-digits are dropped as they are typed: "15a2x1" becomes "1521".
    QTest::keyClicks(param->Edit2, "15a2x1");
    QCOMPARE(param->Edit2->text(), QStringLiteral("1521"));
    // The up button raises the port by one; the down button at 0 leaves it at 0.
    QTest::mouseClick(param->findChild<QToolButton*>("UpDown1Up"), Qt::LeftButton);
    QCOMPARE(param->Edit2->text(), QStringLiteral("1522"));
    param->Edit2->setText("0");
    QTest::mouseClick(param->findChild<QToolButton*>("UpDown1Down"), Qt::LeftButton);
    QCOMPARE(param->Edit2->text(), QStringLiteral("0"));
}

void TestExportWindows::browseTakesTheComputerName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("host");
    // A cancelled dialog returns an empty string, and the other row returns only the two leading
    // backslashes; both leave Edit1 at LOCALHOST and show no box.
    QTest::newRow("cancelled") << "" << "LOCALHOST";
    QTest::newRow("only backslashes") << "\\\\" << "LOCALHOST";
}

void TestExportWindows::browseTakesTheComputerName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, host);
    show();
    QString asked;
    // The lambda records the title and start folder it was called with and returns the row's
    // choice in place of the real dialog.
    param->BrowseDialog = [&](const QString& title, const QString& folder) {
        asked = title + "|" + folder;
        return chosen;
    };
    QTest::mouseClick(param->findChild<QToolButton*>("bbBrowse"), Qt::LeftButton);
    // The start folder in C++ escapes is two backslashes.
    QCOMPARE(asked, QStringLiteral("Ricerca Server Kestra|\\\\"));
    QCOMPARE(param->Edit1->text(), host);
    QVERIFY(store->boxes().shown().isEmpty());
}

void TestExportWindows::browseOfAnUnreachableServer()
{
    show();
    param->Edit2->setText("1"); // nothing listens there
    param->BrowseDialog = [](const QString&, const QString&) { return QStringLiteral("\\\\127.0.0.1"); };
    // qputenv stays set for the rest of the process, so the tests that follow also see the QPSQL
    // driver.
    qputenv("OSTREL_ACCOUNTING_DRIVER", "QPSQL");
    QTest::mouseClick(param->findChild<QToolButton*>("bbBrowse"), Qt::LeftButton);
    QCOMPARE(store->boxes().texts().size(), 1);
    // The single box joins the general message on choosing the server with the connection error,
    // which names host and port.
    QVERIFY2(store->boxes().texts().first().startsWith(
                 "Si è verificato un problema durante la scelta del server Kestra.\n\nImpossibile connettersi alla "
                 "banca dati di Kestra su 127.0.0.1:1: il server 127.0.0.1 non accetta connessioni alla porta 1: "),
             qPrintable(store->boxes().texts().first()));
    // When the chosen server cannot be reached, Edit1 keeps its previous value.
    QCOMPARE(param->Edit1->text(), QStringLiteral("LOCALHOST"));
}

void TestExportWindows::failedConnectionSaysWhy()
{
    qputenv("OSTREL_ACCOUNTING_DRIVER", "QPSQL");
    show();
    param->Edit1->setText("127.0.0.1");
    param->Edit2->setText("1"); // nothing listens there
    QTest::mouseClick(param->findChild<QToolButton*>("SpeedButton1"), Qt::LeftButton);
    QCOMPARE(param->StaticText1->text(), QStringLiteral(" KESTRA NON CONNESSA "));
    QCOMPARE(param->StaticText1->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // A failed connection from the connect button is reported only in lbMotivo, visible and in a
    // smaller font than the status, and shows no box.
    QVERIFY2(param->lbMotivo->text().startsWith("il server 127.0.0.1 non accetta connessioni alla porta 1: "),
             qPrintable(param->lbMotivo->text()));
    QVERIFY(param->lbMotivo->isVisible());
    QVERIFY(param->lbMotivo->font().pixelSize() < param->StaticText1->font().pixelSize());
    QVERIFY(store->boxes().shown().isEmpty());
}

void TestExportWindows::doubleClickConnectsWithTheRowsUser()
{
    const QString host = qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST");
    if (host.isEmpty())
        QSKIP("no accounting server (run scripts/test)");
    qputenv("OSTREL_ACCOUNTING_DRIVER", "QPSQL");
    TdTabelle& t = store->tables();
    t.Host = host;
    // The connection is opened before the window shows, so the window starts in the connected
    // state with the grid filled.
    QVERIFY(t.ApriKestra(host));
    show();
    QCOMPARE(param->StaticText1->text(), QStringLiteral(" KESTRA CONNESSA "));
    QCOMPARE(param->StaticText1->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QTableView* grid = param->DBGrid1;
    QCOMPARE(grid->model()->rowCount(), 3);
    // Three rows are listed and the current row starts on the first one shown.
    QCOMPARE(grid->currentIndex().data().toString(), QStringLiteral("COMUNE DI ROCCABRUNA"));
    int vallefonda = -1;
    for (int row = 0; row < 3; ++row)
        if (grid->model()->index(row, 0).data().toString() == "COMUNE DI VALLEFONDA")
            vallefonda = row;
    QVERIFY(vallefonda >= 0);
    const QRect cell = grid->visualRect(grid->model()->index(vallefonda, 0));
    // The single click selects the row; the double-click then connects with that row's user, which
    // also lands in MaskEdit1.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(param->MaskEdit1->text(), QStringLiteral("KESTRA481308"));
    QVERIFY(t.acKestra.isConnected());
    QCOMPARE(t.acKestra.username(), QStringLiteral("KESTRA481308"));
    QCOMPARE(param->StaticText1->text(), QStringLiteral(" KESTRA CONNESSA "));
    QCOMPARE(param->lbMotivo->text(), QString());
    param->close();
    // Closing the window writes the new user as the third ini line.
    QCOMPARE(Ansi::readLines(store->iniPath()).value(2), QStringLiteral("KESTRA481308"));
    t.acKestra.close();
}

void TestExportWindows::exportWindowWritesTheTextFiles()
{
    // One residue of 2014 is inserted, so entrate.txt holds one record and uscite.txt none.
    store->tables().cnOstrel.exec("INSERT INTO tEntrate (Id, Numero, Anno, ImportoBak) VALUES (1, '5', 2014, 10)");
    TfExport window(store->tables(), *param, "Ostrel");
    // The yes is queued for the question bbExportFileClick asks before writing.
    store->boxes().queueAnswer(true);
    window.bbExportFileClick();
    QCOMPARE(store->boxes().texts().last(),
             QStringLiteral("-> Kemo: Esportazione terminata.\n\nFile scritti nella cartella %1:\n"
                            "entrate.txt (1 residuo)\nuscite.txt (0 residui)")
                 .arg(QDir::toNativeSeparators(QFileInfo(store->path("entrate.txt")).absolutePath())));
    QFile file(store->path("entrate.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().size(), 368 + 2);
}

void TestExportWindows::exportWindowShowsParametersWhenNotConnected()
{
    // A host of a single blank gives no server address, so connecting fails before any network
    // attempt.
    store->tables().Host = " ";
    TfExport window(store->tables(), *param, "Ostrel");
    bool parametersShown = false;
    QString reason;
    // Closed once it shows, whenever that is.
    QTimer watch;
    // The check runs from the timer, on events processed while bbExportDbClick is still running,
    // because the parameters window is shown within that call; every 10 ms it looks whether it is
    // visible yet.
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!param->isVisible())
            return;
        parametersShown = true;
        reason = param->lbMotivo->text();
        param->close();
    });
    watch.start();
    window.bbExportDbClick();
    watch.stop();
    QVERIFY(parametersShown);
    QCOMPARE(reason, QStringLiteral("non è indicato l'indirizzo del server"));
    // Exactly one box is shown; it opens with the general message and ends with the same reason
    // the parameters window showed in lbMotivo.
    QCOMPARE(store->boxes().shown().size(), 1);
    QVERIFY(store->boxes().texts().first().startsWith(
        "Non è stato possibile accedere alla banca dati di Kestra. Controllare nei parametri, oppure il file Ostrel.ini."));
    QVERIFY(store->boxes().texts().first().endsWith("\n\n" "Impossibile connettersi alla banca dati di Kestra: " + reason));
}

QTEST_MAIN(TestExportWindows)
#include "tst_exportwindows.moc"
