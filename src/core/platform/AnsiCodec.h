#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ostrel {

// The text files exchanged with the accounting products use Windows-1252.
namespace Ansi {

QString decode(const QByteArray& bytes);
// Appends the UTF-8 form of Windows-1252 bytes, as decode() reads them.
void appendUtf8(QByteArray& out, const char* bytes, qsizetype size);
// A character that Windows-1252 lacks becomes "?".
QByteArray encode(const QString& text);

// Lines of a text file; a line ends at CR LF, LF or CR. Throws EInOutError.
QStringList readLines(const QString& path);
// Writes the lines, each followed by CR LF, replacing the file; with
// ownerOnly, a file only its owner may read and write. Throws EInOutError.
void writeLines(const QString& path, const QStringList& lines, bool ownerOnly = false);

QStringList splitLines(const QString& text);

// True when the bytes are UTF-8 rather than Windows-1252: a byte order mark,
// or at least one multi-byte sequence and no byte that UTF-8 forbids. Real
// Windows-1252 text almost never forms valid multi-byte sequences.
bool looksLikeUtf8(const QByteArray& bytes);

// The same judgement over a file given a piece at a time, so that it need
// not be held whole; a piece must not cut a character (lines never do).
class Utf8Detector {
public:
    void add(const QByteArray& bytes);
    bool looksLikeUtf8() const;

private:
    bool m_first = true;
    bool m_byteOrderMark = false;
    bool m_invalid = false;
    bool m_multiByte = false;
};

} // namespace Ansi
} // namespace ostrel
