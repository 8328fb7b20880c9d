#pragma once

#include "core/app/StoreRights.h"
#include "core/workspace/Reassessment.h"

#include "core/platform/DataSet.h"
#include "core/platform/DataSource.h"
#include "core/platform/Money.h"
#include "gui/platform/DBNavigator.h"
#include "gui/platform/FindControl.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ostrel {

class TfStoria;

class DBCheckBox;
class DBText;
class GrowthLayout;
class PageControl;
class TDBEditRev;
class TdTabelle;

// The main window: the workspace of the reassessment. One residue at a time,
// revenues on "Entrate", expenditures on "Uscite"; the navigator's edit
// starts a split, its post registers it when the remainder is zero to the cent.
// The status bar under the tabs tells where the user is and how far the
// tab's table has gone.
class TfMain : public QWidget {
    Q_OBJECT
public:
    // importResidues: the program was started with a command-line argument.
    TfMain(TdTabelle& tables, bool importResidues, QWidget* parent = nullptr);
    ~TfMain() override;

    // major.minor.release of the program.
    static QString LeggiVersione();

    // The toolbar's other windows, shown modally by whoever creates them.
    std::function<void()> showExport;
    std::function<void()> showSearch;
    std::function<void()> showReports;
    std::function<void()> showLegend;
    // "Archivio": the import of the residues and the store's copies.
    std::function<void()> showImport;
    std::function<void()> showCopies;
    // In a store of year N: the sectors' worklists out and back.
    std::function<void()> showWorklists;
    // The sectors' window; `summary`: its "Riepilogo" page.
    std::function<void(bool summary)> showSectors;
    // The auditor's sample, drawn and ticked.
    std::function<void()> showAuditSample;

    // "Storia" (Ctrl+H): the changes of the residue shown, newest first.
    void showHistory();
    TfStoria* fStoria = nullptr;

    // Reads the store again after its residues were replaced (an import, a
    // restore): both tabs, the status bar, what an empty store says.
    void reload();
    // Another officer's write to the residues: the rows it names read again
    // (never the one being edited), the position and the figures redrawn.
    void othersChanged(const StoreChange& change);

    // "Settore:" in a store of year N: the sector whose residues the tabs,
    // the search and the status bar are restricted to; none for all.
    QComboBox* cbSettore = nullptr;
    std::optional<int> sector() const;
    void cbSettoreChange();
    void restrictToSector();
    std::optional<int> m_sector; // the one the queries read

    DataSet qEntrate;
    DataSet qUscite;
    DataSet& query(ResidueKind kind) { return kind.isRevenue() ? qEntrate : qUscite; }
    // The kind of the tab shown, whose query the navigator drives.
    ResidueKind activeKind() const;
    DataSource dsEntrate;
    DataSource dsUscite;

    QWidget* Panel1 = nullptr;
    DBNavigator* DBNavigator1 = nullptr;
    QToolButton* bbReset = nullptr;
    QToolButton* bbExport = nullptr;
    QToolButton* bbCerca = nullptr;
    QToolButton* bbStampe = nullptr;
    QToolButton* bbLegenda = nullptr;
    QToolButton* bbArchivio = nullptr;
    // Over an empty tab: how to start.
    QLabel* lbComeIniziare = nullptr;
    QPushButton* bbEsci = nullptr;
    PageControl* PageControl1 = nullptr;
    // Looked up once: the handlers that use them run on every keystroke.
    DBText* DBText3 = nullptr;
    DBText* DBText10 = nullptr;
    QToolButton* sbModificaE = nullptr;
    QToolButton* sbModificaU = nullptr;
    QFrame* StatusBar1 = nullptr;
    QLabel* stPosizione = nullptr;
    QLabel* stRiaccertati = nullptr;
    QLabel* stDaRiaccertare = nullptr;
    QLabel* stDaAssegnare = nullptr;
    // The reassessment the store holds.
    QLabel* stArchivio = nullptr;

    // The split base: ImportoBak of the residue when its split began.
    Amount Importo;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class PositionLink;

    void createToolbar();
    void createStatusBar();
    QWidget* createRevenuePage();
    QWidget* createExpenditurePage();
    void connectHandlers();

    void FormCreate(bool importResidues);
    bool PageControl1Changing();
    void PageControl1Change();
    void qEntrateImportoChange(Field& field);
    void DBNavigator1BeforeAction(DBNavigator::Button button, bool& abandon);
    void DBNavigator1Click(DBNavigator::Button button);
    void DBEditRev1Change();
    void showAmountCorrection(ResidueKind kind, bool correcting);
    void sbModificaClick(ResidueKind kind);
    void sbRegistraClick(ResidueKind kind);
    // Esc in the amount editor: the residue as it was, the window as before.
    void cancelCorrection(ResidueKind kind);
    void bbResetClick();
    // Tells why the officer may not do `task`, if so.
    bool refused(StoreRights::Task task);
    void bbEsciClick() { close(); }
    // F4 in an amount edit of a split: the remainder goes into it.
    void putRemainderHere();
    // Typing outside a split: says which key starts one.
    void tellHowToEdit(QWidget* edit);
    // Enter in an amount of a split.
    static void nextField(QLineEdit* edit);

    // "Residuo N di M" of the tab shown; the counts of its table, read
    // again from the store after every write.
    void showPosition();
    void showProgress();

    // Enables what Browse allows; a tab without residues offers no edit.
    void enableBrowseControls(bool enabled);
    void showHowToStart();

    // The fields, captions and texts of the reassessment the store holds:
    // the extraordinary one's, or the yearly one's in a store of year N.
    void applyReassessment();
    // In a store of year N: what the residue shown cannot have, and its
    // re-imputation closed when it cannot be re-imputed.
    void showYearNotes(ResidueKind kind);
    // In a store of year N the outcome's rules, before "Registra"; false
    // (said, the focus on the field to put right) when refused.
    bool yearOutcomeAccepted(DataSet& ds);
    // The control of the tab that edits a column.
    QWidget* controlOf(ResidueKind kind, const QString& column) const;

    TdTabelle& m_tables;
    ReassessmentYear m_year = ReassessmentYear::extraordinary();
    // How the controls follow a window larger than 928 x 723.
    GrowthLayout* m_growth = nullptr;
    std::unique_ptr<PositionLink> m_positionLink;
    // A reset or an amount correction is changing the record: no recompute.
    bool m_changingRecord = false;

    template <typename T>
    T* child(const char* name) const
    {
        return findControl<T>(this, name);
    }
};

} // namespace ostrel
