/*
 * Implements the store on a PostgreSQL server through libpq. The dialect translates each
 * statement, which is sent asynchronously with text parameters and read back in binary. A Result
 * then decodes each column by its type oid. Failures pass through failWith, which turns the
 * SQLSTATE and server text into an Italian message and always throws. One connection, opened
 * lazily by open(), carries statements, prepared statements, LISTEN notifications and COPY loads,
 * while each advisory lock takes a connection of its own. Copies of the store live in schemas
 * beside public: copyTo makes them and restoreFrom brings them back.
 */
#include "PostgresBackend.h"
#include "SessionIdentity.h"

#include "Errors.h"
#include "StoreLogin.h"

#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <vector>
#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/select.h>
#endif

namespace ostrel {

namespace {

// Type oids of the built-in types the store's columns and expressions have.
enum : Oid {
    // Fixed oids of built-in types as PQftype reports them; any oid not listed falls to the text
    // branches of the Result.
    kBool = 16,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kUnknown = 705,
    kBpchar = 1042,
    kVarchar = 1043,
    kNumeric = 1700,
};

// A statement waits this long for another officer's lock, as SQLite does
// for another copy's.
constexpr const char* kSessionSetup = "SET lock_timeout = '30s'";

// Binary results arrive in network byte order. These read a big-endian 2, 4 or 8 byte integer from
// an unaligned pointer; for example, bytes 01 02 give 258.
quint16 be16(const char* p)
{
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}

quint32 be32(const char* p)
{
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8)
        | quint32(quint8(p[3]));
}

quint64 be64(const char* p)
{
    return (quint64(be32(p)) << 32) | be32(p + 4);
}

// A binary numeric: base-10000 digits, weight and sign, read through its
// decimal text so that the double is the nearest, as the text would give.
double numericValue(const char* p, int length)
{
    // The header is four 16-bit words; anything shorter than that reads as 0.
    if (length < 8)
        return 0;
    const int digits = qint16(be16(p));
    const int weight = qint16(be16(p + 2));
    const quint16 sign = be16(p + 4);
    // The sign word 0xC000 gives NaN and 0x4000 a leading minus; any other sign word is taken as
    // positive.
    if (sign == 0xC000)
        return std::nan("");
    // Digit i counts 10000^(weight - i).
    const auto digit = [&](int i) {
        char four[8];
        std::snprintf(four, sizeof four, "%04d", i >= 0 && i < digits ? int(be16(p + 8 + 2 * i)) : 0);
        return std::string(four);
    };
    // Integer groups come first, padded with zeros past the stored digits, then the fraction.
    // Digits 12 and 3400 with weight 0 give 00012.34000, that is 12.34. A single digit 5000 with
    // weight -1 gives 0.50000. A single digit 3 with weight 1 gives 000030000.0.
    std::string text = sign == 0x4000 ? "-0" : "0";
    for (int i = 0; i <= weight; ++i)
        text += digit(i);
    text += '.';
    for (int i = weight + 1; i < digits; ++i)
        text += digit(i);
    // The trailing zero keeps the part after the point from ever being empty.
    text += '0';
    double value = 0;
    // The minus is stepped over for parsing and applied to the parsed value afterwards.
    std::from_chars(text.data() + (text[0] == '-' ? 1 : 0), text.data() + text.size(), value);
    return text[0] == '-' ? -value : value;
}

bool isTextType(Oid type)
{
    // Types whose bytes utf8() hands out in place, as they arrived.
    return type == kText || type == kVarchar || type == kBpchar || type == kName || type == kUnknown;
}

FieldType fieldTypeOf(Oid type)
{
    // Int8 and oid are reported to callers as Int4, though integer() still reads all eight bytes
    // of an int8.
    switch (type) {
    case kInt2:
        return FieldType::Int2;
    case kInt4:
    case kInt8:
    case kOid:
        return FieldType::Int4;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return FieldType::Real;
    case kBool:
        return FieldType::Bool;
    default:
        return FieldType::Text;
    }
}

// A full SQLSTATE, or a two-character class, paired with its Italian phrase.
struct Translation {
    const char* sqlstate;
    const char* italian;
};

// By SQLSTATE: the class alone where the whole code is not listed.
const Translation kTranslations[] = {
    {"23514", "un valore non è ammesso dall'archivio"},
    {"23502", "un campo obbligatorio è vuoto"},
    {"23505", "un valore che deve essere unico è già nell'archivio"},
    {"22001", "un testo è più lungo di quanto l'archivio ammette"},
    {"22003", "un numero è fuori dall'intervallo che l'archivio ammette"},
    {"22P02", "un valore non è del tipo della sua colonna"},
    {"42P01", "nell'archivio manca una tabella"},
    {"42703", "nell'archivio manca una colonna"},
    {"42883", "nell'archivio manca una funzione: l'archivio non è di questa versione del programma"},
    {"42501", "l'utente non ha il permesso di farlo in questo archivio"},
    {"55P03", "l'archivio è occupato da un'altra copia del programma e l'attesa è scaduta: riprovare"},
    {"40001", "l'archivio ha fermato l'operazione per un conflitto con un'altra copia del programma: riprovare"},
    {"40P01", "l'archivio ha fermato l'operazione per un conflitto con un'altra copia del programma: riprovare"},
    {"53100", "il disco del server dell'archivio è pieno"},
    {"57P01", "il server dell'archivio è stato fermato"},
    {"25P02", "la transazione è già stata annullata da un errore precedente"},
    {"08", "il collegamento con il server dell'archivio si è interrotto"},
    {"28", "il server dell'archivio ha rifiutato l'accesso"},
    {"3D", "il database indicato non esiste sul server"},
};

QString italianFor(const QString& sqlstate)
{
    // Exact codes are tried first, so a listed code wins over its class. Only then do the
    // two-character entries match as prefixes; for example, 08006 gives the interrupted-connection
    // phrase. An unknown or empty code gives an empty string.
    for (const Translation& t : kTranslations)
        if (sqlstate == QLatin1String(t.sqlstate))
            return QString::fromUtf8(t.italian);
    for (const Translation& t : kTranslations)
        if (std::strlen(t.sqlstate) == 2 && sqlstate.startsWith(QLatin1String(t.sqlstate)))
            return QString::fromUtf8(t.italian);
    return QString();
}

// libpq's text without the "ERROR:  " and line breaks a reader needs not see.
QString plain(const char* text)
{
    // simplified() folds libpq's newlines and runs of spaces into single spaces.
    return QString::fromUtf8(text).simplified();
}

QByteArray valueText(const QVariant& v)
{
    // Parameters go to the server as text: a bool as 1 or 0, a double in the shortest form that
    // reads back to the same value, whole numbers in decimal, and anything else through QVariant's
    // string conversion as UTF-8.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::Double: {
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v.toDouble());
        return QByteArray(buffer, int(r.ptr - buffer));
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
        return QByteArray::number(v.toLongLong());
    default:
        return v.toString().toUtf8();
    }
}

