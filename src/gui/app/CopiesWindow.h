#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class QTreeWidget;

namespace ostrel {

class TdTabelle;

// "Copie dell'archivio": the copies made before typed work was replaced,
// newest first, each with its residues and the ones it has reassessed, and
// the restore of the one chosen, asked first, with the same checks and
// questions as ostrelctl restore.
class TfCopie : public QDialog {
    Q_OBJECT
public:
    explicit TfCopie(TdTabelle& tables, QWidget* parent = nullptr);

    // Lists the copies of the work folder again.
    void refresh();

    // Runs the restore while this program alone holds the store; set by the
    // program (StoreHold::alone).
    std::function<void(const std::function<void()>&)> runAlone;
    // After a restore: the windows read the store again.
    std::function<void()> restored;

    QTreeWidget* lvCopie = nullptr;
    QPushButton* bbRipristina = nullptr;

    void bbRipristinaClick();

private:
    TdTabelle& m_tables;
};

} // namespace ostrel
