#pragma once

#include "reports/Attachments.h"
#include "reports/YearDocuments.h"
#include "reports/YearListing.h"

#include "core/platform/DataSource.h"
#include "reportengine/Report.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace ostrel {

class SheetOutput;
class TdTabelle;

// The print window of a store of year N: the documents of the yearly
// reassessment, each previewed or written as a spreadsheet, and the
// authority and resolution of their header (stored as each edit is left).
class TfStampeEsercizio : public QDialog {
    Q_OBJECT
public:
    TfStampeEsercizio(TdTabelle& tables, QWidget* parent = nullptr);
    ~TfStampeEsercizio() override;

    // Only for its tEnte, the header both kinds of store print.
    Attachments attachments;
    DataSource dsEnte;
    Report frxReport1;
    SheetOutput* StampaSu = nullptr;
    QLabel* Riaccertamento = nullptr;
    // The document buttons, by document.
    QHash<int, QPushButton*> buttons;

    // Shows a prepared report; the modal preview unless a test replaces it.
    std::function<void(std::shared_ptr<PreparedReport>)> preview;

    // A document's button: read afresh from the store, then previewed or
    // written as a spreadsheet. Refused, with the reason, when the store
    // does not hold a yearly reassessment.
    void print(YearDocuments::Document document);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TdTabelle& m_tables;
    // The listing previewed: its queries stay open while the preview shows it.
    std::unique_ptr<YearListing> m_listing;
};

} // namespace ostrel
