/*
 * Drives the program's print windows (TfStampe, TfDettaglio, TfStampeEsercizio) and ReportPreview
 * with simulated clicks and keys on a test store. It then checks the stored values, the message
 * boxes shown and the prepared report. init builds a new TestStore for each test, copies the HTML
 * templates into it and inserts one expenditure residue of 2014; cleanup drops the store. Tests
 * replace a window's preview hook with a lambda that keeps the report in previewed, so its pages
 * can be searched. The spreadsheet tests replace SheetOutput::askPath to supply the file name.
 */
#include "TestStore.h"
#include "YearFixture.h"

#include "core/app/DataModule.h"
#include "core/platform/Errors.h"
#include "gui/platform/FindControl.h"
#include "gui/platform/ReportPreview.h"
#include "gui/reports/AttachmentsWindow.h"
#include "gui/reports/DetailWindow.h"
#include "gui/reports/SheetOutput.h"
#include "gui/reports/YearDocumentsWindow.h"
#include "gui/workspace/DBEditRev.h"
#include "core/xlsx/XlsxReader.h"
#include "reportengine/Report.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace ostrel;

class TestReportWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { store.reset(); }
    void fundEnteredThenAttachmentShowsIt();
    void refusedFundNamesItsCaption();
    void authorityEnteredThenBothAttachmentsShowIt();
    void fundLeftByClosingTheWindow_data();
    void fundLeftByClosingTheWindow();
    void checksButtonPreviewsTheChecks();
    void reimputedChoiceFollowsTheKind();
    void detailOpensOnTheMainWindowsTab();
    void detailPrintPreviewsTheListing();
    void previewFindsMarksAndZooms();
    void printCanBeCancelled();
    void sheetChoiceWritesTheDocument_data();
    void sheetChoiceWritesTheDocument();
    void yearWindowPrintsTheYearsDocuments_data();
    void yearWindowPrintsTheYearsDocuments();
    void yearWindowRefusesInTheExtraordinaryStore();

private:
    // A store of year 2024 in place of the one init() made.
    void useYearStore();
    // Recreated by init for every test and reset by cleanup, so no test sees another's rows or
    // files.
    std::unique_ptr<TestStore> store;
    // The last report a window handed to its preview hook. It is reset in init so that a report
    // from an earlier test cannot satisfy a later QVERIFY(previewed).
    std::shared_ptr<PreparedReport> previewed;
};

void TestReportWindows::init()
{
    store = std::make_unique<TestStore>();
    // The reports are built from the HTML templates in the store's folder, so every template is
    // copied there before any window prints.
    for (const QString& name : QDir(OSTREL_TEMPLATES).entryList({"*.html"}))
        QFile::copy(QDir(OSTREL_TEMPLATES).filePath(name), store->path(name));
    // One expenditure residue of 2014 described as 'Spesa'. It is the row that the detail listing
    // and the checks report show later.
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
    // Keeps the prepared report instead of showing it, so the test can search its pages.
    window.preview = [this](std::shared_ptr<PreparedReport> r) { previewed = std::move(r); };
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* fund = window.findChild<TDBEditRev*>("DBEditRev2");
    QTest::mouseClick(fund, Qt::LeftButton);
    // Typed with the decimal comma: stored as 1000.5, shown back as "€ 1.000,50".
    QTest::keyClicks(fund, "1000,5");
    // By the time this click returns, the typed fund must already be in tFondiVincoli and in the
    // printed attachment.
    QTest::mouseClick(window.findChild<QPushButton*>("bAll52"), Qt::LeftButton);
    // Any box shown here would be a refusal or an error; its texts become the failure message.
    QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));
    QCOMPARE(store->scalar("SELECT FondoAl FROM tFondiVincoli").toDouble(), 1000.5);
    QVERIFY(previewed);
    QVERIFY(previewed->pageCount() >= 1);
    // The report prints the fund in the Italian number format, with a dot for thousands and a
    // comma for decimals.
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
    // With the comma as decimal mark, "1.000" is not a valid number, so leaving the edit by Tab
    // must be refused.
    QTest::keyClicks(fund, "1.000");
    QTest::keyClick(fund, Qt::Key_Tab);
    // Exactly one box appears, its text naming the field by its caption, and the focus stays in
    // the edit for correction.
    QCOMPARE(store->boxes().shown().size(), 1);
    QVERIFY2(store->boxes().texts().first().startsWith("'1.000' non è un numero valido per il campo 'Fondo al 31/12/2014'"),
             qPrintable(store->boxes().texts().first()));
    QVERIFY(fund->hasFocus());
}

