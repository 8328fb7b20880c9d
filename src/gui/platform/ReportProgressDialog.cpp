#include "ReportProgressDialog.h"

#include <QApplication>
#include <QProgressDialog>

namespace ostrel {

namespace {

// How often the dialog is brought up to date and "Annulla" looked at.
constexpr qint64 kRefreshMs = 50;

} // namespace

ReportProgressDialog::ReportProgressDialog(QWidget* parent) : m_parent(parent) {}

ReportProgressDialog::~ReportProgressDialog() = default;

std::shared_ptr<PreparedReport> ReportProgressDialog::prepare(const Report& report, QWidget* parent)
{
    ReportProgressDialog progress(parent);
    return report.prepare(&progress);
}

void ReportProgressDialog::advance(Stage stage, qint64 done, qint64 total)
{
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_parent);
        m_dialog->setObjectName(QStringLiteral("reportProgress"));
        m_dialog->setWindowTitle(QStringLiteral("Stampa"));
        m_dialog->setCancelButtonText(QStringLiteral("Annulla"));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(400);
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        m_shown.start();
    } else if (m_shown.elapsed() < kRefreshMs && done < total) {
        return;
    }
    m_shown.restart();
    m_dialog->setLabelText(describe(stage, done, total));
    m_dialog->setMaximum(int(std::max<qint64>(1, total)));
    // A modal dialog takes the events here, so that "Annulla" is seen.
    m_dialog->setValue(int(std::min(done, total)));
    QApplication::processEvents();
}

bool ReportProgressDialog::cancelled()
{
    return m_dialog && m_dialog->wasCanceled();
}

} // namespace ostrel
