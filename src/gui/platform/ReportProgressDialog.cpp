/*
 * Connects report-engine progress to a ProgressWindow titled "Stampa" that appears only after the
 * work has lasted 400 ms. advance forwards each stage's counts with the engine's describe() text,
 * and cancelled reports the window's "Annulla".
 */
#include "ReportProgressDialog.h"

namespace ostrel {

ReportProgressDialog::ReportProgressDialog(QWidget* parent)
    : m_window(parent, QStringLiteral("reportProgress"), QStringLiteral("Stampa"), 400)
{
}

ReportProgressDialog::~ReportProgressDialog() = default;

std::shared_ptr<PreparedReport> ReportProgressDialog::prepare(const Report& report, QWidget* parent)
{
    ReportProgressDialog progress(parent);
    return report.prepare(&progress);
}

void ReportProgressDialog::advance(Stage stage, qint64 done, qint64 total)
{
    m_window.show(describe(stage, done, total), done, total);
}

bool ReportProgressDialog::cancelled()
{
    return m_window.wasCancelled();
}

} // namespace ostrel
