#pragma once

#include "reportengine/Report.h"

#include <QElapsedTimer>
#include <memory>

class QProgressDialog;
class QWidget;

namespace ostrel {

// The progress of a report being prepared, written or printed: a dialog
// with "Annulla" that shows once the work lasts, rows or pages done of all.
class ReportProgressDialog : public ReportProgress {
public:
    explicit ReportProgressDialog(QWidget* parent);
    ~ReportProgressDialog() override;

    // Prepares the report under the dialog, gone before the report is shown
    // (a modal preview would otherwise open under a dialog left in sight).
    static std::shared_ptr<PreparedReport> prepare(const Report& report, QWidget* parent);

    void advance(Stage stage, qint64 done, qint64 total) override;
    bool cancelled() override;

private:
    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_shown;
};

} // namespace ostrel
