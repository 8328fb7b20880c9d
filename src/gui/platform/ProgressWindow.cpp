/*
 * Creates the QProgressDialog lazily on the first show and destroys it on close, so a later show
 * starts a fresh dialog. Updates are skipped within kRefreshMs of the last one unless the work is
 * done. Every update that is shown processes pending events, so the cancel button can be seen.
 */
#include "ProgressWindow.h"

#include <QApplication>
#include <QProgressDialog>

namespace ostrel {

namespace {

constexpr qint64 kRefreshMs = 50;

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent, QString objectName, QString title, int minimumDurationMs)
    : m_parent(parent), m_objectName(std::move(objectName)), m_title(std::move(title)),
      m_minimumDurationMs(minimumDurationMs)
{
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::show(const QString& what, qint64 done, qint64 total)
{
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_parent);
        m_dialog->setObjectName(m_objectName);
        m_dialog->setWindowTitle(m_title);
        m_dialog->setCancelButtonText(QStringLiteral("Annulla"));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(m_minimumDurationMs);
        // With automatic reset and close off, the dialog stays until close, even at its last step,
        // and keeps its cancelled state.
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        m_shown.start();
    } else if (m_shown.elapsed() < kRefreshMs && done < total) {
        return;
    }
    m_shown.restart();
    // A total of at least 1 keeps the maximum above zero, and done is clamped to it.
    total = std::max<qint64>(1, total);
    m_dialog->setLabelText(what);
    m_dialog->setMaximum(int(total));
    // A modal window takes the events here, so that "Annulla" is seen.
    m_dialog->setValue(int(std::min(done, total)));
    QApplication::processEvents();
}

bool ProgressWindow::wasCancelled() const
{
    return m_dialog && m_dialog->wasCanceled();
}

void ProgressWindow::close()
{
    m_dialog.reset();
}

} // namespace ostrel
