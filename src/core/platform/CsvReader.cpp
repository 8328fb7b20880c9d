/*
 * Reads a CSV file in two passes over the same QFile. The constructor reads every line once to
 * check sizes and NUL bytes and to feed a Utf8Detector, then seeks back, reads the header line and
 * picks the separator. next() then calls readLine and parse for each record. readLine numbers
 * physical lines in m_lineNumber and decodes them with the chosen encoding. parse calls readLine
 * again while a quoted field is open, so record numbers and line numbers can diverge. m_buffer,
 * sized once in the constructor, serves every read.
 */
#include "CsvReader.h"

#include "InputFile.h"
#include "AnsiCodec.h"
#include "Errors.h"


namespace ostrel {

namespace {

// Also true for an empty line, whose record is a single empty field, so next() skips empty lines
// and lines made only of separators.
bool blank(const QStringList& fields)
{
    for (const QString& f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

QString CsvReader::refusal(const QString& path, const QString& why)
{
    return QStringLiteral("Il file '%1' non è un file CSV valido: %2.").arg(path, why);
}

CsvReader::CsvReader(const QString& path) : m_path(path), m_file(path)
{
    checkInputFile(path, kMaxFileBytes, &CsvReader::refusal);
    if (!m_file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Il file '%1' non si può leggere (%2).").arg(path, m_file.errorString()));

    // First the bytes: their encoding, their bounds.
    m_buffer.resize(kMaxLineBytes + 3); // the longest line, CR, LF and NUL
    Ansi::Utf8Detector utf8;
    qint64 total = 0;
    for (int number = 1; !m_file.atEnd(); ++number) {
        // readLine stores at most the buffer size minus one bytes. A line of kMaxLineBytes + 1
        // characters plus LF fills the buffer and still measures over the limit after stripping,
        // while one of exactly kMaxLineBytes plus CR LF fits.
        const qint64 got = m_file.readLine(m_buffer.data(), m_buffer.size());
        if (got < 0)
            throw EInOutError(QStringLiteral("Errore di lettura del file '%1' (%2).").arg(path, m_file.errorString()));
        total += got;
        if (total > kMaxFileBytes)
            throw EInOutError(refusal(path, QStringLiteral("supera i %1 MB che il programma legge")
                                                .arg(kMaxFileBytes >> 20)));
        qsizetype length = got;
        if (length > 0 && m_buffer[length - 1] == '\n')
            --length;
        if (length > 0 && m_buffer[length - 1] == '\r')
            --length;
        if (length > kMaxLineBytes)
            throw EInOutError(refusal(path, QStringLiteral("la riga %1 supera i %2 caratteri")
                                                .arg(number)
                                                .arg(kMaxLineBytes)));
        const QByteArray bytes = QByteArray::fromRawData(m_buffer.constData(), length);
        if (bytes.contains('\0'))
            throw EInOutError(refusal(path, QStringLiteral("la riga %1 contiene un carattere nullo (byte 0), "
                                                           "che un file di testo non contiene")
                                                .arg(number)));
        utf8.add(bytes);
    }
    m_encoding = utf8.looksLikeUtf8() ? Encoding::Utf8 : Encoding::Windows1252;
    if (!m_file.seek(0))
        throw EInOutError(QStringLiteral("Errore di lettura del file '%1' (%2).").arg(path, m_file.errorString()));

    QString first;
    if (!readLine(first) || first.trimmed().isEmpty())
        throw EInOutError(refusal(path, QStringLiteral("la prima riga deve contenere i nomi delle colonne, "
                                                       "ed è vuota")));
    // With a UTF-8 byte order mark, the first decoded character is U+FEFF, which would otherwise
    // stick to the first column name.
    if (first.startsWith(QChar(0xFEFF)))
        first.remove(0, 1);
    // The separator is the one the header uses, outside quotes.
    int semicolons = 0;
    int commas = 0;
    bool quoted = false;
    for (QChar c : first) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u';')
            ++semicolons;
        else if (!quoted && c == u',')
            ++commas;
    }
    // Ties choose the semicolon, including a header with neither separator: "a,b;c" counts one of
    // each and gives ';'.
    m_separator = commas > semicolons ? u',' : u';';
    Record header;
    parse(first, header);
    if (!header.problem.isEmpty())
        throw EInOutError(refusal(path, QStringLiteral("riga 1: %1").arg(header.problem)));
    for (QString& name : header.fields)
        name = name.trimmed();
    m_header = header.fields;
}

bool CsvReader::readLine(QString& line)
{
    if (m_file.atEnd())
        return false;
    const qint64 got = m_file.readLine(m_buffer.data(), m_buffer.size());
    if (got < 0)
        throw EInOutError(QStringLiteral("Errore di lettura del file '%1' (%2).").arg(m_path, m_file.errorString()));
    // Counts every physical line, those inside a quoted field too, so record.line and the messages
    // match the file.
    ++m_lineNumber;
    qsizetype length = got;
    if (length > 0 && m_buffer[length - 1] == '\n')
        --length;
    if (length > 0 && m_buffer[length - 1] == '\r')
        --length;
    const QByteArray bytes = QByteArray::fromRawData(m_buffer.constData(), length);
    line = m_encoding == Encoding::Utf8 ? QString::fromUtf8(bytes) : Ansi::decode(bytes);
    return true;
}

bool CsvReader::next(Record& record)
{
    QString line;
    // parse may read further lines through readLine, so the next pass of the loop starts on the
    // line after the whole record.
    while (readLine(line)) {
        parse(line, record);
        if (!blank(record.fields))
            return true;
    }
    return false;
}

void CsvReader::parse(QString line, Record& record)
{
    record.fields.clear();
    // Taken before any further line is read, so it is the line where the record opens.
    record.line = m_lineNumber;
    record.problem.clear();
    record.problemField = -1;
    QString field;
    qsizetype i = 0;
    bool quotedField = false; // the field began with a quote
    bool inQuotes = false;
    qsizetype recordChars = 0;
    for (;;) {
        if (i == line.size()) {
            if (!inQuotes)
                break;
            // A line break inside quotes belongs to the field.
            recordChars += line.size() + 1;
            if (recordChars > kMaxRecordChars)
                throw EInOutError(refusal(m_path, QStringLiteral("il campo tra virgolette aperto alla riga %1 "
                                                                 "supera i %2 caratteri: manca la virgoletta "
                                                                 "di chiusura?")
                                                      .arg(record.line)
                                                      .arg(kMaxRecordChars)));
            if (!readLine(line))
                throw EInOutError(refusal(m_path, QStringLiteral("il campo tra virgolette aperto alla riga %1 "
                                                                 "non si chiude prima della fine del file")
                                                      .arg(record.line)));
            field += u'\n';
            i = 0;
            continue;
        }
        if (inQuotes) {
            // The text up to the next quote, at once.
            const qsizetype quote = line.indexOf(u'"', i);
            if (quote < 0) {
                field += QStringView(line).mid(i);
                i = line.size();
                continue;
            }
            field += QStringView(line).mid(i, quote - i);
            // Falls through with i on the quote, which the code below handles as closing or
            // doubled.
            i = quote;
        } else if (field.isEmpty() && line[i] != u'"' && line[i] != m_separator) {
            // A plain value: everything up to the next separator.
            qsizetype end = line.indexOf(m_separator, i);
            if (end < 0)
                end = line.size();
            if (!QStringView(line).mid(i, end - i).contains(u'"')) {
                field = line.mid(i, end - i);
                i = end;
                continue;
            }
        }
        const QChar c = line[i];
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    field += u'"';
                    i += 2;
                    continue;
                }
                inQuotes = false;
                ++i;
                // After the closing quote only the separator or the end.
                if (i < line.size() && line[i] != m_separator && record.problem.isEmpty()) {
                    record.problem = QStringLiteral("nel valore %1 c'è altro testo dopo le virgolette di "
                                                    "chiusura (le virgolette dentro un valore si "
                                                    "raddoppiano)")
                                         .arg(record.fields.size() + 1);
                    record.problemField = int(record.fields.size());
                }
                continue;
            }
            field += c;
            ++i;
            continue;
        }
        if (c == m_separator) {
            record.fields.append(field);
            field.clear();
            quotedField = false;
            ++i;
            continue;
        }
        // An opening quote counts only as the first character of a field.
        if (c == u'"' && field.isEmpty() && !quotedField) {
            quotedField = true;
            inQuotes = true;
            ++i;
            continue;
        }
        field += c;
        ++i;
    }
    // The last field is appended even when empty, so "a;" yields "a" and an empty field.
    record.fields.append(field);
}

} // namespace ostrel
