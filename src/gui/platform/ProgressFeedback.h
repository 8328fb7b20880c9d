#pragma once

#include "ProgressWindow.h"

#include "core/platform/OperationFeedback.h"

namespace ostrel {

// The feedback of a long operation run from a window (the import): the
// program's message boxes, the hourglass, and a progress window with
// "Annulla" that shows once the work lasts; "Annulla" asks the operation to
// stop, which it does leaving nothing half done.
class ProgressFeedback : public BoxFeedback {
public:
    ProgressFeedback(QWidget* parent, QString title);
    ~ProgressFeedback() override;

    void setBusy(bool busy) override;
    void progress(const QString& what, int done, int total) override;
    bool cancelled() override;
    // Questions and messages come after the progress window is gone.
    bool ask(Question question, const QString& text) override;
    void tell(Notice notice, const QString& text) override;

private:
    void hide();

    ProgressWindow m_window;
    bool m_cancelled = false;
    bool m_busy = false;
};

} // namespace ostrel
