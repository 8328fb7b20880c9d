/*
 * Reads and writes the three-line settings file. readBytes bounds how much is read, decode picks
 * the encoding from the bytes, and write uses Windows-1252 when every value survives it, else
 * UTF-8 with a byte order mark, which decode then recognises first.
 */
#include "SettingsFile.h"

#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/OwnerOnly.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace ostrel::SettingsFile {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

} // namespace

QString baseName(const QString& executableFileName)
{
    const QString name = QFileInfo(executableFileName).fileName();
    // The search runs on the upper-cased name but the cut is taken from the original, so
    // "Ostrel.exe" and "OSTREL.EXE" give "Ostrel"; only the first occurrence counts, so
    // "a.exe.exe" gives "a".
    const qsizetype exe = name.toUpper().indexOf(QStringLiteral(".EXE"));
    return exe >= 0 ? name.left(exe) : name;
}

QString fileName(const QString& executableFileName)
{
    return baseName(executableFileName) + QStringLiteral(".ini");
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile leggere il file delle impostazioni '%1': %2")
                              .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    // One byte more than allowed tells a file too large, whatever its size says.
    const QByteArray bytes = file.read(kMaxSize + 1);
    // read does not throw, so a failed read shows only in the device's error, checked here before
    // the size.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Errore di lettura del file delle impostazioni '%1': %2")
                              .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    if (bytes.size() > kMaxSize)
        throw EInOutError(
            QStringLiteral("Il file delle impostazioni '%1' è più grande di %2 byte: non può essere il "
                           "file di tre righe che il programma scrive. Correggerlo o cancellarlo, il "
                           "programma ne creerà uno nuovo.")
                .arg(QFileInfo(path).absoluteFilePath())
                .arg(kMaxSize));
    return bytes;
}

QStringList decode(const QByteArray& bytes)
{
    // The mark is tested first and stripped, so it never reaches the start of the first line, the
    // data source.
    if (bytes.startsWith(kByteOrderMark))
        return Ansi::splitLines(QString::fromUtf8(bytes.mid(kByteOrderMark.size())));
    if (Ansi::looksLikeUtf8(bytes))
        return Ansi::splitLines(QString::fromUtf8(bytes));
    // Bytes with no mark that do not look like UTF-8 fall back to the ANSI decoder.
    return Ansi::splitLines(Ansi::decode(bytes));
}

void write(const QString& path, const QString& dataSource, const QString& host,
           const QString& codIstat)
{
    const QStringList lines{dataSource, host, codIstat};
    // Each value must come back unchanged from encode and decode; one failing value sends all
    // three lines to UTF-8.
    bool ansi = true;
    for (const QString& line : lines)
        ansi = ansi && Ansi::decode(Ansi::encode(line)) == line;
    // Line 3 is also the accounting schema's password.
    if (ansi) {
        Ansi::writeLines(path, lines, true);
        return;
    }
    // A store path with such a character would come back with "?" in it.
    QFile file(path);
    if (!OwnerOnly::open(file, QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Impossibile creare il file '%1': %2").arg(path, file.errorString()));
    // Each line, the last one included, ends in CR LF.
    const QByteArray bytes = kByteOrderMark + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EInOutError(QStringLiteral("Errore di scrittura del file '%1': %2").arg(path, file.errorString()));
}

} // namespace ostrel::SettingsFile
