#include "AskedWrite.h"

#include "core/app/ResidueKind.h"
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
            // On a server the transaction alone keeps no other writer out.
            store.lockForWrite({ResidueKind::Revenue.table(), ResidueKind::Expenditure.table()});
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
            // On a server the copy went with the transaction.
            if (!copy.isEmpty() && !store.isServer())
                QFile::remove(copy);
            throw;
        }
        if (!feedback.ask(OperationFeedback::Question::ReplaceRegistered, toAsk))
            throw EAbort();
        agreed = toAsk;
    }
}

} // namespace ostrel
