#include "AskedWrite.h"

#include "core/app/StoreCopies.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/OperationFeedback.h"

#include <QFile>

namespace ostrel {

QString askedWrite(LocalStore& store, OperationFeedback& feedback, const std::function<QString()>& question,
                   const std::function<void()>& write)
{
    QString agreed;
    for (;;) {
        QString toAsk;
        QString copy;
        try {
            StoreTransaction transaction(store);
            const QString now = question();
            if (now.isEmpty() || now == agreed) {
                // The copy holds exactly what the tables held under this lock.
                if (!now.isEmpty())
                    copy = StoreCopies::copy(store);
                write();
                transaction.commit();
                return copy;
            }
            toAsk = now; // nothing written: the lock goes while the user answers
        } catch (...) {
            if (!copy.isEmpty())
                QFile::remove(copy);
            throw;
        }
        if (!feedback.ask(OperationFeedback::Question::ReplaceRegistered, toAsk))
            throw EAbort();
        agreed = toAsk;
    }
}

} // namespace ostrel
