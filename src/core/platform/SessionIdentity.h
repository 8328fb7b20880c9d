#pragma once

#include <QString>

namespace ostrel {

// Who writes into a local store and with what, as its history records it:
// the account the program runs under (there is no login on a file) and the
// program's own name (Ostrel, ostrelctl).
QString officerName();
QString programName();

} // namespace ostrel
