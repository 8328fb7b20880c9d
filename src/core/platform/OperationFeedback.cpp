/*
 * Routes an operation's questions and messages either to standard error, with every question
 * answered no, or to the program's message boxes through BoxFeedback, which picks the box from the
 * kind of question or notice.
 */
#include "OperationFeedback.h"

#include "Console.h"
#include "Errors.h"
#include "MessageBoxes.h"

#include <QTextStream>

namespace ostrel {

bool OperationFeedback::ask(Question, const QString& text)
{
    // The question is shown as a plain notice on standard error, and the answer is always no.
    tell(Notice::Plain, text);
    return false;
}

void OperationFeedback::tell(Notice, const QString& text)
{
    consoleErr() << text << Qt::endl;
}

void OperationFeedback::tellFailure(const std::exception& e)
{
    if (!dynamic_cast<const EAbort*>(&e))
        tell(Notice::StandardError, errorText(e));
}

bool BoxFeedback::ask(Question question, const QString& text)
{
    // Questions whose yes loses or repeats work get the warning box with No as the default. The
    // other three break out to the plain confirmation below.
    switch (question) {
    case Question::ReplaceRegistered:
    case Question::RepeatDatabaseExport:
    case Question::RestoreBeforeExports:
        return m_boxes.confirmWarningDefaultNo(text);
    case Question::StartTextExport:
    case Question::StartDatabaseExport:
    case Question::ConfirmDatabaseExport:
        break;
    }
    return m_boxes.confirm(text);
}

void BoxFeedback::tell(Notice notice, const QString& text)
{
    switch (notice) {
    case Notice::Error:
        m_boxes.error(text);
        break;
    case Notice::Information:
        m_boxes.information(text);
        break;
    case Notice::Plain:
        m_boxes.plain(text);
        break;
    case Notice::StandardError:
        m_boxes.standardError(text);
        break;
    }
}

} // namespace ostrel
