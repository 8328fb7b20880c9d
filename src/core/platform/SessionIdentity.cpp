/*
 * Names the account from USERNAME, then USER, then the home folder's name, and the program from
 * its application name, each trimmed and cut to 255 characters, with a fixed fallback when empty.
 */
#include "SessionIdentity.h"

#include <QCoreApplication>
#include <QDir>

namespace ostrel {

QString officerName()
{
    QString user = qEnvironmentVariable("USERNAME");
    if (user.trimmed().isEmpty())
        user = qEnvironmentVariable("USER");
    if (user.trimmed().isEmpty())
        user = QDir::home().dirName();
    user = user.trimmed().left(255);
    return user.isEmpty() ? QStringLiteral("utente non identificato") : user;
}

QString programName()
{
    // The executable's name, as Qt gives it without ".exe".
    const QString name = QCoreApplication::applicationName().trimmed().left(255);
    return name.isEmpty() ? QStringLiteral("Ostrel") : name;
}

} // namespace ostrel
