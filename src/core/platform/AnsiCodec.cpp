/*
 * Converts between Windows-1252 bytes and Qt text, reads and writes whole files as lists of lines
 * ending in CR LF, and judges whether bytes are UTF-8 instead. decode, appendUtf8 and encodeChar
 * share the kHighControls table, so a byte decoded and then encoded again comes back as the same
 * byte, the five undefined ones included. Utf8Detector keeps its verdict in four flags across
 * calls to add, which looksLikeUtf8 reads; the free looksLikeUtf8 runs one detector over a single
 * buffer.
 */
#include "AnsiCodec.h"

#include "Errors.h"
#include "OwnerOnly.h"

#include <QFile>

namespace ostrel::Ansi {

namespace {

// 0x80..0x9F; 0 marks the five bytes that Windows-1252 leaves undefined,
// which decode to the C1 control of the same value, as Windows does.
const char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes below 0x80 and from 0xA0 to 0xFF stand for the character of the same value. For the rest,
// a search of the 32 entries gives the byte, a zero entry standing for the C1 control itself.
// Anything else, a lone surrogate from encode included, becomes '?'.
char encodeChar(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i) {
        const char32_t mapped = kHighControls[i] ? kHighControls[i] : char32_t(0x80 + i);
        if (mapped == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

// Yields one character per byte, since every table entry fits in a single UTF-16 unit.
QString decode(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u < 0xA0 && kHighControls[u - 0x80])
            *out++ = QChar(kHighControls[u - 0x80]);
        else
            *out++ = QChar(u);
    }
    return text;
}

void appendUtf8(QByteArray& out, const char* bytes, qsizetype size)
{
    // At most three bytes a character: the buffer grows once, then is cut.
    const qsizetype start = out.size();
    out.resize(start + 3 * size);
    char* to = out.data() + start;
    for (qsizetype i = 0; i < size; ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (u < 0x80) {
            *to++ = char(u);
            continue;
        }
        // After mapping, no character is above U+FFFF, so two or three bytes suffice. For example,
        // byte 0xE9 stays 0xE9, which is below 0x800 and becomes C3 A9.
        const char16_t c = u < 0xA0 && kHighControls[u - 0x80] ? kHighControls[u - 0x80] : char16_t(u);
        if (c < 0x800) {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        } else {
            *to++ = char(0xE0 | (c >> 12));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        }
    }
    out.truncate(to - out.constData());
}

QByteArray encode(const QString& text)
{
    // One byte per character at most: written in place, as appending byte
    // by byte took a quarter of the text export.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        // A valid surrogate pair is joined into one code point and its second unit skipped. It has
        // no Windows-1252 byte, so it yields a single '?' instead of two.
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        *out++ = encodeChar(c);
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// A line ends at CR, LF or CR LF, the pair counting as one break. A break at the very end adds no
// empty line, but two breaks in a row give one: "a\n\nb" gives "a", "", "b", and an empty text
// gives no lines.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile leggere il file '%1': %2")
                              .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Errore di lettura del file '%1': %2")
                              .arg(path, file.errorString()));
    return splitLines(decode(bytes));
}

void writeLines(const QString& path, const QStringList& lines, bool ownerOnly)
{
    QFile file(path);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
    if (!(ownerOnly ? OwnerOnly::open(file, mode) : file.open(mode)))
        throw EInOutError(QStringLiteral("Impossibile creare il file '%1': %2")
                              .arg(path, file.errorString()));
    QByteArray bytes;
    // The whole text is built in memory and written with one call, so a short write or a failed
    // flush is what is checked.
    for (const QString& line : lines)
        bytes += encode(line) + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EInOutError(QStringLiteral("Errore di scrittura del file '%1': %2")
                              .arg(path, file.errorString()));
}

void Utf8Detector::add(const QByteArray& bytes)
{
    // A byte order mark counts only at the start of the first piece. Once it is seen, or once a
    // bad sequence is found, later pieces are not examined.
    if (m_first && bytes.startsWith("\xEF\xBB\xBF"))
        m_byteOrderMark = true;
    m_first = false;
    if (m_byteOrderMark || m_invalid)
        return;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            m_invalid = true;
            return;
        }
        // A sequence cut by the end of the piece counts as invalid, which is why a piece must not
        // split a character.
        if (i + length > n) {
            m_invalid = true;
            return;
        }
        for (int k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) {
                m_invalid = true;
                return;
            }
            c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))
            || (c >= 0xD800 && c <= 0xDFFF)) {
            m_invalid = true;
            return;
        }
        // For example, "é" in UTF-8 is C3 A9: this gives 0x3, then (0x3 << 6) | 0x29 = 0xE9, and
        // marks the text multi-byte. The same letter in Windows-1252 is the lone byte E9, a
        // three-byte lead whose next byte is rarely a continuation.
        m_multiByte = true;
        i += length;
    }
}

// Plain ASCII sets no flag, so it is judged Windows-1252, which reads it identically.
bool Utf8Detector::looksLikeUtf8() const
{
    return m_byteOrderMark || (m_multiByte && !m_invalid);
}

bool looksLikeUtf8(const QByteArray& bytes)
{
    Utf8Detector detector;
    detector.add(bytes);
    return detector.looksLikeUtf8();
}

} // namespace ostrel::Ansi
