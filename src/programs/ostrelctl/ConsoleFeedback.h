#pragma once

#include "core/platform/Console.h"
#include "core/platform/OperationFeedback.h"

#include <QMap>
#include <QTextStream>
#include <utility>

namespace ostrel {

// The feedback of a headless run: messages on standard error, each question
// answered as the command line decided (printed with its answer), "No"
// where it decided nothing.
class ConsoleFeedback : public OperationFeedback {
public:
    // `option`: the option that answers "Sì", named when the answer is "No".
    void answer(Question question, bool yes, const QString& option = QString())
    {
        m_answers.insert(question, {yes, option});
    }

    bool ask(Question question, const QString& text) override
    {
        const auto [yes, option] = m_answers.value(question);
        QString answer = yes ? QStringLiteral(" -> Sì") : QStringLiteral(" -> No");
        if (!yes && !option.isEmpty())
            answer += QStringLiteral(" (per rispondere Sì: %1)").arg(option);
        print(text + answer);
        return yes;
    }
    void tell(Notice, const QString& text) override { print(text); }

private:
    static void print(const QString& text) { consoleErr() << text << Qt::endl; }

    QMap<Question, std::pair<bool, QString>> m_answers;
};

} // namespace ostrel