// Owns the extra connection a granted advisory lock was taken on. Finishing it on destruction ends
// that server session, and the lock with it.
class AdvisoryHold : public StoreLockHold {
public:
    explicit AdvisoryHold(PGconn* conn) : m_conn(conn) {}
    ~AdvisoryHold() override { PQfinish(m_conn); }

private:
    PGconn* m_conn;
};

// The advisory locks of the program: one key space, one key each.
constexpr int kLockSpace = 0x4F535452; // "OSTR"

} // namespace

// The rows of one statement, all read by the one round trip.
class PostgresBackend::Result : public StoreResult {
public:
    // Takes ownership of the PGresult, which the destructor clears. The column oids are read once
    // here through the store's baseType.
    Result(const PostgresBackend& store, PGresult* result, QHash<QString, QString> spellings)
        : m_store(store), m_result(result), m_spellings(std::move(spellings))
    {
        m_rows = PQntuples(m_result);
        const int n = PQnfields(m_result);
        for (int i = 0; i < n; ++i)
            m_types.push_back(m_store.baseType(PQftype(m_result, i)));
    }
    ~Result() override { PQclear(m_result); }

    // m_row starts at -1, so for three rows next() is true for rows 0, 1 and 2, and false after
    // that.
    bool next() override { return ++m_row < m_rows; }
    int columnCount() const override { return int(m_types.size()); }
    QString columnName(int column) const override
    {
        return StoreDialect::spelling(QString::fromUtf8(PQfname(m_result, column)), m_spellings);
    }
    FieldType columnType(int column) const override { return fieldTypeOf(m_types[size_t(column)]); }
    bool isNull(int column) const override { return PQgetisnull(m_result, m_row, column); }
    qint64 integer(int column) const override
    {
        // Values were asked for in binary, so each known type is decoded from its wire bytes, and
        // a bool is one byte that is nonzero for true. Real types go through real() and are
        // truncated toward zero. Any other type parses its text, which gives 0 when the text is
        // not a number.
        const char* p = PQgetvalue(m_result, m_row, column);
        switch (m_types[size_t(column)]) {
        case kBool:
            return p[0] ? 1 : 0;
        case kInt2:
            return qint16(be16(p));
        case kInt4:
        case kOid:
            return qint32(be32(p));
        case kInt8:
            return qint64(be64(p));
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return qint64(real(column));
        default: {
            qint64 v = 0;
            std::from_chars(p, p + PQgetlength(m_result, m_row, column), v);
            return v;
        }
        }
    }
    double real(int column) const override
    {
        const char* p = PQgetvalue(m_result, m_row, column);
        switch (m_types[size_t(column)]) {
        case kFloat8: {
            // The big-endian word is put into host order and its bits copied into the floating
            // value unchanged.
            const quint64 bits = be64(p);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        case kFloat4: {
            const quint32 bits = be32(p);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        case kNumeric:
            return numericValue(p, PQgetlength(m_result, m_row, column));
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
        case kBool:
            return double(integer(column));
        default: {
            double v = 0;
            std::from_chars(p, p + PQgetlength(m_result, m_row, column), v);
            return v;
        }
        }
    }
    QByteArrayView utf8(int column) const override
    {
        const Oid type = m_types[size_t(column)];
        // Text types, and any oid fieldTypeOf does not know, are viewed in place in the PGresult
        // and stay valid while this Result lives.
        if (isTextType(type) || fieldTypeOf(type) == FieldType::Text)
            return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
        // A number asked as text, as SQLite gives it.
        m_scratch = fieldTypeOf(type) == FieldType::Real ? QByteArray::number(real(column), 'g', 17)
                                                          : QByteArray::number(integer(column));
        // The view points into m_scratch, so it holds only until the next utf8() call on this
        // Result. A real is formatted with 17 significant digits so that it reads back unchanged.
        return m_scratch;
    }
    // PQcmdTuples is empty for commands that report no count, and toInt turns that into 0.
    int rowsAffected() const override { return QByteArray(PQcmdTuples(m_result)).toInt(); }

private:
    const PostgresBackend& m_store;
    PGresult* m_result;
    QHash<QString, QString> m_spellings;
    std::vector<Oid> m_types;
    int m_rows = 0;
    int m_row = -1;
    mutable QByteArray m_scratch;
};

// Rows through COPY in its text form, kept until finish() and then sent a
// few hundred kilobytes at a time: a connection has one COPY at a time, and
// a caller may fill two tables at once (rows of both kinds in one file).
class PostgresBackend::Writer : public StoreBulkWriter {
public:
    // The COPY statement is built once, with the dialect's quoting of table and columns. One cell
    // is kept per column, and writeRow never resets the cells, so a column not set again repeats
    // the previous row's value.
    Writer(PostgresBackend& store, const QString& table, const QStringList& columns, QString what)
        : m_store(store), m_what(std::move(what)), m_cells(size_t(columns.size()))
    {
        QStringList quoted;
        for (const QString& column : columns)
            quoted.append(store.dialect().quote(column));
        m_sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                    .arg(store.dialect().quote(table), quoted.join(u", "))
                    .toUtf8();
        m_buffer.reserve(kChunk + 4096);
    }
    ~Writer() override
    {
        // m_open is true only between a successful COPY start and the end of sending. When an
        // exception reaches the destructor in that span, the COPY is aborted with a message and
        // its results are drained, so the connection can take further commands.
        if (!m_open)
            return;
        // Unfinished: the server drops every row sent.
        PQputCopyEnd(m_store.connection(), "scrittura interrotta");
        while (PGresult* result = PQgetResult(m_store.connection()))
            PQclear(result);
    }

    void setNull(int column) override { m_cells[size_t(column)].kind = Cell::Null; }
    void setInteger(int column, qint64 value) override
    {
        Cell& c = m_cells[size_t(column)];
        c.kind = Cell::Integer;
        c.integer = value;
    }
    void setReal(int column, double value) override
    {
        Cell& c = m_cells[size_t(column)];
        c.kind = Cell::Real;
        c.real = value;
    }
    void setText(int column, QStringView text) override
    {
        Cell& c = m_cells[size_t(column)];
        c.kind = Cell::Utf16;
        // Only the view is kept, so the caller's text must live until writeRow() has copied it.
        c.utf16 = text;
    }
    void setUtf8(int column, const char* text, int bytes) override
    {
        Cell& c = m_cells[size_t(column)];
        c.kind = Cell::Utf8;
        // A null pointer stands for empty text, and a negative byte count means the text ends at
        // its first zero byte.
        c.utf8 = text ? text : "";
        c.bytes = bytes < 0 ? int(std::strlen(c.utf8)) : bytes;
    }
    void writeRow() override
    {
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (i)
                m_buffer.append('\t');
            const Cell& c = m_cells[i];
            char number[32];
            switch (c.kind) {
            case Cell::Null:
                m_buffer.append("\\N", 2);
                break;
            case Cell::Integer: {
                const auto r = std::to_chars(number, number + sizeof number, c.integer);
                m_buffer.append(number, int(r.ptr - number));
                break;
            }
            case Cell::Real: {
                const auto r = std::to_chars(number, number + sizeof number, c.real);
                m_buffer.append(number, int(r.ptr - number));
                break;
            }
            case Cell::Utf16:
                appendText(c.utf16.toUtf8());
                break;
            case Cell::Utf8:
                appendText(QByteArrayView(c.utf8, c.bytes));
                break;
            }
        }
        m_buffer.append('\n');
        ++m_rows;
    }
    void finish() override
    {
        PGconn* conn = m_store.connection();
        // Nothing reaches the server before finish(), so other statements may run on the
        // connection while rows are gathered. A refusal to start throws through failWith before
        // m_open is set.
        PGresult* result = PQexec(conn, m_sql.constData());
        if (PQresultStatus(result) != PGRES_COPY_IN)
            m_store.failWith(result, m_what);
        PQclear(result);
        m_open = true;
        // The buffer is sent in pieces of kChunk bytes, so a 600 KiB buffer goes as 256, 256 and
        // 88 KiB.
        for (qsizetype at = 0; at < m_buffer.size(); at += kChunk) {
            const qsizetype size = std::min(kChunk, m_buffer.size() - at);
            if (PQputCopyData(conn, m_buffer.constData() + at, int(size)) != 1)
                throw EDatabaseError(m_store.describe(m_what, plain(PQerrorMessage(conn))));
        }
        // Swapping with an empty array releases the buffer's memory at once.
        QByteArray().swap(m_buffer);
        m_open = false;
        if (PQputCopyEnd(conn, nullptr) != 1)
            throw EDatabaseError(m_store.describe(m_what, plain(PQerrorMessage(conn))));
        PGresult* failed = nullptr;
        // Every pending result is read so the connection is free for the next command; only the
        // first failure is kept for the message.
        while (PGresult* result = PQgetResult(conn)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && !failed)
                failed = result;
            else
                PQclear(result);
        }
        if (failed) {
            // The server's context names the line of COPY data that failed. Since each row is one
            // line, that number is the 1-based row written, and failedRow() stays 0 when no line
            // is named.
            static const QRegularExpression line(QStringLiteral("line (\\d+)"));
            m_failedRow = line.match(QString::fromUtf8(PQresultErrorField(failed, PG_DIAG_CONTEXT))).captured(1).toInt();
            m_store.failWith(failed, m_what);
        }
    }
    int failedRow() const override { return m_failedRow; }

private:
    static constexpr qsizetype kChunk = 256 * 1024;