void TestReportWindows::fundLeftByClosingTheWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stored");
    QTest::newRow("Esc") << "Esc" << "1000,5" << true;
    QTest::newRow("close box") << "close" << "1000,5" << true;
    QTest::newRow("Esci") << "Esci" << "1000,5" << true;
    // "12a" is not a number, so closing by Esc must neither store it nor close the window.
    QTest::newRow("Esc, refused text") << "Esc" << "12a" << false;
}

void TestReportWindows::fundLeftByClosingTheWindow()
{
    QFETCH(QString, how);
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    TfStampe window(store->tables());
    // Shows and activates the window and returns whether it became active; used first to open it
    // and later to reopen it after it was closed.
    auto showAgain = [&] {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    };
    QVERIFY(showAgain());
    auto* fund = findControl<TDBEditRev>(&window, "DBEditRev2");
    QTest::mouseClick(fund, Qt::LeftButton);
    QTest::keyClicks(fund, typed);
    if (how == "Esc")
        QTest::keyClick(fund, Qt::Key_Escape);
    else if (how == "close")
        window.close();
    else
        QTest::mouseClick(findControl<QPushButton>(&window, "bbEsci"), Qt::LeftButton);
    if (!stored) { // told once, and the window stays with the text to mend
        QCOMPARE(store->boxes().shown().size(), 1);
        QVERIFY(window.isVisible());
        QVERIFY(fund->hasFocus());
        QCOMPARE(fund->text(), typed);
        // No row of tFondiVincoli has a FondoAl, so nothing of the refused text was written.
        QVERIFY(store->scalar("SELECT COUNT(*) FROM tFondiVincoli WHERE FondoAl IS NOT NULL").toInt() == 0);
        return;
    }
    QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));
    QVERIFY(!window.isVisible());
    QCOMPARE(store->scalar("SELECT FondoAl FROM tFondiVincoli").toDouble(), 1000.5);
    // Shown again, the edit shows what is stored.
    QVERIFY(showAgain());
    QCOMPARE(fund->text(), QStringLiteral("€ 1.000,50"));
    // On reopening, tFondiVincoli is not left in edit mode, so the edit shows the stored value and
    // not a pending one.
    QVERIFY(!store->tables().tFondiVincoli.isEditing());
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
    // The authority and resolution are entered once, yet both attachments must print them.
    for (const char* button : {"bAll51", "bAll52"}) {
        QTest::mouseClick(findControl<QPushButton>(&window, button), Qt::LeftButton);
        QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));
        QVERIFY(previewed);
        // Unlike the other findPage checks, which accept any page (>= 0), these two texts must be
        // on the first page, index 0.
        QCOMPARE(previewed->findPage("Comune di Roccaverde"), 0);
        QCOMPARE(previewed->findPage("alla deliberazione n. 45 del 28/04/2015"), 0);
        QVERIFY(previewed->findPage("Il Responsabile del Servizio Finanziario") >= 0);
    }
    // Both edits land in the single row of tEnte, so one concatenated value checks both.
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
    // The reimputed choice group is hidden until RadioButton2, the expenditure kind, is checked.
    QVERIFY(!window.RadioGroup3Box->isVisible());
    QTest::mouseClick(window.RadioButton2, Qt::LeftButton);
    QVERIFY(window.RadioGroup3Box->isVisible());
    // Picks id 1 so the test can see that the choice does not survive leaving the expenditure
    // kind.
    window.RadioGroup3->button(1)->click();
    QTest::mouseClick(window.RadioButton1, Qt::LeftButton);
    QVERIFY(!window.RadioGroup3Box->isVisible());
    QTest::mouseClick(window.RadioButton2, Qt::LeftButton);
    // After switching to RadioButton1 and back, the group is reset to id 0 and the earlier choice
    // of 1 is lost.
    QCOMPARE(window.RadioGroup3->checkedId(), 0);
}

