#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ostrel {

class TdTabelle;

// "Fogli dei settori", in a store of year N: a sector's worklist written
// as XLSX or CSV for the sector to fill in, and a filled one read back,
// with the same checks, questions and copy as ostrelctl worklist and
// outcomes.
class TfFogli : public QDialog {
    Q_OBJECT
public:
    explicit TfFogli(TdTabelle& tables, QWidget* parent = nullptr);

    // The sectors of the store read again.
    void refresh();

    // Runs the reading while this program alone holds the store (StoreHold::alone).
    std::function<void(const std::function<void()>&)> runAlone;
    // After outcomes were written: the windows read the store again.
    std::function<void()> imported;

    QComboBox* cbSettore = nullptr;
    QLineEdit* edFoglio = nullptr;
    QLineEdit* edEsiti = nullptr;
    QPushButton* bbScrivi = nullptr;
    QPushButton* bbLeggi = nullptr;

    void bbScriviClick();
    void bbLeggiClick();

private:
    TdTabelle& m_tables;
};

} // namespace ostrel