    struct Cell {
        enum Kind { Null, Integer, Real, Utf16, Utf8 } kind = Null;
        qint64 integer = 0;
        double real = 0;
        QStringView utf16;
        const char* utf8 = nullptr;
        int bytes = 0;
    };

    // COPY's text form: a backslash, a tab or a line end escaped.
    void appendText(QByteArrayView text)
    {
        // Backslash, tab, newline and carriage return each become a backslash pair; every other
        // byte, UTF-8 sequences included, passes unchanged.
        for (const char ch : text) {
            switch (ch) {
            case '\\':
                m_buffer.append("\\\\", 2);
                break;
            case '\t':
                m_buffer.append("\\t", 2);
                break;
            case '\n':
                m_buffer.append("\\n", 2);
                break;
            case '\r':
                m_buffer.append("\\r", 2);
                break;
            default:
                m_buffer.append(ch);
            }
        }
    }
    PostgresBackend& m_store;
    QString m_what;
    QByteArray m_sql;
    std::vector<Cell> m_cells;
    QByteArray m_buffer;
    qint64 m_rows = 0;
    int m_failedRow = 0;
    bool m_open = false;
};

// Only keeps the address and login; nothing connects until open().
PostgresBackend::PostgresBackend(QString uri, StoreLogin login) : m_uri(std::move(uri)), m_login(std::move(login)) {}

