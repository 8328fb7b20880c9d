// Drives the real windows, on the store of the current folder, to the states
// the guide shows and saves each as a picture: ostrel-guide-shots FOLDER
// NAME=STATE... (scripts/guide-shots lists them). Meant for a display with a
// window manager, so that the pictures show the windows' frames.
#include "core/app/DataModule.h"
#include "core/app/ItalianSettings.h"
#include "core/app/SettingsFile.h"
#include "core/platform/MessageBoxes.h"
#include "core/platform/StoreLogin.h"
#include "gui/app/AuditSampleWindow.h"
#include "gui/app/CopiesWindow.h"
#include "gui/app/ImportWindow.h"
#include "gui/app/LoginWindow.h"
#include "gui/app/ParametersWindow.h"
#include "gui/app/SectorsWindow.h"
#include "gui/app/WorklistWindow.h"
#include "gui/export/ExportWindow.h"
#include "gui/platform/ReportPreview.h"
#include "gui/platform/Translations.h"
#include "gui/platform/WidgetMessageBoxes.h"
#include "gui/reports/AttachmentsWindow.h"
#include "gui/reports/DetailWindow.h"
#include "gui/reports/YearDocumentsWindow.h"
#include "gui/workspace/HistoryWindow.h"
#include "gui/workspace/LegendWindow.h"
#include "gui/workspace/MainWindow.h"
#include "gui/workspace/SearchWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <deque>
#include <functional>

using namespace ostrel;

namespace {

// Steps run one a tick, from whichever event loop runs: the modal windows'
// own loops included, so a step may open a window and the next ones work in it.
class Tour : public QObject {
public:
    Tour(QWidget& main, QString folder) : m_main(main), m_folder(std::move(folder))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(60);
    }

    void step(std::function<void()> f)
    {
        m_steps.push_back([f = std::move(f)] {
            f();
            return true;
        });
    }
    // Runs `f` from the event loop: a window it opens modally does not hold up the tour.
    void post(std::function<void()> f)
    {
        step([f = std::move(f)] { QTimer::singleShot(0, f); });
    }
    // Waits until a window of class T is active, then lets it paint.
    template <typename T>
    void waitFor()
    {
        m_steps.push_back([this] {
            QWidget* w = active();
            if (!qobject_cast<T*>(w) || !w->isVisible())
                return false;
            if (++m_settled < 4)
                return false;
            m_settled = 0;
            return true;
        });
    }
    void waitForMain() { waitFor<TfMain>(); }
    // A few ticks for what the last step started to show.
    void settle()
    {
        m_steps.push_back([this] {
            if (++m_settled < 6)
                return false;
            m_settled = 0;
            return true;
        });
    }
    // The active window, with `withMain` the main window under it too.
    void grab(const QString& name, bool withMain = false)
    {
        step([this, name, withMain] {
            QWidget* w = active();
            QRect area = w->frameGeometry();
            if (withMain)
                area = area.united(m_main.frameGeometry());
            const QPixmap picture = w->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const QString file = QDir(m_folder).filePath(name + QStringLiteral(".png"));
            if (!picture.save(file)) {
                std::fprintf(stderr, "guide-shots: %s non scritta\n", qPrintable(file));
                m_failed = true;
            }
        });
    }
    void key(Qt::Key key)
    {
        step([this, key] { QTest::keyClick(focused(), key); });
    }
    void type(const char* name, const QString& text)
    {
        step([this, name, text] {
            auto* edit = m_main.findChild<QLineEdit*>(QLatin1String(name));
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            QTest::keyClicks(edit, text);
        });
    }
    // Closes the active window as Esc would, a message box with its default.
    void close()
    {
        step([this] {
            QWidget* w = active();
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->defaultButton() ? box->defaultButton()->click() : box->accept();
            else if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
        });
    }
    // The question on screen, if any, answered "Sì".
    void answerYes()
    {
        step([] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::YesRole)
                    return b->click();
        });
    }
    // A key to the widget with the focus, from the event loop: a question it
    // asks does not hold up the tour.
    void postKey(Qt::Key key)
    {
        post([this, key] { QTest::keyClick(focused(), key); });
    }
    void finish()
    {
        step([this] { QApplication::exit(m_failed ? 1 : 0); });
    }

