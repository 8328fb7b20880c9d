/*
 * Chooses between two candidate guide folders by checking which of them exists on disk.
 */
#include "GuideFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ostrel {

QString guideFolder()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString beside = bin.filePath(QStringLiteral("guida"));
    const QString shared = QDir::cleanPath(bin.filePath(QStringLiteral("../share/ostrel/guida")));
    // When neither folder exists, the one beside the executable is still returned.
    if (!QFileInfo::exists(beside) && QFileInfo::exists(shared))
        return shared;
    return beside;
}

} // namespace ostrel