void TestReportWindows::detailOpensOnTheMainWindowsTab()
{
    TfDettaglio window(store->tables());
    struct Shown {
        bool expenditures;
        bool reimputedVisible;
        int reimputed;
    };
    QList<Shown> shown;
    auto showFor = [&](ResidueKind kind) {
        // The zero timer fires once showFor's event loop runs. It records the window's state as
        // shown, then rejects the window so that showFor returns.
        QTimer::singleShot(0, &window, [&] {
            shown.append({window.RadioButton2->isChecked(), window.RadioGroup3Box->isVisible(),
                          window.RadioGroup3->checkedId()});
            window.reject();
        });
        window.showFor(kind);
    };
    showFor(ResidueKind::Expenditure);
    // Set between the first and second showFor so that the second call can prove a repeated kind
    // keeps it, while the third, for revenue, hides the group.
    window.RadioGroup3->button(1)->setChecked(true);
    showFor(ResidueKind::Expenditure); // the same kind keeps its choices
    showFor(ResidueKind::Revenue);
    QCOMPARE(shown.size(), 3);
    QVERIFY(shown[0].expenditures && shown[0].reimputedVisible);
    QVERIFY(shown[1].expenditures);
    QCOMPARE(shown[1].reimputed, 1);
    QVERIFY(!shown[2].expenditures && !shown[2].reimputedVisible);
}

void TestReportWindows::detailPrintPreviewsTheListing()
{
    TfDettaglio window(store->tables());
    bool progressGone = false;
    window.preview = [&](std::shared_ptr<PreparedReport> r) {
        // The hook runs when the listing is ready; by then the progress dialog named
        // reportProgress must no longer be a child of the window.
        progressGone = !window.findChild<QProgressDialog*>("reportProgress");
        previewed = std::move(r);
    };
    window.show();
    QTest::mouseClick(window.RadioButton2, Qt::LeftButton);
    // RadioButton5 selects the listing without eliminated residues, which the title checked below
    // reflects.
    window.RadioButton5->setChecked(true);
    window.bbStampaClick();
    QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));
    QVERIFY(previewed);
    QCOMPARE(previewed->title(), QStringLiteral("STAMPA DETTAGLIO USCITE - SENZA ELIMINATI"));
    QVERIFY(previewed->findPage("Spesa") >= 0);
    QVERIFY2(progressGone, "the progress dialog stays over the preview");
}