private:
    static QWidget* focused()
    {
        return QApplication::focusWidget() ? QApplication::focusWidget() : active();
    }
    static QWidget* active()
    {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        return QApplication::activeWindow();
    }
    void tick()
    {
        if (m_running || m_steps.empty())
            return;
        m_running = true;
        // A step may start a nested loop: the tour goes on from inside it.
        auto next = m_steps.front();
        if (next())
            m_steps.pop_front();
        m_running = false;
    }

    QWidget& m_main;
    QString m_folder;
    QTimer m_timer;
    std::deque<std::function<bool()>> m_steps;
    bool m_running = false;
    bool m_failed = false;
    int m_settled = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    useItalianSettings();
    installItalianTranslations();
    WidgetMessageBoxes boxes;
    setMessages(&boxes);
    if (argc < 3) {
        std::fprintf(stderr, "uso: ostrel-guide-shots CARTELLA NOME=STATO...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    TdTabelle tables(SettingsFile::fileName(QStringLiteral("Ostrel")));
    tables.DataModuleCreate();
    TfMain fMain(tables, false);
    TfCerca fCerca(tables, &fMain);
    TfStampe fStampe(tables, &fMain);
    TfDettaglio fDettaglio(tables, &fMain);
    TfLegenda fLegenda(&fMain);
    TfParam fParam(tables, tables.iniFileName(), &fMain);
    TfExport fExport(tables, fParam, QStringLiteral("Ostrel"), &fMain);
    TfStampeEsercizio fStampeEsercizio(tables, &fMain);
    TfImporta fImporta(tables, &fMain);
    TfCopie fCopie(tables, &fMain);
    TfFogli fFogli(tables, &fMain);
    TfSettori fSettori(tables, &fMain);
    TfCampione fCampione(tables, &fMain);
    // As at the start of the program: a window of its own, before the main one.
    TfAccedi fAccedi;
    fMain.showSearch = [&] {
        fCerca.sector = fMain.sector();
        fCerca.showFor(fMain.activeKind(), *fMain.DBNavigator1->dataSet());
    };
    fMain.showLegend = [&] { fLegenda.exec(); };
    fMain.showExport = [&] { fExport.exec(); };
    fMain.showReports = [&] {
        if (tables.reassessment().isOrdinary())
            fStampeEsercizio.exec();
        else
            fStampe.exec();
    };
    fMain.showImport = [&] { fImporta.exec(); };
    fMain.showCopies = [&] {
        fCopie.refresh();
        fCopie.exec();
    };
    fMain.showWorklists = [&] {
        fFogli.refresh();
        fFogli.exec();
    };
    fMain.showSectors = [&](bool summary) {
        fSettori.refresh(summary);
        fSettori.exec();
    };
    fMain.showAuditSample = [&] { fCampione.exec(); };
    fMain.show();
    fMain.activateWindow();

    // Each state starts and ends on the main window, outside a split.
    Tour tour(fMain, folder);
    const auto dialog = [&](const QString& name, std::function<void()> open) {
        tour.waitForMain();
        tour.post(std::move(open));
        tour.waitFor<QDialog>();
        tour.grab(name);
        tour.close();
    };
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        const QString state = arg.section(QLatin1Char('='), 1);
        if (state == u"main") {
            tour.waitForMain();
            tour.grab(name);
        } else if (state == u"expenditures") {
            // The other tab, and back.
            const auto otherTab = [&] { QTest::keyClick(&fMain, Qt::Key_Tab, Qt::ControlModifier); };
            tour.waitForMain();
            tour.step(otherTab);
            tour.settle();
            tour.grab(name);
            tour.step(otherTab);
        } else if (state == u"split") {
            // A split under way: a part typed, the remainder still to assign.
            tour.waitForMain();
            tour.key(Qt::Key_F2);
            tour.type("DBEditRev1", QStringLiteral("100"));
            tour.key(Qt::Key_Tab);
            tour.waitForMain();
            tour.grab(name);
            tour.postKey(Qt::Key_Escape);
            tour.waitFor<QMessageBox>(); // whether to drop what was typed
            tour.answerYes();
        } else if (state == u"refusal") {
            // An amount that is none: the box that names the field.
            tour.waitForMain();
            tour.key(Qt::Key_F2);
            tour.type("DBEditRev1", QStringLiteral("12a"));
            tour.postKey(Qt::Key_Tab);
            tour.waitFor<QMessageBox>();
            tour.grab(name, true);
            tour.close();
            tour.waitForMain();
            tour.postKey(Qt::Key_Escape); // the text dropped
            tour.waitForMain();
            tour.postKey(Qt::Key_Escape); // the split given up, asked or not
            tour.settle();
            tour.answerYes();
            tour.waitForMain();
        } else if (state == u"search") {
            dialog(name, [&] { fMain.showSearch(); });
        } else if (state == u"legend") {
            dialog(name, [&] { fMain.showLegend(); });
        } else if (state == u"print") {
            dialog(name, [&] { fMain.showReports(); });
        } else if (state == u"detail") {
            dialog(name, [&] { fDettaglio.showFor(fMain.activeKind()); });
        } else if (state == u"preview") {
            tour.waitForMain();
            tour.post([&] { fStampe.exec(); });
            tour.waitFor<TfStampe>();
            tour.post([&] { fStampe.bAll51Click(); });
            tour.waitFor<ReportPreview>();
            tour.grab(name);
            tour.close();
            tour.waitFor<TfStampe>();
            tour.close();
        } else if (state == u"export") {
            dialog(name, [&] { fMain.showExport(); });
        } else if (state == u"parameters") {
            dialog(name, [&] { fParam.exec(); });
        } else if (state == u"import") {
            dialog(name, [&] { fMain.showImport(); });
        } else if (state == u"copies") {
            dialog(name, [&] { fMain.showCopies(); });
        } else if (state == u"worklists") {
            dialog(name, [&] { fMain.showWorklists(); });
        } else if (state == u"sectors") {
            dialog(name, [&] { fMain.showSectors(false); });
        } else if (state == u"summary") {
            dialog(name, [&] { fMain.showSectors(true); });
        } else if (state == u"closing") {
            dialog(name, [&] {
                QTimer::singleShot(0, [&] { fSettori.pcSettori->setCurrentIndex(2); });
                fMain.showSectors(false);
            });
        } else if (state == u"login") {
            // Shown without a server: the first asking of an officer whose
            // user the settings name, on an encrypted channel.
            tour.waitForMain();
            tour.post([&] {
                StoreLogin login{QStringLiteral("mrossi"), QString()};
                fAccedi.ask(EStoreLogin(QString(), LoginFailure::PasswordNeeded, login.user,
                                        QStringLiteral("server/ostrel2025"), true),
                            login);
            });
            tour.waitFor<TfAccedi>();
            tour.step([&] { fAccedi.edPassword->setText(QStringLiteral("password")); });
            tour.settle();
            tour.grab(name);
            tour.close();
        } else if (state == u"history") {
            // A residue of the first sector, whose outcomes the demo recorded.
            const auto chooseSector = [&](int index) {
                fMain.cbSettore->setCurrentIndex(index);
                emit fMain.cbSettore->activated(index);
            };
            tour.waitForMain();
            tour.step([&] { chooseSector(fMain.cbSettore->findData(1)); });
            tour.settle();
            tour.post([&] { QTest::keyClick(&fMain, Qt::Key_H, Qt::ControlModifier); });
            tour.waitFor<TfStoria>();
            tour.grab(name);
            tour.close();
            tour.waitForMain();
            tour.step([&] { chooseSector(0); });
        } else if (state == u"sample") {
            // A sample drawn, its first two residues ticked.
            tour.waitForMain();
            tour.post([&] { fMain.showAuditSample(); });
            tour.waitFor<TfCampione>();
            tour.step([&] {
                fCampione.edSeme->setText(QStringLiteral("20250315"));
                fCampione.bbEstrai->click();
                for (int row = 0; row < 2 && row < fCampione.grCampione->rowCount(); ++row)
                    fCampione.grCampione->item(row, 0)->setCheckState(Qt::Checked);
            });
            tour.settle();
            tour.grab(name);
            tour.close();
        } else {
            std::fprintf(stderr, "guide-shots: stato sconosciuto '%s'\n", qPrintable(state));
            return 2;
        }
    }
    tour.finish();
    const int status = app.exec();
    setMessages(nullptr);
    return status;
}