PostgresBackend::~PostgresBackend()
{
    // The notifier watches m_conn's socket, so it is destroyed before the connection is finished.
    m_notifier.reset();
    if (m_conn)
        PQfinish(m_conn);
}

QString PostgresBackend::place(const QString& uri)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        return QStringLiteral("(indirizzo non valido)");
    }
    QString host, port, dbname;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const QString value = o->val ? QString::fromUtf8(o->val) : QString();
        if (qstrcmp(o->keyword, "host") == 0 || (qstrcmp(o->keyword, "hostaddr") == 0 && host.isEmpty()))
            host = value;
        else if (qstrcmp(o->keyword, "port") == 0)
            port = value;
        else if (qstrcmp(o->keyword, "dbname") == 0)
            dbname = value;
    }
    PQconninfoFree(options);
    QString text = host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty())
        text += u':' + port;
    return text + u'/' + dbname;
}

namespace {

// Whether a connection that reached the login would be encrypted. libpq's
// default (prefer) tries again without TLS after any refusal, so the failed
// attempt cannot tell: a second one, TLS required and no password, does.
bool wouldEncrypt(const QByteArray& uri, LoginFailure failure)
{
    // Only failures raised by the login itself show that the server was reached; any other failure
    // counts as not encrypted.
    if (failure != LoginFailure::PasswordNeeded && failure != LoginFailure::WrongPassword
        && failure != LoginFailure::NoRights)
        return false;
    QByteArray mode = "prefer";
    if (PQconninfoOption* parsed = PQconninfoParse(uri.constData(), nullptr)) {
        for (PQconninfoOption* o = parsed; o->keyword; ++o)
            if (qstrcmp(o->keyword, "sslmode") == 0 && o->val && *o->val)
                mode = o->val;
        PQconninfoFree(parsed);
    }
    // Under disable and allow the first attempt is made without TLS, so the answer is no. Any mode
    // other than prefer requires TLS, so the answer is yes. Only prefer needs the probe.
    if (mode == "disable" || mode == "allow")
        return false;
    if (mode != "prefer")
        return true; // required: nothing unencrypted got this far
    // The whole address goes in as dbname with expansion on, and the sslmode after it replaces the
    // address's own, so the probe requires TLS. Connecting, or failing only at the login,
    // therefore means a TLS session was set up.
    const char* keywords[] = {"connect_timeout", "dbname", "sslmode", "password", "passfile", nullptr};
    const char* values[] = {"10", uri.constData(), "require", "", "", nullptr};
    PGconn* probe = PQconnectdbParams(keywords, values, 1);
    const bool ok = PQstatus(probe) == CONNECTION_OK;
    const LoginFailure probeFailure =
        ok ? LoginFailure::Other : loginFailureOf(plain(PQerrorMessage(probe)), PQconnectionNeedsPassword(probe));
    PQfinish(probe);
    return ok || probeFailure == LoginFailure::PasswordNeeded || probeFailure == LoginFailure::WrongPassword
        || probeFailure == LoginFailure::NoRights;
}

} // namespace

PGconn* PostgresBackend::connect(const QString& uri, const StoreLogin& login)
{
    // The address is parsed here only to check it and to see whether it sets connect_timeout;
    // libpq's parse error text goes into the message.
    const QByteArray text = uri.trimmed().toUtf8();
    char* parseError = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(text.constData(), &parseError);
    if (!parsed) {
        const QString why = parseError ? plain(parseError) : QString();
        PQfreemem(parseError);
        throw EDatabaseError(QStringLiteral("L'indirizzo dell'archivio nella prima riga del file delle impostazioni "
                                            "non è valido: deve essere nella forma "
                                            "postgresql://server:porta/database (%1)")
                                 .arg(why));
    }
    // When the address sets its own timeout, the 10-second default is passed empty so that it does
    // not apply.
    bool hasTimeout = false;
    for (PQconninfoOption* o = parsed; o->keyword; ++o)
        if (qstrcmp(o->keyword, "connect_timeout") == 0 && o->val && *o->val)
            hasTimeout = true;
    PQconninfoFree(parsed);
    // Defaults first, the address after them (it may set its own), then
    // what the login window was given, the encoding last: the program reads
    // and writes UTF-8. An empty value leaves libpq's own choice. The
    // program's name goes into the history of what it changes.
    const QByteArray program = programName().toUtf8();
    const QByteArray user = login.user.toUtf8();
    const QByteArray password = login.password.toUtf8();
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", "user", "password", "client_encoding",
                              nullptr};
    const char* values[] = {hasTimeout ? "" : "10", program.constData(), text.constData(), user.constData(),
                            password.constData(), "UTF8", nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        // Everything wanted from the failed connection, including the user tried, is read before
        // PQfinish frees it.
        const QString raw = plain(PQerrorMessage(conn));
        const LoginFailure failure = loginFailureOf(raw, PQconnectionNeedsPassword(conn));
        const QString tried = QString::fromUtf8(PQuser(conn));
        PQfinish(conn);
        // wouldEncrypt may make a second connection attempt, but only for failures that reached
        // the login.
        const bool encrypted = wouldEncrypt(text, failure);
        QString why = loginFailureText(failure);
        if (failure == LoginFailure::Other && raw.contains(QLatin1String("does not exist")))
            why = QStringLiteral("il database indicato non esiste sul server");
        // Where no window asks (ostrelctl, a script), the password comes
        // the ways libpq reads it.
        if (failure == LoginFailure::PasswordNeeded)
            why += QStringLiteral(": darla nella variabile d'ambiente PGPASSWORD o nel file delle password "
                                  "(%APPDATA%\\postgresql\\pgpass.conf su Windows, ~/.pgpass altrove, o quello "
                                  "indicato da PGPASSFILE)");
        throw EStoreLogin(
            QStringLiteral("Impossibile collegarsi all'archivio sul server %1: %2 (%3)").arg(place(uri), why, raw),
            failure, tried, place(uri), encrypted);
    }
    // The server's notices (NOTICE:, WARNING:) are for its log, not for
    // the officer's terminal.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    // The session setup's result is discarded unchecked.
    PGresult* setup = PQexec(conn, kSessionSetup);
    PQclear(setup);
    return conn;
}