void TestReportWindows::previewFindsMarksAndZooms()
{
    Report report;
    QString html = "<html><head><title>Prova</title></head><body>";
    // Two hundred short paragraphs spread the report over several pages, so find and findNext have
    // later pages to move to; "FINE" ends the last one.
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>riga %1</p>").arg(i);
    report.setTemplateText(html + "<p>FINE</p></body></html>");
    const auto prepared = report.prepare();
    ReportPreview preview(prepared);
    QCOMPARE(preview.currentPage(), 0);
    // Every match of the page is marked; "Trova successivo" goes on from
    // the next page, and round to the first.
    QVERIFY(preview.find("RIGA 1"));
    QCOMPARE(preview.currentPage(), 0);
    // The search ignores case: "RIGA 1" matches the lowercase riga 1 and riga 10 to riga 19 on the
    // first page, eleven marks at least.
    QVERIFY(preview.matches().size() >= 11); // riga 1, riga 10 … riga 19
    // findNext continues from the page after the current one, so it lands past page 0.
    QVERIFY(preview.findNext());
    const int second = preview.currentPage();
    QVERIFY(second > 0);
    QVERIFY(!preview.matches().isEmpty());
    QVERIFY(preview.find("FINE"));
    // "FINE" is only on the last page, index pageCount() - 1, and only once.
    QCOMPARE(preview.currentPage(), prepared->pageCount() - 1);
    QCOMPARE(preview.matches().size(), 1);
    QVERIFY(preview.findNext()); // the only page: found again
    // A text found nowhere returns false and clears the marks of the previous search.
    QVERIFY(!preview.find("assente"));
    QVERIFY(preview.matches().isEmpty());

    auto* zoom = findControl<QComboBox>(&preview, "zoom");
    preview.setZoom(2.0);
    QCOMPARE(preview.zoom(), 2.0);
    QCOMPARE(zoom->currentText(), QString("200 %"));
    // Whole-page fit depends on the widget's size, so the window gets a fixed size and must be
    // exposed before that fit is chosen.
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(900, 700);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    zoom->setCurrentText("Pagina intera");
    // setCurrentText does not emit textActivated, which Qt emits only for a user's choice, so the
    // signal is emitted by hand to run the preview's handler.
    emit zoom->textActivated("Pagina intera");
    const double whole = preview.zoom();
    QVERIFY(whole < 1.0);
    // After fitting, the combo shows the computed zoom as a rounded percentage, e.g. 0.62 becomes
    // "62 %".
    QCOMPARE(zoom->currentText(), QStringLiteral("%1 %").arg(qRound(whole * 100)));
    preview.setFit(ReportPreview::Fit::Width);
    // Fitting the width gives a larger scale than fitting the whole page, which must fit the
    // height as well.
    QVERIFY(preview.zoom() > whole);
}

void TestReportWindows::printCanBeCancelled()
{
    // The recursive query adds 599 residues, with Id 2 to 600, beside the one from init. This
    // gives a listing large enough that the progress dialog is there when the timer looks for it.
    store->tables().cnOstrel.exec(
        "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Descrizione, Importo, ImportoBak) "
        "SELECT i, 2014, i, 0, 1100, 1, '1010101', 'Spesa', 0, 100 FROM n");
    TfDettaglio window(store->tables());
    window.preview = [this](std::shared_ptr<PreparedReport> r) { previewed = std::move(r); };
    window.show();
    QTest::mouseClick(window.RadioButton2, Qt::LeftButton);
    QString cancel;
    // Runs in the event loop while bbStampaClick prepares the listing. It finds the progress
    // dialog, records its button's text and cancels it.
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<QProgressDialog*>("reportProgress");
        QVERIFY(dialog);
        cancel = dialog->findChild<QPushButton*>()->text();
        dialog->cancel();
    });
    // Cancelling ends bbStampaClick with an EAbort exception, and no report reaches the preview
    // hook.
    QVERIFY_THROWS_EXCEPTION(EAbort, window.bbStampaClick());
    // The Italian "Annulla" shows that the progress dialog's button is translated.
    QCOMPARE(cancel, QString("Annulla"));
    QVERIFY(!previewed);
}

void TestReportWindows::sheetChoiceWritesTheDocument_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("dettaglio") << "bbStampa" << "STAMPA DETTAGLIO USCITE - TUTTI GLI IMPORTI.xlsx"
                               << "Dettaglio uscite";
    QTest::newRow("allegato 5/1") << "bAll51" << "Allegato 5-1 - Determinazione del fondo pluriennale vincolato.xlsx"
                                  << "Allegato 5-1";
    QTest::newRow("allegato 5/2") << "bAll52" << "Allegato 5-2 - Risultato di amministrazione.xlsx"
                                  << "Allegato 5-2";
    QTest::newRow("verifiche") << "bVerifiche" << "Verifiche prima della firma degli allegati 5-1 e 5-2.xlsx"
                               << "Verifiche";
}

