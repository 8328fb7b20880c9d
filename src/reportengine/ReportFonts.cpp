/*
 * Finds and registers the font files shipped in a folder beside the executable, and refuses a font
 * the system would draw in another family. check() loads the shipped files first, then compares
 * the family QFontInfo resolves with the family asked for.
 */
#include "ReportFonts.h"

#include "Report.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace ostrel::ReportFonts {

QString folder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts"));
}

void loadShipped()
{
    // The flag is set before loading, so later calls return at once. A file addApplicationFont
    // cannot load is passed over.
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    const QDir dir(folder());
    // Only regular .ttf and .otf files are loaded, in name order. A missing folder loads nothing.
    for (const QString& name : dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name))
        QFontDatabase::addApplicationFont(dir.filePath(name));
}

void check(const QFont& font)
{
    loadShipped();
    const QString drawn = QFontInfo(font).family();
    // Case is ignored: "dejavu sans" asked and "DejaVu Sans" drawn pass.
    if (drawn.compare(font.family(), Qt::CaseInsensitive) == 0)
        return;
    throw EReportError(
        QStringLiteral("Il carattere \"%1\" che il modello chiede non è installato: il programma lo cerca "
                       "nella cartella '%2' e tra i caratteri del sistema, e non stampa con un altro "
                       "carattere al suo posto. Reinstallare il programma, o scegliere nel modello un "
                       "carattere che c'è. (Il sistema darebbe \"%3\".)")
            .arg(font.family(), QDir::toNativeSeparators(folder()), drawn));
}

} // namespace ostrel::ReportFonts
