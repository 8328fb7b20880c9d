#pragma once

#include "core/sectors/AuditSample.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace ostrel {

class TdTabelle;

// "Campione del revisore": the auditor draws a sample by seed and size,
// ticks each residue checked (kept in the store, so that the ticks outlive
// the program) and prints it (PDF or XLSX). Thin over AuditSample.
class TfCampione : public QDialog {
    Q_OBJECT
public:
    explicit TfCampione(TdTabelle& tables, QWidget* parent = nullptr);

    // Draws the sample of the seed and size typed; false, told, when they
    // are not valid.
    bool draw();
    // Writes the sample drawn to `path` (.pdf or .xlsx).
    void write(const QString& path);

    QLineEdit* edSeme = nullptr;
    QSpinBox* seDimensione = nullptr;
    QPushButton* bbEstrai = nullptr;
    QPushButton* bbStampa = nullptr;
    QLabel* lbCampione = nullptr;
    QTableWidget* grCampione = nullptr;

private:
    void tickChanged(int row);

    TdTabelle& m_tables;
    AuditSample::Sample m_sample;
    bool m_drawn = false;
    bool m_filling = false;
};

} // namespace ostrel
