#pragma once

#include <QString>

namespace ostrel {

// The checks before a file from another program is read: it exists, is a
// plain file (not a device or a pipe) and is not larger than the program
// reads. Throws EInOutError naming the file; `refusal` words a refusal of
// the file's kind ("… non è un file CSV valido: …").
void checkInputFile(const QString& path, qint64 maxBytes, QString (*refusal)(const QString& path, const QString& why));

} // namespace ostrel
