/*
 * Holds the process-wide MessageBoxes that every message goes through, and reports exceptions
 * through it. The default implementation prints each message to standard error and answers every
 * question with false. That way a run without windows never confirms anything.
 */
#include "MessageBoxes.h"

#include "Console.h"
#include "Errors.h"

#include <QTextStream>

namespace ostrel {

namespace {

class StderrBoxes : public MessageBoxes {
public:
    void error(const QString& text) override { print(text); }
    void information(const QString& text) override { print(text); }
    bool confirm(const QString& text) override
    {
        print(text);
        return false;
    }
    bool confirmWarning(const QString& text) override
    {
        print(text);
        return false;
    }
    bool confirmWarningDefaultNo(const QString& text) override
    {
        print(text);
        return false;
    }
    void plain(const QString& text) override { print(text); }
    void standardError(const QString& text) override { print(text); }

private:
    static void print(const QString& text)
    {
        consoleErr() << text << Qt::endl;
    }
};

StderrBoxes g_stderrBoxes;
MessageBoxes* g_boxes = &g_stderrBoxes;

} // namespace

MessageBoxes& messages()
{
    return *g_boxes;
}

void setMessages(MessageBoxes* boxes)
{
    // A null pointer restores the default, so messages() always has an object to return.
    g_boxes = boxes ? boxes : &g_stderrBoxes;
}

void reportException(const std::exception& e)
{
    // EAbort, thrown when the user gives up, produces no message.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    messages().standardError(errorText(e));
}

} // namespace ostrel
