#pragma once

#include <QString>

#include <exception>

namespace ostrel {

class MessageBoxes;

// What an operation of the core needs from whoever runs it: its questions
// answered, its messages shown, the hourglass and its progress. The core
// never asks nor shows anything itself: the program answers with its
// message boxes and windows, ostrelctl by its options.
//
// The defaults suit a run with nobody to ask: every question is answered
// "No" and messages go to standard error.
class OperationFeedback {
public:
    // The questions the core puts, so that a caller may answer each by an
    // option of its own.
    enum class Question {
        StartTextExport,
        StartDatabaseExport,
        ConfirmDatabaseExport,
        // An import would replace most of the typed work with far fewer residues.
        ReplaceRegistered,
        // A database export was confirmed already: another duplicates it.
        RepeatDatabaseExport,
        // The copy to restore is of before exports on record in the store.
        RestoreBeforeExports,
    };
    // The box a message is shown in.
    enum class Notice { Error, Information, Plain, StandardError };

    virtual ~OperationFeedback() = default;

    // A question, true on "&Sì": in the "Conferma" box with "&Sì" the
    // default, or in the "Attenzione" box with "&No" the default when "&Sì"
    // loses or repeats work (ReplaceRegistered, RepeatDatabaseExport).
    virtual bool ask(Question question, const QString& text);
    virtual void tell(Notice notice, const QString& text);
    // An error that ended the operation, in the standard error box; EAbort,
    // whose reason was told already, stays silent.
    void tellFailure(const std::exception& e);

    // The hourglass cursor on (true) or back to the default (false).
    virtual void setBusy(bool /*busy*/) {}
    // `done` of `total` steps of what the operation is doing: residues of one
    // source table ("Entrate", "Uscite"), or the import's "Lettura dei file"
    // (kilobytes) and "Scrittura di tEntrate" (rows).
    virtual void progress(const QString& /*what*/, int /*done*/, int /*total*/) {}
    // True once the user asked to stop: an operation that can stop without
    // leaving anything half done (the import) then stops, changing nothing.
    virtual bool cancelled() { return false; }
    // The accounting session could not be opened: the parameters window,
    // shown modally; the run ends when it returns.
    virtual void showParameters() {}
};

// Questions and messages in the program's message boxes.
class BoxFeedback : public OperationFeedback {
public:
    explicit BoxFeedback(MessageBoxes& boxes) : m_boxes(boxes) {}

    bool ask(Question question, const QString& text) override;
    void tell(Notice notice, const QString& text) override;

private:
    MessageBoxes& m_boxes;
};

} // namespace ostrel
