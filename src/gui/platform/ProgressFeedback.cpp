/*
 * Adds to the message-box feedback an hourglass cursor and a progress window. m_busy counts the
 * hourglass once, so each override of the cursor is paired with one restore. m_cancelled keeps a
 * cancellation after the window is closed. Before a question or message, the window is closed and
 * the hourglass lifted, then the hourglass is set again as it was.
 */
#include "ProgressFeedback.h"

#include "core/platform/MessageBoxes.h"

#include <QApplication>

namespace ostrel {

ProgressFeedback::ProgressFeedback(QWidget* parent, QString title)
    : BoxFeedback(messages()), m_window(parent, QStringLiteral("operationProgress"), std::move(title), 300)
{
}

ProgressFeedback::~ProgressFeedback()
{
    // An hourglass still set is lifted here, so the override is not left on the application.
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
    m_window.show(what, done, total);
    // The flag latches: close destroys the dialog, after which the window no longer reports the
    // cancellation.
    m_cancelled = m_cancelled || m_window.wasCancelled();
}

bool ProgressFeedback::cancelled()
{
    return m_cancelled || m_window.wasCancelled();
}

void ProgressFeedback::hide()
{
    // The cancellation is read before close, for the same reason.
    m_cancelled = m_cancelled || m_window.wasCancelled();
    m_window.close();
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