bool PostgresBackend::encrypted() const
{
    // False while no connection is open; otherwise, whether libpq's connection uses TLS.
    return m_conn && PQsslInUse(m_conn);
}

void PostgresBackend::open()
{
    // Later calls keep the first connection. A failed connect throws before m_conn is assigned, so
    // the next call tries again.
    if (m_conn)
        return;
    m_conn = connect(m_uri, m_login);
    // The store's own types, and the collation that folds accented letters.
    PGresult* r = PQexec(m_conn,
                         "SELECT t.oid, t.typbasetype FROM pg_type t WHERE t.typtype = 'd' "
                         "UNION ALL SELECT 0, COUNT(*) FROM pg_collation WHERE collname = 'und-x-icu'");
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
            const unsigned type = QByteArray(PQgetvalue(r, i, 0)).toUInt();
            const unsigned base = QByteArray(PQgetvalue(r, i, 1)).toUInt();
            if (type)
                m_domains.insert(type, base);
            else
                m_dialect = StoreDialect(StoreKind::Postgres,
                                         base ? QStringLiteral("und-x-icu") : QStringLiteral("default"));
        }
    }
    PQclear(r);
}

void PostgresBackend::failWith(PGresult* result, const QString& what)
{
    // Always clears the result and always throws, so every field is read before PQclear. For a
    // null result, as run() returns when sending failed, the text comes from the connection's
    // error message.
    const QString sqlstate = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    QString raw = plain(result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
    if (raw.isEmpty())
        raw = plain(PQerrorMessage(m_conn));
    QString italian = italianFor(sqlstate);
    const QString constraint = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME));
    const QString column = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_COLUMN_NAME));
    // Where the server names the constraint or the column, the generic phrase gives way to a
    // specific one. The column name is passed through the dialect's spelling with no extra
    // spellings.
    if (sqlstate == u"23514" && !constraint.isEmpty())
        italian = QStringLiteral("un valore non è ammesso dall'archivio (regola: %1)").arg(constraint);
    else if (sqlstate == u"23502" && !column.isEmpty())
        italian = QStringLiteral("il campo %1 non può essere vuoto").arg(StoreDialect::spelling(column, {}));
    // These patterns match the server's English wording; with no match, the generic phrase for
    // 42P01 or 42703 from the table stays.
    static const QRegularExpression relation(QStringLiteral("relation \"([^\"]+)\" does not exist"));
    static const QRegularExpression attribute(QStringLiteral("column \"([^\"]+)\" does not exist"));
    if (auto m = relation.match(raw); sqlstate == u"42P01" && m.hasMatch())
        italian = QStringLiteral("nell'archivio manca la tabella %1").arg(StoreDialect::spelling(m.captured(1), {}));
    else if (auto m = attribute.match(raw); sqlstate == u"42703" && m.hasMatch())
        italian = QStringLiteral("nell'archivio manca la colonna %1").arg(StoreDialect::spelling(m.captured(1), {}));
    PQclear(result);
    // When no phrase was found and the connection is broken, the interrupted-connection phrase is
    // used.
    if (PQstatus(m_conn) == CONNECTION_BAD && italian.isEmpty())
        italian = QStringLiteral("il collegamento con il server dell'archivio si è interrotto");
    // The store's own triggers and functions refuse in Italian already,
    // with a code of their own.
    if (sqlstate == u"OS001")
        throw EDatabaseError(QStringLiteral("%1: %2").arg(what, raw));
    // Messages read as what: phrase (server text); with no phrase they read as what (server text).
    if (italian.isEmpty())
        throw EDatabaseError(QStringLiteral("%1 (%2)").arg(what, raw));
    throw EDatabaseError(QStringLiteral("%1: %2 (%3)").arg(what, italian, raw));
}

namespace {

// The store's socket has something to read within `ms`.
bool waitReadable(int socket, int ms)
{
    // select's first argument is the highest descriptor plus one, which Windows ignores. A wait of
    // 100 ms becomes 0 s and 100000 µs. Both a timeout and a select error return false.
    fd_set set;
    FD_ZERO(&set);
#ifdef Q_OS_WIN
    FD_SET(static_cast<SOCKET>(socket), &set);
#else
    FD_SET(socket, &set);
#endif
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    return select(socket + 1, &set, nullptr, nullptr, &timeout) > 0;
}

} // namespace