// "Foglio di calcolo (XLSX)" makes the print buttons ask for a file and
// write the document there instead of showing it; no name, no file.
void TestReportWindows::sheetChoiceWritesTheDocument()
{
    QFETCH(QString, button);
    QFETCH(QString, suggested);
    QFETCH(QString, sheet);
    TfDettaglio detail(store->tables());
    TfStampe attachments(store->tables());
    // The "bbStampa" row belongs to the detail window and the other rows to the attachments
    // window, each with its own SheetOutput.
    QWidget* window = button == u"bbStampa" ? static_cast<QWidget*>(&detail) : &attachments;
    SheetOutput* output = button == u"bbStampa" ? detail.StampaSu : attachments.StampaSu;
    detail.preview = attachments.preview = [this](std::shared_ptr<PreparedReport> r) { previewed = std::move(r); };
    window->show();
    if (button == u"bbStampa")
        QTest::mouseClick(detail.RadioButton2, Qt::LeftButton);
    // Chooses the spreadsheet output; the click point is on the radio button's circle, for the
    // reason given further down.
    QTest::mouseClick(output->sheet, Qt::LeftButton, {}, QPoint(8, 10));
    QString asked;
    QString answer;
    // Stands in for the file prompt: it records the suggested name and returns answer, which is
    // empty on the first click, so nothing is written and no box appears.
    output->askPath = [&](const QString& name) {
        asked = name;
        return answer;
    };
    auto click = [&] {
        if (auto* push = window->findChild<QPushButton*>(button))
            QTest::mouseClick(push, Qt::LeftButton);
        else
            QTest::mouseClick(window->findChild<QAbstractButton*>(button), Qt::LeftButton);
    };
    click();
    // The suggested name is the report title with "/" turned into "-" and ".xlsx" added, e.g.
    // "Allegato 5/1 …" becomes "Allegato 5-1 ….xlsx".
    QCOMPARE(asked, suggested);
    QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));

    // A path without extension: the document is written to it with ".xlsx" appended.
    answer = store->path(QStringLiteral("documento"));
    click();
    QVERIFY(!previewed);
    const QString written = answer + QStringLiteral(".xlsx");
    // The only box reports the written path in the platform's native separators.
    QCOMPARE(store->boxes().texts(), QStringList{"Foglio di calcolo scritto: " + QDir::toNativeSeparators(written)});
    XlsxReader reader(written);
    // Each of these documents writes a single sheet, named as in the data row.
    QCOMPARE(reader.sheetNames(), QStringList{sheet});

    // Back on "Anteprima", the same button shows the preview.
    // On its circle: a radio button takes clicks on its circle and caption only.
    QTest::mouseClick(output->preview, Qt::LeftButton, {}, QPoint(8, 10));
    click();
    QVERIFY(previewed);
}

void TestReportWindows::useYearStore()
{
    // One at a time: a store puts the current folder back as it goes.
    store.reset();
    store = std::make_unique<TestStore>();
    for (const QString& name : QDir(OSTREL_TEMPLATES).entryList({"*.html"}))
        QFile::copy(QDir(OSTREL_TEMPLATES).filePath(name), store->path(name));
    // Turns the new store into one of year 2024 filled from the year fixture, after the templates
    // are copied into it.
    makeYearStore(*store, 2024, QStringLiteral(OSTREL_YEAR_FIXTURE));
}

