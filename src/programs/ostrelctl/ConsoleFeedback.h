#pragma once

#include "core/platform/OperationFeedback.h"

#include <QMap>
#include <QTextStream>

namespace ostrel {

// The feedback of a headless run: messages on standard error, each question
// answered as the command line decided (printed with its answer), "No"
// where it decided nothing.
class ConsoleFeedback : public OperationFeedback {
public:
    void answer(Question question, bool yes) { m_answers.insert(question, yes); }

    bool ask(Question question, const QString& text) override
    {
        const bool yes = m_answers.value(question, false);
        print(text + (yes ? QStringLiteral(" -> Si") : QStringLiteral(" -> No")));
        return yes;
    }
    void tell(Notice, const QString& text) override { print(text); }

private:
    static void print(const QString& text) { QTextStream(stderr) << text << Qt::endl; }

    QMap<Question, bool> m_answers;
};

} // namespace ostrel
