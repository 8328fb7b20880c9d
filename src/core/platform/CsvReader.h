#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace ostrel {

// Reads a CSV file record by record: the first row names the columns, the
// separator is ";" or "," as the header uses it, fields are quoted as in
// RFC 4180 (separators, doubled quotes and line breaks inside quotes), the
// text is UTF-8 (with or without byte order mark) or Windows-1252, told
// apart by the bytes. Lines are numbered as in the file, the header being
// line 1, so a record whose quoted field spans lines starts where it starts
// and the next one after them.
//
// The file is checked whole on opening: a plain file, at most kMaxFileBytes,
// no line over kMaxLineBytes, no NUL byte. Refusals are EInOutError with a
// message that names the file and the line.
class CsvReader {
public:
    static constexpr qint64 kMaxFileBytes = qint64(512) << 20;
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    // A quoted field longer than this, or still open at the end of the file,
    // is refused naming the line where it opened.
    static constexpr qsizetype kMaxRecordChars = 1024 * 1024;

    enum class Encoding { Utf8, Windows1252 };

    struct Record {
        QStringList fields;
        // The line where the record starts.
        int line = 0;
        // A malformed record (text after a closing quote): why, and the
        // 0-based field; the record is read on as plain text.
        QString problem;
        int problemField = -1;
    };

    // Opens and checks the file and reads the header. Throws EInOutError.
    explicit CsvReader(const QString& path);

    const QString& path() const { return m_path; }
    Encoding encoding() const { return m_encoding; }
    QChar separator() const { return m_separator; }
    // The header's names, as written (blanks around them removed).
    const QStringList& header() const { return m_header; }
    // How far reading has gone, in bytes, for a progress bar.
    qint64 position() const { return m_file.pos(); }
    qint64 size() const { return m_file.size(); }

    // The next record with at least one non-blank field; false at the end
    // of the file. Throws EInOutError on a quoted field never closed.
    bool next(Record& record);

    // "Il file 'X' non è un file CSV valido: <why>."
    static QString refusal(const QString& path, const QString& why);

private:
    bool readLine(QString& line);
    // Parses one record starting with `line`, reading on while a quote is open.
    void parse(QString line, Record& record);

    QString m_path;
    QFile m_file;
    Encoding m_encoding = Encoding::Utf8;
    QChar m_separator = u';';
    QStringList m_header;
    int m_lineNumber = 0;
    QByteArray m_buffer;
};

} // namespace ostrel
