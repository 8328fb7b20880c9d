#pragma once

#include <QString>

#include <functional>

namespace ostrel {

class LocalStore;
class OperationFeedback;

// One write of the yearly reassessment that may replace typed work: under
// the store's write lock `question` says what would be lost (empty when
// nothing); the lock is let go while the user is asked (ReplaceRegistered),
// and taken again, and asked again when another copy changed the answer
// meanwhile. Then the store is copied, as it was under that lock, and
// `write` runs in the same transaction. Returns the copy's path (empty
// when none was needed), told by the caller once all is done. Throws EAbort
// on "No"; any error leaves the store as it was and no copy.
QString askedWrite(LocalStore& store, OperationFeedback& feedback, const std::function<QString()>& question,
                   const std::function<void()>& write);

} // namespace ostrel
