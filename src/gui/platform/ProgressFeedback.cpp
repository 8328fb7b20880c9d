#include "ProgressFeedback.h"

#include "core/platform/MessageBoxes.h"

#include <QApplication>
#include <QProgressDialog>

namespace ostrel {

namespace {

// How often the window is brought up to date and "Annulla" looked at.
constexpr qint64 kRefreshMs = 50;

} // namespace

ProgressFeedback::ProgressFeedback(QWidget* parent, QString title)
    : BoxFeedback(messages()), m_parent(parent), m_title(std::move(title))
{
}

ProgressFeedback::~ProgressFeedback()
{
    setBusy(false);
}

void ProgressFeedback::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ProgressFeedback::progress(const QString& what, int done, int total)
{
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_parent);
        m_dialog->setObjectName(QStringLiteral("operationProgress"));
        m_dialog->setWindowTitle(m_title);
        m_dialog->setCancelButtonText(QStringLiteral("Annulla"));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(300);
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        m_shown.start();
    } else if (m_shown.elapsed() < kRefreshMs && done < total) {
        return;
    }
    m_shown.restart();
    m_dialog->setLabelText(what);
    m_dialog->setMaximum(std::max(1, total));
    // A modal window takes the events here, so that "Annulla" is seen.
    m_dialog->setValue(std::min(done, std::max(1, total)));
    QApplication::processEvents();
    m_cancelled = m_cancelled || m_dialog->wasCanceled();
}

bool ProgressFeedback::cancelled()
{
    return m_cancelled || (m_dialog && m_dialog->wasCanceled());
}

void ProgressFeedback::hide()
{
    if (m_dialog)
        m_cancelled = m_cancelled || m_dialog->wasCanceled();
    m_dialog.reset();
}

bool ProgressFeedback::ask(Question question, const QString& text)
{
    hide();
    const bool wasBusy = m_busy;
    setBusy(false);
    const bool yes = BoxFeedback::ask(question, text);
    setBusy(wasBusy);
    return yes;
}

void ProgressFeedback::tell(Notice notice, const QString& text)
{
    hide();
    const bool wasBusy = m_busy;
    setBusy(false);
    BoxFeedback::tell(notice, text);
    setBusy(wasBusy);
}

} // namespace ostrel