void TestReportWindows::yearWindowPrintsTheYearsDocuments_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("printed"); // a text of the preview
    QTest::addColumn<QStringList>("sheets");
    QTest::newRow("by-year") << "bbyyear" << "Totale residui attivi (2 residui)"
                             << QStringList{"Residui attivi", "Residui passivi"};
    QTest::newRow("eliminations") << "beliminations" << "Totale per causa: Stralcio (1 residui)"
                                  << QStringList{"Residui attivi", "Residui passivi"};
    // Each row names the window's button, a text its preview must contain and the sheet names of
    // its spreadsheet.
    QTest::newRow("reimputations") << "breimputations" << "Totale oltre il 2027 (2 quote)"
                                   << QStringList{"Residui attivi", "Residui passivi"};
    QTest::newRow("stralcio") << "bstralcio" << "Rossi Mario" << QStringList{"Crediti stralciati"};
    QTest::newRow("fpv") << "bfpv" << "1.650,25" << QStringList{"Fondo pluriennale"};
    QTest::newRow("variation") << "bvariation" << "Differenza tra entrate e spese" << QStringList{"Variazione"};
    QTest::newRow("checks") << "bchecks" << "Rette della mensa 2015" << QStringList{"Verifiche"};
}

// Each button previews its document read from the store, or writes it as a
// spreadsheet under its title.
void TestReportWindows::yearWindowPrintsTheYearsDocuments()
{
    QFETCH(QString, button);
    QFETCH(QString, printed);
    QFETCH(QStringList, sheets);
    // init's store holds the extraordinary reassessment of 2014, where TfStampeEsercizio refuses
    // to print (see the last test), so a year store replaces it.
    useYearStore();
    TfStampeEsercizio window(store->tables());
    window.preview = [this](std::shared_ptr<PreparedReport> r) { previewed = std::move(r); };
    window.show();
    // The window's heading follows the store's year, 2024.
    QCOMPARE(window.Riaccertamento->text(), QStringLiteral("Riaccertamento ordinario dei residui al 31/12/2024"));
    auto* push = findControl<QPushButton>(&window, qPrintable(button));
    QTest::mouseClick(push, Qt::LeftButton);
    QVERIFY2(store->boxes().shown().isEmpty(), qPrintable(store->boxes().texts().join('\n')));
    QVERIFY(previewed);
    QVERIFY(previewed->title().contains(QStringLiteral("31/12/2024")));
    QVERIFY2(previewed->findPage(printed) >= 0, qPrintable(printed));

    previewed.reset();
    // Switches to spreadsheet output. This time askPath returns a name that already has its
    // extension.
    QTest::mouseClick(window.StampaSu->sheet, Qt::LeftButton, {}, QPoint(8, 10));
    QString asked;
    window.StampaSu->askPath = [&](const QString& name) {
        asked = name;
        return store->path(QStringLiteral("documento.xlsx"));
    };
    QTest::mouseClick(push, Qt::LeftButton);
    QVERIFY(!previewed);
    // The suggested name carries the date with dashes, 31-12-2024, where the title has 31/12/2024.
    QVERIFY2(asked.contains(QStringLiteral("31-12-2024")), qPrintable(asked));
    XlsxReader reader(store->path(QStringLiteral("documento.xlsx")));
    // Some documents write two sheets, one for revenue and one for expenditure residues.
    QCOMPARE(reader.sheetNames(), sheets);
}

void TestReportWindows::yearWindowRefusesInTheExtraordinaryStore()
{
    // Runs on init's 2014 store. The one box lists the prints that store allows, and nothing
    // reaches the preview.
    TfStampeEsercizio window(store->tables());
    window.preview = [this](std::shared_ptr<PreparedReport> r) { previewed = std::move(r); };
    window.show();
    QTest::mouseClick(findControl<QPushButton>(&window, "bfpv"), Qt::LeftButton);
    QVERIFY(!previewed);
    QCOMPARE(store->boxes().texts(),
             QStringList{"La stampa \"fpv\" è del riaccertamento ordinario di un esercizio: l'archivio contiene il "
                         "riaccertamento straordinario dei residui al 31/12/2014, le cui stampe sono detail, all51, "
                         "all52, checks."});
}

QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
