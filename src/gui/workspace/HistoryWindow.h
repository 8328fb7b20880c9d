#pragma once

#include "core/history/ResidueHistory.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace ostrel {

class LocalStore;

// "Storia": the changes of one residue, newest first: when, who, with which
// program, the parts as they were and became, the cause, the motivation.
class TfStoria : public QDialog {
    Q_OBJECT
public:
    explicit TfStoria(QWidget* parent = nullptr);

    // The residue's history read from the store.
    void showResidue(LocalStore& store, const ResidueHistory::Key& key);

    QLabel* lbResiduo = nullptr;
    QTableWidget* grStoria = nullptr;
};

} // namespace ostrel
