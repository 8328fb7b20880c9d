/*
 * Refuses an input file before it is read, throwing EInOutError. A missing path gets a fixed
 * message; a path that is not a plain file, or is too large, is worded by the caller's `refusal`.
 */
#include "InputFile.h"

#include "Errors.h"

#include <QFileInfo>

namespace ostrel {

void checkInputFile(const QString& path, qint64 maxBytes, QString (*refusal)(const QString& path, const QString& why))
{
    const QFileInfo info(path);
    if (!info.exists())
        throw EInOutError(QStringLiteral("Il file '%1' non esiste.").arg(path));
    if (!info.isFile())
        throw EInOutError(refusal(path, QStringLiteral("non è un file ordinario")));
    // The size is rounded up to whole megabytes and the limit down. So a file one byte over 10 MB
    // reads as 11 MB against 10.
    if (info.size() > maxBytes)
        throw EInOutError(refusal(path, QStringLiteral("è di %1 MB, oltre i %2 MB che il programma legge")
                                            .arg((info.size() + (1 << 20) - 1) >> 20)
                                            .arg(maxBytes >> 20)));
}

} // namespace ostrel
