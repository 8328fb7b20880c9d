/*
 * Resolves the work folder from OSTREL_WORKDIR or a platform default, and joins file names onto
 * it.
 */
#include "WorkFolder.h"

#include <QDir>

namespace ostrel::WorkFolder {

QString path()
{
    QString folder = qEnvironmentVariable("OSTREL_WORKDIR");
    if (folder.isEmpty()) {
#ifdef Q_OS_WIN
        // Returned as is, since the literal already ends in a backslash.
        return QStringLiteral("c:\\btmp\\");
#else
        folder = QDir::homePath() + QStringLiteral("/btmp/");
#endif
    }
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder;
}

QString file(const QString& name)
{
    return path() + name;
}

} // namespace ostrel::WorkFolder
