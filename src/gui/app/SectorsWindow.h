#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace ostrel {

class TdTabelle;

// Per-sector progress bars: done over residues, a tick where signed.
class SectorChart : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QString label;
        int done = 0;
        int total = 0;
        bool signedOff = false;
    };
    explicit SectorChart(QWidget* parent = nullptr);
    void setBars(const QList<Bar>& bars);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Bar> m_bars;
};

// "[fSettori]": the sectors (name and head typed by the finance office),
// their summary with a chart of progress, and the closing of a sector's
// review ("Chiudi ricognizione del settore") or its reopening. Thin over
// Sectors and SectorAct.
class TfSettori : public QDialog {
    Q_OBJECT
public:
    explicit TfSettori(TdTabelle& tables, QWidget* parent = nullptr);

    // The sectors read again; `summary` shows the "Riepilogo" page first.
    void refresh(bool summary = false);
    // After a sector was closed or reopened: the main window reads again.
    std::function<void()> changed;

    QTabWidget* pcSettori = nullptr;
    QTableWidget* grSettori = nullptr;
    QTableWidget* grRiepilogo = nullptr;
    SectorChart* chRiepilogo = nullptr;
    QComboBox* cbSettore = nullptr;
    QLineEdit* edNumero = nullptr;
    QDateEdit* edData = nullptr;
    QLineEdit* edAtto = nullptr;
    QLineEdit* edMotivo = nullptr;
    QLabel* lbStato = nullptr;
    QPushButton* bbRegistra = nullptr;
    QPushButton* bbChiudi = nullptr;
    QPushButton* bbRiapri = nullptr;

    void bbRegistraClick();
    void bbChiudiClick();
    void bbRiapriClick();

private:
    void showState();
    TdTabelle& m_tables;
};

} // namespace ostrel
