#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ostrel::SettingsFile {

// The part of the executable's file name before the first ".EXE" (any case);
// the whole name when it holds none.
QString baseName(const QString& executableFileName);
// baseName + ".ini", a bare name resolved in the current directory.
QString fileName(const QString& executableFileName);

// Three short lines: a file larger than this is not the settings file.
constexpr qint64 kMaxSize = 4096;

// The file's bytes, refused (EInOutError naming the file) when it is larger
// than kMaxSize, without reading more than that. Throws EInOutError.
QByteArray readBytes(const QString& path);
// The lines of the file as Windows-1252 or UTF-8 with or without a byte order
// mark (Notepad's choices) write them.
QStringList decode(const QByteArray& bytes);

// Writes the three settings lines into a file only its owner may read and
// write: Windows-1252, or UTF-8 with a byte order mark when a value holds a
// character Windows-1252 lacks. Throws EInOutError.
void write(const QString& path, const QString& dataSource, const QString& host,
           const QString& codIstat);

} // namespace ostrel::SettingsFile
