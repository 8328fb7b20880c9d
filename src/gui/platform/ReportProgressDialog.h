#pragma once

#include "ProgressWindow.h"

#include "reportengine/Report.h"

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
    ProgressWindow m_window;
};

} // namespace ostrel
