#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QPushButton;
class QStackedWidget;

namespace ostrel {

class OperationFeedback;
class TdTabelle;

// One way of filling the store from what the accounting product writes: a
// page of the import window with its choices, and the import it runs. The
// two residue text files are the first; another source (a year's CSV) is a
// class of its own given to TfImporta::addSource.
class ImportSource {
public:
    virtual ~ImportSource() = default;
    // Its name in the window's choice.
    virtual QString title() const = 0;
    // The page with its choices, made once.
    virtual QWidget* createPage(QWidget* parent) = 0;
    // Why the choices made cannot be imported yet; empty when they can.
    virtual QString notReady() const { return QString(); }
    // Runs the import, with its questions, progress and messages through
    // the feedback; throws as the core does (EAbort once it has said why).
    virtual void run(TdTabelle& tables, OperationFeedback& feedback) = 0;
};

// The two residue files, revenues and expenditures, by default those of
// the work folder. The CSV of a store of year N is the second source.
class ResidueFilesSource : public ImportSource {
public:
    QString title() const override;
    QWidget* createPage(QWidget* parent) override;
    QString notReady() const override;
    void run(TdTabelle& tables, OperationFeedback& feedback) override;

    // The files chosen: revenues, expenditures.
    QString files[2];
};

// The CSV file of the residues at 31/12/N, for a store of year N.
class ResidueCsvSource : public ImportSource {
public:
    QString title() const override;
    QWidget* createPage(QWidget* parent) override;
    QString notReady() const override;
    void run(TdTabelle& tables, OperationFeedback& feedback) override;

    QString file;
};

// "Importa residui": the source, its choices, then the import under a
// progress window with "Annulla", with the same copy, questions and
// all-or-nothing replacement as ostrelctl import.
class TfImporta : public QDialog {
    Q_OBJECT
public:
    explicit TfImporta(TdTabelle& tables, QWidget* parent = nullptr);
    ~TfImporta() override;

    void addSource(std::unique_ptr<ImportSource> source);
    ImportSource& source(int index) { return *m_sources[size_t(index)]; }

    // Runs the import given while this program alone holds the store; set
    // by the program (StoreHold::alone). Without it the import runs as is.
    std::function<void(const std::function<void()>&)> runAlone;
    // After an import that changed the store: the windows read it again.
    std::function<void()> imported;

    QComboBox* cbSorgente = nullptr;
    QPushButton* bbImporta = nullptr;

    void bbImportaClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TdTabelle& m_tables;
    std::vector<std::unique_ptr<ImportSource>> m_sources;
    QStackedWidget* m_pages = nullptr;
};

} // namespace ostrel
