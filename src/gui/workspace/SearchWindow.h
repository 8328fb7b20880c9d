#pragma once

#include "core/app/ResidueKind.h"
#include "core/platform/DataSet.h"
#include "core/platform/DataSource.h"

#include <QDialog>
#include <array>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace ostrel {

class DBGrid;
class TdTabelle;

// The search window: the active tab's residues in a list, filtered by one
// column at a time and sorted by a title click; the main window follows the
// selected residue and takes over the order when the window closes.
class TfCerca : public QDialog {
    Q_OBJECT
public:
    TfCerca(TdTabelle& tables, QWidget* parent = nullptr);
    ~TfCerca() override;

    // What the main window's search button does: the table line, the tag,
    // then the modal showing. mainQuery is the data set its navigator
    // drives, of the residues of `kind`.
    void showFor(ResidueKind kind, DataSet& mainQuery);
    // Another officer's write: the rows found follow it while the window is open.
    void othersChanged(const StoreChange& change);
    // The same preparation without showing (tests show it themselves).
    void prepare(ResidueKind kind, DataSet& mainQuery);
    // The main window's sector (CodResp), when one is chosen: the search
    // reads its residues only.
    std::optional<int> sector;

    DataSet qCerca;
    // Every residue of the table in the order chosen (and, with "Solo da
    // riaccertare", only those): read once, filtered at each keystroke.
    DataSet qTutti;
    DataSource dsCerca;
    DBGrid* DBGrid1 = nullptr;
    std::array<QLineEdit*, 7> edits{};
    // "Solo da riaccertare": with the filter, only the residues whose
    // remainder is not "€ ,00" or that have no destination.
    QCheckBox* cbDaRiaccertare = nullptr;
    int OldColumn = -1; // none until the first opening
    int tag = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void EditEnter(int edit);
    void Edit1Change();
    void qCercaBeforeOpen();
    void qCercaAfterScroll();
    void DBGrid1TitleClick(int column);
    void reopen();
    // qCerca: the rows of qTutti that the filter typed keeps.
    void refilter();
    int editTag(int edit) const;

    DataSet* m_main = nullptr;
    ResidueKind m_kind = ResidueKind::Revenue;
    std::array<int, 7> m_editTags{};
};

} // namespace ostrel
