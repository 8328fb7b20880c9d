/*
 * Decides where report templates are looked for, words the error when one is missing, and tells by
 * the computer's name whether the report designer is offered.
 */
#include "ReportRules.h"

#include "core/app/WorkFolder.h"
#include "reportengine/Report.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace ostrel::ReportRules {

QString templatePath(const QString& name)
{
    // A name found relative to the current directory is returned as it is; otherwise the work
    // folder's path is returned without checking that the file exists there.
    if (QFileInfo::exists(name))
        return name;
    return WorkFolder::file(name);
}

QString missingTemplate(const Report& report)
{
    if (QFileInfo::exists(report.fileName()))
        return QString();
    // Only the file's own name goes into the message, next to both directories searched.
    const QString name = QFileInfo(report.fileName()).fileName();
    return QStringLiteral("Modello di stampa \"%1\" non trovato: cercato nella cartella corrente (%2) e nella "
                          "cartella di lavoro (%3). Nessun file scritto.")
        .arg(name, QDir::toNativeSeparators(QDir::currentPath()),
             QDir::toNativeSeparators(QDir::cleanPath(WorkFolder::path())));
}

QString computerName()
{
#ifdef Q_OS_WIN
    // On Windows an unset COMPUTERNAME gives an empty name, which never contains the word, so the
    // designer is not offered.
    return qEnvironmentVariable("COMPUTERNAME");
#else
    if (qEnvironmentVariableIsSet("COMPUTERNAME"))
        return qEnvironmentVariable("COMPUTERNAME");
    return QSysInfo::machineHostName();
#endif
}

bool designerAllowed(const QString& computerName)
{
    QString upper = computerName;
    // Only ASCII a to z are shifted by 32; any other letter stays as it is, unlike
    // QString::toUpper.
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return upper.contains(QStringLiteral("VESPARIO"));
}

bool designerAllowed()
{
    return designerAllowed(computerName());
}

} // namespace ostrel::ReportRules
