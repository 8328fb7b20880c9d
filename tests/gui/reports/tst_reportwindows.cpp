#include "TestStore.h"

#include "core/app/DataModule.h"
#include "gui/platform/FindControl.h"
#include "gui/platform/ReportPreview.h"
#include "gui/reports/AttachmentsWindow.h"
#include "gui/reports/DetailWindow.h"
#include "gui/workspace/DBEditRev.h"
#include "reportengine/Report.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace ostrel;

class TestReportWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { store.reset(); }
    void fundEnteredThenAttachmentShowsIt();
    void refusedFundNamesItsCaption();
    void authorityEnteredThenBothAttachmentsShowIt();
    void checksButtonPreviewsTheChecks();
    void reimputedChoiceFollowsTheKind();
    void detailPrintPreviewsTheListing();
    void previewNavigatesAndFinds();

private:
    std::unique_ptr<TestStore> store;
    std::shared_ptr<PreparedReport> previewed;
};

void TestReportWindows::init()
{
    store = std::make_unique<TestStore>();
    for (const QString& name : QDir(OSTREL_TEMPLATES).entryList({"*.html"}))
        QFile::copy(QDir(OSTREL_TEMPLATES).filePath(name), store->path(name));
    store->tables().cnOstrel.exec(
        "INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Descrizione, Responsabile, Importo, "
        "ImportoBak, ResAnno2, FlCop2) VALUES (1, 2014, '7', 0, 1100, 1, '1010101', 'Spesa', 'ROSSI', 0, "
        "500, 500, 1)");
    store->restart();
    previewed.reset();
}

void TestReportWindows::fundEnteredThenAttachmentShowsIt()
{
    TfStampe window(store->tables());
    window.preview = [this](std::shared_ptr<PreparedReport> r) { previewed = std::move(r); };
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* fund = window.findChild<TDBEditRev*>("DBEditRev2");
    QTest::mouseClick(fund, Qt::LeftButton);
    QTest::keyClicks(fund, "1000,5");
    QTest::mouseClick(window.findChild<QPushButton*>("bAll52"), Qt::LeftButton);
    QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));
    QCOMPARE(store->scalar("SELECT FondoAl FROM tFondiVincoli").toDouble(), 1000.5);
    QVERIFY(previewed);
    QVERIFY(previewed->pageCount() >= 1);
    QVERIFY(previewed->findPage("1.000,50") >= 0);
    QCOMPARE(fund->text(), QStringLiteral("€ 1.000,50"));
}

void TestReportWindows::refusedFundNamesItsCaption()
{
    TfStampe window(store->tables());
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* fund = findControl<TDBEditRev>(&window, "DBEditRev2");
    QTest::mouseClick(fund, Qt::LeftButton);
    QTest::keyClicks(fund, "1.000");
    QTest::keyClick(fund, Qt::Key_Tab);
    QCOMPARE(store->boxes().shown().size(), 1);
    QVERIFY2(store->boxes().texts().first().startsWith("'1.000' non è un numero valido per il campo 'Fondo al 31/12/2014'"),
             qPrintable(store->boxes().texts().first()));
    QVERIFY(fund->hasFocus());
}

void TestReportWindows::authorityEnteredThenBothAttachmentsShowIt()
{
    TfStampe window(store->tables());
    window.preview = [this](std::shared_ptr<PreparedReport> r) { previewed = std::move(r); };
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* name = findControl<TDBEditRev>(&window, "DBEditEnte");
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, "Comune di Roccaverde");
    auto* resolution = findControl<TDBEditRev>(&window, "DBEditDeliberazione");
    QTest::mouseClick(resolution, Qt::LeftButton);
    QTest::keyClicks(resolution, "n. 45 del 28/04/2015");
    for (const char* button : {"bAll51", "bAll52"}) {
        QTest::mouseClick(findControl<QPushButton>(&window, button), Qt::LeftButton);
        QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));
        QVERIFY(previewed);
        QCOMPARE(previewed->findPage("Comune di Roccaverde"), 0);
        QCOMPARE(previewed->findPage("alla deliberazione n. 45 del 28/04/2015"), 0);
        QVERIFY(previewed->findPage("Il Responsabile del Servizio Finanziario") >= 0);
    }
    QCOMPARE(store->scalar("SELECT Ente || ' / ' || Deliberazione FROM tEnte").toString(),
             QStringLiteral("Comune di Roccaverde / n. 45 del 28/04/2015"));
}

void TestReportWindows::checksButtonPreviewsTheChecks()
{
    TfStampe window(store->tables());
    window.preview = [this](std::shared_ptr<PreparedReport> r) { previewed = std::move(r); };
    window.show();
    QTest::mouseClick(findControl<QPushButton>(&window, "bVerifiche"), Qt::LeftButton);
    QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));
    QVERIFY(previewed);
    QCOMPARE(previewed->title(), QStringLiteral("Verifiche prima della firma degli allegati 5/1 e 5/2"));
    // The one residue is split but has no cause for its re-imputed amount.
    QVERIFY(previewed->findPage("Causale reimputazione") >= 0);
}

void TestReportWindows::reimputedChoiceFollowsTheKind()
{
    TfDettaglio window(store->tables());
    window.show();
    QVERIFY(!window.RadioGroup3Box->isVisible());
    QTest::mouseClick(window.RadioButton2, Qt::LeftButton);
    QVERIFY(window.RadioGroup3Box->isVisible());
    window.RadioGroup3->button(1)->click();
    QTest::mouseClick(window.RadioButton1, Qt::LeftButton);
    QVERIFY(!window.RadioGroup3Box->isVisible());
    QTest::mouseClick(window.RadioButton2, Qt::LeftButton);
    QCOMPARE(window.RadioGroup3->checkedId(), 0);
}

void TestReportWindows::detailPrintPreviewsTheListing()
{
    TfDettaglio window(store->tables());
    window.preview = [this](std::shared_ptr<PreparedReport> r) { previewed = std::move(r); };
    window.show();
    QTest::mouseClick(window.RadioButton2, Qt::LeftButton);
    window.RadioButton5->setChecked(true);
    window.bbStampaClick();
    QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));
    QVERIFY(previewed);
    QCOMPARE(previewed->title(), QStringLiteral("STAMPA DETTAGLIO USCITE - SENZA ELIMINATI"));
    QVERIFY(previewed->findPage("Spesa") >= 0);
}

void TestReportWindows::previewNavigatesAndFinds()
{
    Report report;
    QString html = "<html><head><title>Prova</title></head><body>";
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>riga %1</p>").arg(i);
    report.setTemplateText(html + "<p>FINE</p></body></html>");
    ReportPreview preview(report.prepare());
    QVERIFY(preview.findChild<QWidget*>() != nullptr);
    QCOMPARE(preview.currentPage(), 0);
    QVERIFY(preview.find("FINE"));
    QVERIFY(preview.currentPage() > 0);
    preview.showPage(0);
    preview.setZoom(2.0);
    QCOMPARE(preview.zoom(), 2.0);
    QVERIFY(!preview.find("assente"));
}

QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
