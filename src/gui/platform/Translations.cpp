/*
 * Tries each folder in order with a new translator parented to the application. The first that
 * both loads and installs stays alive and its file path is returned. A translator that fails is
 * deleted before the next folder is tried.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace ostrel {

QString installItalianTranslations()
{
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QString::fromLatin1(kQtTranslation), folder)
            && QCoreApplication::installTranslator(translator))
            return translator->filePath();
        delete translator;
    }
    return QString();
}

} // namespace ostrel
