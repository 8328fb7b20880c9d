#pragma once

#include "core/platform/Console.h"
#include "reportengine/Report.h"

#include <QElapsedTimer>
#include <QTextStream>

namespace ostrel {

// A report's progress on standard error when it is a terminal, one line
// rewritten in place; Ctrl+C cancels the run.
class ConsoleProgress : public ReportProgress {
public:
    ConsoleProgress() : m_shown(standardErrorIsTerminal()) { catchInterrupt(); }
    ~ConsoleProgress() override { end(); }

    void advance(Stage stage, qint64 done, qint64 total) override
    {
        if (!m_shown || (m_timer.isValid() && m_timer.elapsed() < 200 && done < total))
            return;
        m_timer.start();
        const QString line = describe(stage, done, total);
        consoleErr() << '\r' << line.leftJustified(m_width) << Qt::flush;
        m_width = int(line.size());
    }
    bool cancelled() override { return interrupted(); }
    // The line ends: what follows starts on a line of its own.
    void end()
    {
        if (m_shown && m_width > 0)
            consoleErr() << '\r' << QString(m_width, u' ') << '\r' << Qt::flush;
        m_width = 0;
    }

private:
    bool m_shown;
    QElapsedTimer m_timer;
    int m_width = 0;
};

} // namespace ostrel