PGresult* PostgresBackend::run(const QString& text, const QVariantList& values, bool binary)
{
    open();
    // After a reset the server has forgotten the prepared statements and the LISTEN. Both maps are
    // emptied, and the session setup and listening are redone once the connection is back.
    if (PQstatus(m_conn) == CONNECTION_BAD && PQtransactionStatus(m_conn) != PQTRANS_INTRANS) {
        // A connection the server dropped (a restart): once again, afresh.
        PQreset(m_conn);
        m_prepared.clear();
        m_seen.clear();
        if (PQstatus(m_conn) == CONNECTION_OK) {
            PQclear(PQexec(m_conn, kSessionSetup));
            startListening();
        }
    }
    QVarLengthArray<QByteArray, 16> texts;
    QVarLengthArray<const char*, 16> pointers;
    // An invalid or null QVariant becomes a null pointer, which libpq sends as SQL NULL.
    for (const QVariant& v : values) {
        if (!v.isValid() || v.isNull()) {
            texts.append(QByteArray());
            pointers.append(nullptr);
        } else {
            texts.append(valueText(v));
            pointers.append(texts.back().constData());
        }
    }
    // The pointers above point into `texts`, which did not move after.
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (pointers[i])
            pointers[i] = texts[i].constData();
    // format sets only the format of the results; parameters always go as text.
    const int format = binary ? 1 : 0;
    const int n = int(values.size());
    auto it = m_prepared.constFind(text);
    // A text is prepared the second time it is run. The first time it is sent unnamed and
    // remembered in m_seen, so a statement run once costs no preparation. A lookup inside a loop
    // is prepared on its second run and reused from then on.
    if (it == m_prepared.constEnd() && m_seen.contains(text)) {
        // At 64 prepared statements, all are dropped on the server and the numbering starts again
        // from s1.
        if (m_prepared.size() >= 64) {
            PQclear(PQexec(m_conn, "DEALLOCATE ALL"));
            m_prepared.clear();
        }
        // Names join the count with the low 16 bits of this object's address; for example, the
        // third one on an object ending in 0x1a2b is s3_6699.
        const QByteArray name = "s" + QByteArray::number(m_prepared.size() + 1) + "_"
            + QByteArray::number(quintptr(this) & 0xffff);
        PGresult* prepared = PQprepare(m_conn, name.constData(), text.toUtf8().constData(), 0, nullptr);
        // If preparing fails, it stays at the end and the statement is sent unnamed below.
        if (PQresultStatus(prepared) == PGRES_COMMAND_OK)
            it = m_prepared.insert(text, name);
        PQclear(prepared);
    }
    int sent;
    if (it != m_prepared.constEnd()) {
        sent = PQsendQueryPrepared(m_conn, it->constData(), n, pointers.data(), nullptr, nullptr, format);
    } else {
        // m_seen is emptied once it holds more than 512 texts, so any text must again be seen
        // twice before it is prepared.
        if (m_seen.size() > 512)
            m_seen.clear();
        m_seen.insert(text);
        sent = PQsendQueryParams(m_conn, text.toUtf8().constData(), n, nullptr, pointers.data(), nullptr, nullptr,
                                 format);
    }
    if (!sent)
        return nullptr;
    // A write another officer's open transaction holds back is told, as a
    // wait for another copy's lock on a local file is; a read is not.
    static const QRegularExpression write(QStringLiteral("^\\s*(UPDATE|INSERT|DELETE|LOCK)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Only text beginning with UPDATE, INSERT, DELETE or LOCK counts as a write here; a write
    // inside WITH, or one in a function called by SELECT, waits silently.
    waitForAnswer(write.match(text).hasMatch());
    PGresult* last = nullptr;
    // Every result must be read before the connection takes another command. The last result is
    // kept, except that once an error has been kept, later results are dropped so the error
    // reaches the caller.
    while (PGresult* result = PQgetResult(m_conn)) {
        if (last && PQresultStatus(last) == PGRES_FATAL_ERROR) {
            PQclear(result);
            continue;
        }
        PQclear(last);
        last = result;
    }
    // Read with the answer: passed on once the event loop runs again.
    if (m_onChange)
        takeNotices();
    // The caller owns the returned result.
    return last;
}

void PostgresBackend::watchChanges(std::function<void(const QString& payload)> onChange)
{
    // The callback is set before listening starts, because startListening does nothing without
    // one; calling this again replaces both the callback and the notifier.
    open();
    m_onChange = std::move(onChange);
    startListening();
}

void PostgresBackend::startListening()
{
    m_notifier.reset();
    if (!m_onChange)
        return;
    // LISTEN lasts only as long as the server session, which is why run() repeats it after a
    // reset.
    PQclear(PQexec(m_conn, "LISTEN ostrel_residui"));
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(PQsocket(m_conn)), QSocketNotifier::Read);
    // The handler's context is the notifier itself, so the handler goes away with it when the
    // notifier is reset.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        // Between statements only: a statement's wait reads its own answer.
        if (!PQisBusy(m_conn) && PQconsumeInput(m_conn))
            takeNotices();
    });
}

void PostgresBackend::takeNotices()
{
    // Notifications sent from this connection's own backend are skipped.
    const int self = PQbackendPID(m_conn);
    const bool hadNone = m_notices.isEmpty();
    while (PGnotify* notice = PQnotifies(m_conn)) {
        // This program's own writes are already in its rows.
        if (notice->be_pid != self)
            m_notices.append(QString::fromUtf8(notice->extra));
        PQfreemem(notice);
    }
    // A delivery is scheduled only when the queue goes from empty to non-empty; notices arriving
    // before it runs join that same delivery.
    if (!hadNone || m_notices.isEmpty() || !m_notifier)
        return;
    // Never inside a statement: the handler reads the rows with statements
    // of its own.
    QTimer::singleShot(0, m_notifier.get(), [this] {
        // The queue is swapped out first, so notices that arrive while the callback runs start a
        // fresh queue and a new delivery.
        const QStringList notices = std::exchange(m_notices, {});
        for (const QString& notice : notices)
            if (m_onChange)
                m_onChange(notice);
    });
}

