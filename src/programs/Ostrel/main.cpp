#include "core/app/DataModule.h"
#include "core/app/ItalianSettings.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreCopies.h"
#include "core/app/StoreHold.h"

#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/MessageBoxes.h"
#include "gui/app/AuditSampleWindow.h"
#include "gui/app/CopiesWindow.h"
#include "gui/app/ImportWindow.h"
#include "gui/app/LoginWindow.h"
#include "gui/app/ParametersWindow.h"
#include "gui/app/SectorsWindow.h"
#include "gui/app/WorklistWindow.h"
#include "gui/platform/GuideHelp.h"
#include "gui/platform/RunningCopy.h"
#include "gui/platform/Translations.h"
#include "gui/platform/WidgetMessageBoxes.h"

#include "gui/export/ExportWindow.h"
#include "gui/reports/AttachmentsWindow.h"
#include "gui/reports/DetailWindow.h"
#include "gui/reports/YearDocumentsWindow.h"
#include "gui/workspace/LegendWindow.h"
#include "gui/workspace/MainWindow.h"
#include "gui/workspace/SearchWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <optional>

using namespace ostrel;

namespace {

// Handlers catch their own errors; this only keeps a stray one from ending
// the program.
class OstrelApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            reportException(e);
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    OstrelApplication app(argc, argv);
    useItalianSettings();
    installItalianTranslations();
    GuideHelp::install();
    WidgetMessageBoxes boxes;
    setMessages(&boxes);
    if (const QString mismatch = sqliteLibraryMismatch(); !mismatch.isEmpty()) {
        boxes.error(mismatch);
        setMessages(nullptr);
        return 1;
    }

    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    TdTabelle tables(SettingsFile::fileName(executable));
    // The wait runs inside the statement, so only the cursor can tell it.
    tables.cnOstrel.onWaitForLock = [](const QString&) {
        if (QApplication::overrideCursor())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QTimer::singleShot(0, [] { QApplication::restoreOverrideCursor(); });
    };
    // A store on a server the officer logs in to, when libpq finds no
    // password of theirs or the server refuses it; given up at the start,
    // the program ends.
    TfAccedi fAccedi;
    bool loginGivenUp = false;
    tables.cnOstrel.askLogin = [&](const EStoreLogin& refusal, StoreLogin& login) {
        loginGivenUp = !fAccedi.ask(refusal, login);
        return !loginGivenUp;
    };
    // A failed start is shown and the program goes on, as after any
    // handler's error.
    guarded([&] { tables.DataModuleCreate(); });
    if (loginGivenUp) {
        setMessages(nullptr);
        return 0;
    }
    // One copy a store on a PC: a second start brings the first to the front.
    std::optional<RunningCopy> copy;
    if (!tables.DataSource.isEmpty()) {
        copy.emplace(tables.DataSource);
        if (copy->bringOtherToFront()) {
            if (argc > 1)
                boxes.information(QStringLiteral("Ostrel è già aperto sull'archivio '%1': i residui non sono "
                                                 "stati importati. Chiudere quella finestra e avviare di nuovo "
                                                 "l'importazione.")
                                      .arg(QDir::toNativeSeparators(tables.DataSource)));
            setMessages(nullptr);
            return 0;
        }
        if (copy->otherCopyRuns())
            boxes.information(QStringLiteral("Ostrel è già aperto sull'archivio '%1' in un'altra finestra, che "
                                             "il programma qui non può portare in primo piano: si apre una "
                                             "seconda finestra sullo stesso archivio.")
                                  .arg(QDir::toNativeSeparators(tables.DataSource)));
    }
    // Held for the whole run: ostrelctl refuses to replace the store under it.
    StoreHold hold(tables.cnOstrel);
    TfMain fMain(tables, argc > 1);
    TfCerca fCerca(tables, &fMain);
    TfStampe fStampe(tables, &fMain);
    TfDettaglio fDettaglio(tables, &fMain);
    TfLegenda fLegenda(&fMain);
    // The file the start read: in the work folder when the current one has none.
    TfParam fParam(tables, tables.iniFileName(), &fMain);
    TfExport fExport(tables, fParam, SettingsFile::baseName(executable), &fMain);
    fMain.showSearch = [&] {
        fCerca.sector = fMain.sector();
        fCerca.showFor(fMain.activeKind(), *fMain.DBNavigator1->dataSet());
    };
    fMain.showLegend = [&] { fLegenda.exec(); };
    fMain.showExport = [&] { fExport.exec(); };
    TfStampeEsercizio fStampeEsercizio(tables, &fMain);
    // Each store prints the documents of the reassessment it holds.
    fMain.showReports = [&] {
        if (tables.reassessment().isOrdinary())
            fStampeEsercizio.exec();
        else
            fStampe.exec();
    };
    fStampe.showDetail = [&] { fDettaglio.showFor(fMain.activeKind()); };
    TfImporta fImporta(tables, &fMain);
    TfCopie fCopie(tables, &fMain);
    TfFogli fFogli(tables, &fMain);
    TfSettori fSettori(tables, &fMain);
    // The store's residues replaced from the program itself: only while no
    // other copy of it shows them, and every window reads them again after.
    const auto alone = [&](const std::function<void()>& f) { hold.alone(f); };
    const auto readAgain = [&] {
        for (DataSet* table : {&tables.tEntrate, &tables.tUscite, &tables.tFondiVincoli}) {
            table->cancel();
            table->close();
        }
        guarded([&] { tables.DataModuleCreate(); });
        fMain.reload();
    };
    fImporta.runAlone = alone;
    fImporta.imported = readAgain;
    fCopie.runAlone = alone;
    fCopie.restored = readAgain;
    fFogli.runAlone = alone;
    fFogli.imported = [&] { fMain.reload(); };
    fSettori.changed = [&] { fMain.reload(); };
    fMain.showImport = [&] { fImporta.exec(); };
    fMain.showWorklists = [&] {
        fFogli.refresh();
        fFogli.exec();
    };
    fMain.showSectors = [&](bool summary) {
        fSettori.refresh(summary);
        fSettori.exec();
    };
    TfCampione fCampione(tables, &fMain);
    fMain.showAuditSample = [&] { fCampione.exec(); };
    fMain.showCopies = [&] {
        fCopie.refresh();
        fCopie.exec();
    };
    // Other officers' registrations, as the server tells them.
    tables.cnOstrel.watchChanges([&](const StoreChange& change) {
        for (DataSet* table : {&tables.tEntrate, &tables.tUscite})
            guarded([&] { table->follow(change); });
        fMain.othersChanged(change);
        fCerca.othersChanged(change);
    });
    fMain.show();
    if (copy)
        copy->mark(&fMain);
    const int status = app.exec();
    setMessages(nullptr);
    return status;
}
