/*
 * Records every message in order as a kind and its text, and answers the three confirming calls
 * from a queue of answers and then from a default. Tests queue answers before the code under test
 * asks, then read shown() or texts(); clear() empties only the record, leaving queued answers and
 * the default as they are.
 */
#pragma once

#include "MessageBoxes.h"

#include <QList>
#include <QString>

namespace ostrel {

// Message boxes for tests and headless runs: records what was shown and
// answers questions from a queue (then from a default).
class ScriptedMessageBoxes : public MessageBoxes {
public:
    enum class Kind { Error, Information, Confirm, ConfirmWarning, ConfirmWarningDefaultNo, Plain, StandardError };
    struct Shown {
        Kind kind;
        QString text;
    };

    void error(const QString& text) override { record(Kind::Error, text); }
    void information(const QString& text) override { record(Kind::Information, text); }
    bool confirm(const QString& text) override { return answer(Kind::Confirm, text); }
    bool confirmWarning(const QString& text) override
    {
        return answer(Kind::ConfirmWarning, text);
    }
    bool confirmWarningDefaultNo(const QString& text) override
    {
        return answer(Kind::ConfirmWarningDefaultNo, text);
    }
    void plain(const QString& text) override { record(Kind::Plain, text); }
    void standardError(const QString& text) override { record(Kind::StandardError, text); }

    void queueAnswer(bool yes) { m_answers.append(yes); }
    void setDefaultAnswer(bool yes) { m_defaultAnswer = yes; }
    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    void record(Kind kind, const QString& text) { m_shown.append({kind, text}); }
    bool answer(Kind kind, const QString& text)
    {
        record(kind, text);
        // Queued answers are used first in, first out; with none queued and no setDefaultAnswer
        // call, every question gets false.
        return m_answers.isEmpty() ? m_defaultAnswer : m_answers.takeFirst();
    }

    QList<Shown> m_shown;
    QList<bool> m_answers;
    bool m_defaultAnswer = false;
};

// Keeps only the texts, in the order they were shown, dropping their kinds.
inline QStringList ScriptedMessageBoxes::texts() const
{
    QStringList result;
    for (const Shown& s : m_shown)
        result.append(s.text);
    return result;
}

} // namespace ostrel