void PostgresBackend::waitForAnswer(bool tellWait)
{
    const int socket = PQsocket(m_conn);
    // A read, or a write with nobody to tell, starts as already told and polls once a second. A
    // write polls every 100 ms and, after three empty polls (300 ms), calls onWaitForLock once.
    bool told = !tellWait || !onWaitForLock;
    int waitedMs = 0;
    while (PQisBusy(m_conn)) {
        const int stepMs = told ? 1000 : 100;
        if (!waitReadable(socket, stepMs)) {
            waitedMs += stepMs;
            if (!told && waitedMs >= 300) {
                told = true;
                onWaitForLock(QStringLiteral("L'archivio è occupato da un'altra copia del programma: attendo che lo "
                                             "liberi (al massimo 30 secondi)..."));
            }
            continue;
        }
        // Returning on a read failure leaves it to PQgetResult in run() to report the broken
        // connection.
        if (!PQconsumeInput(m_conn))
            return;
    }
}

std::unique_ptr<StoreResult> PostgresBackend::execute(const QString& sql, const QVariantList& values,
                                                      const QString& what)
{
    // The dialect turns the program's SQL and values into the server's form, and records the
    // spellings of result column names for the Result.
    StoreStatement statement = m_dialect.translate(sql, values);
    PGresult* result = run(statement.text, statement.values, true);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        failWith(result, what);
    // The Result takes ownership of the PGresult.
    return std::make_unique<Result>(*this, result, std::move(statement.spellings));
}

void PostgresBackend::runPlain(const char* sql, const QString& what)
{
    open();
    // Fixed text, with no parameters and no preparation; only a command status counts as success.
    PGresult* result = PQexec(m_conn, sql);
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        failWith(result, what);
    PQclear(result);
}

void PostgresBackend::runScript(const QString& sql, const QString& what)
{
    open();
    // The script may hold several statements, and PQexec reports the status of the last one.
    PGresult* result = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        failWith(result, what);
    PQclear(result);
}

