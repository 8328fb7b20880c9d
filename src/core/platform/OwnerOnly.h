#pragma once

#include <QFile>
#include <QString>

namespace ostrel::OwnerOnly {

// Files holding the accounting password or the residues: readable and
// writable by their owner only, whatever the umask. On Windows a file takes
// the access list of its folder and these leave it as it is.

// Opens the file with `mode`; a file it creates is owner-only from the
// start, an existing one is narrowed before it is written.
bool open(QFile& file, QIODevice::OpenMode mode);
// Takes the group's and the others' access away from an existing file;
// false when that is refused (the file belongs to someone else).
bool restrict(const QString& path);

} // namespace ostrel::OwnerOnly