namespace {

// The store's own tables, by their names on the server (lower case).
QStringList tablesOf(PostgresBackend& store, const QString& schema)
{
    QStringList tables;
    auto result =
        store.execute(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = ? ORDER BY tablename"),
                      {schema}, QStringLiteral("Impossibile leggere le tabelle dell'archivio"));
    while (result->next())
        tables.append(result->value(0).toString());
    return tables;
}

QString quoted(const QString& name)
{
    // Doubles any quote inside the name; for example, a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

void PostgresBackend::copyTo(const QString& schema)
{
    open();
    // A transaction is opened, committed or rolled back here only when none was running; inside a
    // caller's transaction, the copy becomes part of it. Repeatable read copies every table from
    // the same snapshot.
    const bool own = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
    if (own)
        runPlain("BEGIN ISOLATION LEVEL REPEATABLE READ", QStringLiteral("Impossibile iniziare la transazione"));
    try {
        const QString what = QStringLiteral("Impossibile fare la copia dell'archivio sul server");
        // Made as the finance office's group role, so that any of its
        // officers may restore it or remove it later.
        QString group;
        {
            // to_regclass gives null when tRuoli is absent, so the role is looked up only in a
            // store that has that table.
            auto found = execute(QStringLiteral("SELECT to_regclass('truoli') IS NOT NULL"), {}, what);
            if (found->next() && found->value(0).toBool()) {
                // (A database cloned from a store lacks its grants on the database.)
                auto role = execute(QStringLiteral("SELECT Ruolo FROM tRuoli WHERE Tipo = 'finanza' "
                                                   "AND pg_has_role(current_user, Ruolo, 'MEMBER') "
                                                   "AND has_database_privilege(Ruolo, current_database(), 'CREATE')"),
                                    {}, what);
                if (role->next())
                    group = role->value(0).toString();
            }
        }
        // SET LOCAL lasts to the end of the transaction. Because that transaction may be the
        // caller's, the role is reset explicitly once the tables are made.
        if (!group.isEmpty())
            execute(QStringLiteral("SET LOCAL ROLE ") + quoted(group), {}, what);
        execute(QStringLiteral("CREATE SCHEMA ") + quoted(schema), {}, what);
        // CREATE TABLE AS copies rows and column types only, without keys, defaults or indexes.
        for (const QString& table : tablesOf(*this, QStringLiteral("public")))
            execute(QStringLiteral("CREATE TABLE %1.%2 AS TABLE public.%2").arg(quoted(schema), quoted(table)), {},
                    what);
        if (!group.isEmpty())
            execute(QStringLiteral("SET LOCAL ROLE NONE"), {}, what);
        if (own)
            commit();
    } catch (...) {
        if (own)
            rollback();
        throw;
    }
}

void PostgresBackend::restoreFrom(const QString& schema)
{
    // The store's format and who has which rights are today's, not the copy's.
    static const QStringList kNotRestored = {QStringLiteral("tarchivio"), QStringLiteral("truoli"),
                                             QStringLiteral("tfunzionari"), QStringLiteral("tfunzionarisettori")};
    open();
    const QString what = QStringLiteral("Impossibile riportare nell'archivio la copia '%1'").arg(schema);
    // Only tables present in both the copy and today's store are restored. The names are the
    // server's lower-case ones, as in kNotRestored.
    const QStringList present = tablesOf(*this, QStringLiteral("public"));
    QStringList tables;
    for (const QString& table : tablesOf(*this, schema))
        if (!kNotRestored.contains(table) && present.contains(table))
            tables.append(table);
    // The emptying and refilling happen in one transaction, so a failure rolls the store back to
    // how it was.
    begin();
    try {
        QStringList targets;
        for (const QString& table : tables)
            targets.append(QStringLiteral("public.") + quoted(table));
        // All tables are emptied by a single TRUNCATE, so foreign keys among them do not block it.
        if (!targets.isEmpty())
            execute(QStringLiteral("TRUNCATE ") + targets.join(u", "), {}, what);
        for (const QString& table : tables) {
            // The columns both have; the row versions come new.
            auto columns = execute(QStringLiteral("SELECT c.column_name FROM information_schema.columns c "
                                                  "JOIN information_schema.columns k ON k.table_schema = ? "
                                                  "AND k.table_name = c.table_name AND k.column_name = c.column_name "
                                                  "WHERE c.table_schema = 'public' AND c.table_name = ? "
                                                  "AND c.column_name NOT IN ('versione', 'creato') "
                                                  "ORDER BY c.ordinal_position"),
                                   {schema, table}, what);
            QStringList names;
            while (columns->next())
                names.append(quoted(columns->value(0).toString()));
            columns.reset();
            if (names.isEmpty())
                continue;
            // OVERRIDING SYSTEM VALUE lets identity columns take the copy's ids. Then, for a table
            // whose id has a sequence, setval with false makes the next id MAX(id)+1: 42 after 41,
            // or 1 for an empty table.
            execute(QStringLiteral("INSERT INTO public.%1 (%2) OVERRIDING SYSTEM VALUE SELECT %2 FROM %3.%1")
                        .arg(quoted(table), names.join(u", "), quoted(schema)),
                    {}, what);
            // New rows are numbered after the restored ones.
            if (names.contains(QStringLiteral("\"id\"")))
                execute(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'id'), "
                                       "COALESCE((SELECT MAX(id) FROM public.%1), 0) + 1, false) "
                                       "WHERE pg_get_serial_sequence(?, 'id') IS NOT NULL")
                            .arg(quoted(table)),
                        {QStringLiteral("public.") + table, QStringLiteral("public.") + table}, what);
        }
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

QString PostgresBackend::copyUri(const QString& uri, const QString& schema)
{
    const QString options = QStringLiteral("-csearch_path=") + schema;
    return uri + (uri.contains(u'?') ? u'&' : u'?') + QStringLiteral("options=")
        + QString::fromLatin1(QUrl::toPercentEncoding(options));
}

void PostgresBackend::begin()
{
    runPlain("BEGIN", QStringLiteral("Impossibile iniziare la transazione"));
}

void PostgresBackend::commit()
{
    runPlain("COMMIT", QStringLiteral("Impossibile registrare la transazione"));
}

void PostgresBackend::rollback()
{
    // Does nothing without a connection or outside a transaction. The ROLLBACK's result is not
    // checked, since this also runs while an exception is on its way out.
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

bool PostgresBackend::inTransaction()
{
    // Opens the connection if needed; an aborted transaction also counts as being in one.
    open();
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

QList<ColumnDef> PostgresBackend::tableColumns(const QString& table)
{
    QList<ColumnDef> columns;
    // to_regclass gets the lower-cased name, the server's form of unquoted names. An unknown table
    // gives null, so it matches no columns.
    auto result = execute(QStringLiteral(
                              "SELECT a.attname, format_type(a.atttypid, a.atttypmod), t.typname FROM pg_attribute a "
                              "JOIN pg_type t ON t.oid = a.atttypid WHERE a.attrelid = to_regclass(?) "
                              "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
                          {table.toLower()}, QStringLiteral("Impossibile leggere le colonne di %1").arg(table));
    while (result->next()) {
        const QString name = StoreDialect::spelling(result->value(0).toString(), {});
        QString declared = result->value(1).toString().toUpper();
        // A column of type sino is declared as BOOLEAN, and CHARACTER VARYING is shortened, so
        // character varying(40) becomes VARCHAR(40) before columnFromDeclaration reads it.
        if (result->value(2).toString() == u"sino")
            declared = QStringLiteral("BOOLEAN");
        declared.replace(QStringLiteral("CHARACTER VARYING"), QStringLiteral("VARCHAR"));
        columns.append(columnFromDeclaration(name, declared));
    }
    return columns;
}

std::unique_ptr<StoreBulkWriter> PostgresBackend::bulkWriter(const QString& table, const QStringList& columns,
                                                             const QString& what)
{
    open();
    // The Writer touches the store's connection only in finish() and its destructor; open() here
    // makes sure the connection exists.
    return std::make_unique<Writer>(*this, table, columns, what);
}

std::unique_ptr<StoreLockHold> PostgresBackend::tryLock(StoreLock lock, bool exclusive)
{
    // On a connection of its own: it lasts as long as the hold, whatever the
    // store's connection does meanwhile, and the server drops it with the
    // connection however the program ends.
    PGconn* conn = connect(m_uri, m_login);
    // The key is the program's space with 1 for StoreLock::Program and 2 for any other lock. The
    // try variants return false at once instead of waiting, and a granted lock reads back as t in
    // the text result.
    const QByteArray sql = QByteArray("SELECT ") + (exclusive ? "pg_try_advisory_lock" : "pg_try_advisory_lock_shared")
        + "(" + QByteArray::number(kLockSpace) + ", " + QByteArray::number(lock == StoreLock::Program ? 1 : 2) + ")";
    PGresult* result = PQexec(conn, sql.constData());
    const bool held = PQresultStatus(result) == PGRES_TUPLES_OK && PQgetvalue(result, 0, 0)[0] == 't';
    PQclear(result);
    // When the lock is not granted, the connection is closed and null tells the caller that the
    // lock is held elsewhere. A failed login throws from connect() instead.
    if (!held) {
        PQfinish(conn);
        return nullptr;
    }
    return std::make_unique<AdvisoryHold>(conn);
}

QString PostgresBackend::describe(const QString& what, const QString& storeText) const
{
    // The result reads as what (server text).
    return QStringLiteral("%1 (%2)").arg(what, storeText);
}

} // namespace ostrel
