/*
 * Manages one named Qt SQL connection to the accounting server and turns its failures into Italian
 * messages a user can act on. The setters store server, user and password, and they close an open
 * connection when a value changes. open() checks them, builds either an ODBC connection string
 * from the template or separate host, port and login fields, opens the connection and begins a
 * transaction. commit() and rollback() each begin a new transaction right after, so an open
 * session always has one pending. A failed statement goes through fail(): explain() strips the
 * secrets from the driver's text and matches it against the translation table, and a lost
 * connection closes the session.
 */
#include "AccountingSession.h"

#include "Errors.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>

#include <algorithm>

namespace ostrel {

namespace {

// So that a server that never answers does not hold the window for minutes.
constexpr int kConnectTimeoutSeconds = 10;

// The %HOST%, %PORT%, %DATABASE%, %USER% and %PASSWORD% placeholders are filled by
// odbcConnectionString(); this text is used only when OSTREL_ACCOUNTING_ODBC is unset or empty.
const QString kDefaultOdbcTemplate = QStringLiteral(
    "DRIVER={Oracle in instantclient_21};DBQ=%HOST%:%PORT%/%DATABASE%;UID=%USER%;PWD=%PASSWORD%");

// A fragment of a server's or driver manager's message, looked for case-insensitively in the
// cleaned error text, and the explanation put before that text.
struct Translation {
    const char* driverText;
    // %HOST%, %PORT%, %DATABASE% and %SECONDS% are filled in.
    const char* italian;
};

// Besides being shown, fail() checks whether explain()'s result starts with this text to decide
// that the connection is gone and close the session.
const char kLost[] = "la connessione con il server si è interrotta; quanto non era ancora "
                     "confermato non è stato registrato";
const char kNoAnswer[] = "il server %HOST% non ha risposto entro %SECONDS% secondi alla porta %PORT%: "
                         "controllare l'indirizzo e la porta, e che la rete arrivi al server";
const char kRefused[] = "il server %HOST% non accetta connessioni alla porta %PORT%: controllare "
                        "l'indirizzo e la porta, e che il server sia avviato";
const char kUnknownHost[] = "il nome del server %HOST% non è conosciuto: controllare l'indirizzo";
const char kLogin[] = "il server ha rifiutato l'accesso con l'utente indicato nei parametri (che è anche "
                      "la password): controllare l'utente";
const char kUnknownDatabase[] = "il server non ha la banca dati (servizio) \"%DATABASE%\": controllare "
                                "OSTREL_ACCOUNTING_DATABASE";
const char kManyRows[] = "una ricerca della banca dati ha trovato più righe dove ne attendeva una (più "
                         "capitoli o impegni uguali nello stesso anno)";
const char kDuplicate[] = "esiste già una riga con lo stesso codice: forse un'altra esportazione è in corso";
const char kEmptyValue[] = "manca un valore obbligatorio";
const char kMissingObject[] = "la banca dati non ha una tabella o una colonna attesa: controllare che sia "
                              "quella di Kestra";
// Said by missingOdbcDriver(), which names the driver.
const char kNoOdbcDriver[] = "";

// The words of the servers (PostgreSQL's and Oracle's) and of the ODBC
// driver managers (unixODBC's, Windows' in English and in Italian) for the
// failures a user can act on.
const Translation kTranslations[] = {
    {"server closed the connection", kLost},
    {"terminating connection", kLost},
    {"no connection to the server", kLost},
    {"connection to server was lost", kLost},
    {"could not receive data from server", kLost},
    {"connection dead", kLost},
    {"ORA-03113", kLost},
    {"ORA-03114", kLost},
    {"ORA-03135", kLost},
    {"timeout expired", kNoAnswer},
    {"ORA-12170", kNoAnswer},
    {"ORA-12535", kNoAnswer},
    {"Connection refused", kRefused},
    {"ORA-12541", kRefused},
    {"could not translate host name", kUnknownHost},
    {"ORA-12545", kUnknownHost},
    {"password authentication failed", kLogin},
    {"ORA-01017", kLogin},
    {"ORA-28000", kLogin},
    {"ORA-12514", kUnknownDatabase},
    {"FATAL: database \"", kUnknownDatabase},
    {"more than one row", kManyRows},
    {"ORA-01427", kManyRows},
    {"duplicate key", kDuplicate},
    {"ORA-00001", kDuplicate},
    {"violates not-null", kEmptyValue},
    {"ORA-01400", kEmptyValue},
    {"does not exist", kMissingObject},
    {"ORA-00942", kMissingObject},
    {"ORA-00904", kMissingObject},
    {"Data source name not found", kNoOdbcDriver},
    {"Can't open lib", kNoOdbcDriver},
    {"Specified driver could not be loaded", kNoOdbcDriver},
    {"Nome origine dati non trovato", kNoOdbcDriver},
    {"Impossibile caricare il driver specificato", kNoOdbcDriver},
};

// Builds the message for a Qt SQL driver that isDriverAvailable() reports missing, with advice
// chosen by the driver's name and the names of the drivers Qt does have, so a misspelt
// OSTREL_ACCOUNTING_DRIVER shows what the valid ones are.
QString missingQtDriver(const QString& driver)
{
    QString how;
    if (driver == u"QODBC")
#ifdef Q_OS_WIN
        how = QStringLiteral("manca sqldrivers\\qsqlodbc.dll nella cartella del programma: reinstallarlo");
#else
        how = QStringLiteral("installare il pacchetto libqt6sql6-odbc");
#endif
    else if (driver == u"QOCI")
        how = QStringLiteral("Qt non lo fornisce pronto (va compilato con il client di Oracle): usare QODBC, "
                             "il driver predefinito, togliendo OSTREL_ACCOUNTING_DRIVER");
    else
        how = QStringLiteral("controllare OSTREL_ACCOUNTING_DRIVER");
    return QStringLiteral("il driver %1 non è installato: %2 (driver presenti: %3)")
        .arg(driver, how, QSqlDatabase::drivers().join(QStringLiteral(", ")));
}

// "host:port"; a server without a colon is a host alone.
QString hostOf(const QString& server)
{
    // Only the last colon splits: "srv:1521" gives host "srv" and port "1521", while "srv" alone
    // gives host "srv" and an empty port, which leaves %PORT% empty in the template.
    const qsizetype colon = server.lastIndexOf(u':');
    return (colon >= 0 ? server.left(colon) : server).trimmed();
}

QString portOf(const QString& server)
{
    const qsizetype colon = server.lastIndexOf(u':');
    return colon >= 0 ? server.mid(colon + 1).trimmed() : QString();
}

// The name in DRIVER={...} of the connection string template; empty when
// it names none (a DSN).
QString odbcDriverName()
{
    // The DRIVER value is taken either in braces up to the closing brace or bare up to the next
    // semicolon, and only at the start or after a semicolon; for "DRIVER={X Y};DBQ=h" capture 1 is
    // "{X Y}", and the braces are stripped below to give "X Y".
    static const QRegularExpression driver(QStringLiteral(R"((?:^|;)\s*DRIVER\s*=\s*(\{[^}]*\}|[^;]*))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString name = driver.match(AccountingSession::odbcTemplate()).captured(1).trimmed();
    if (name.startsWith(u'{'))
        name = name.mid(1, name.size() - 2);
    return name;
}

// The driver is named in quotes when the template has a DRIVER, otherwise the user is pointed at
// OSTREL_ACCOUNTING_ODBC; the install advice differs by platform, and the driver manager's own
// text, when there is one, is appended in parentheses.
QString missingOdbcDriver(const QString& driverText)
{
    const QString name = odbcDriverName();
    QString text = QStringLiteral("il driver ODBC %1 non è installato su questo computer, o non si carica: "
                                  "installare Oracle Instant Client (pacchetti Basic e ODBC, dal sito di Oracle")
                       .arg(name.isEmpty() ? QStringLiteral("indicato in OSTREL_ACCOUNTING_ODBC") : u'"' + name + u'"');
#ifdef Q_OS_WIN
    text += QStringLiteral(", a 64 bit) ed eseguire odbc_install.exe della sua cartella");
#else
    text += QStringLiteral(") e registrarne il driver con odbcinst sotto questo nome");
#endif
    text += QStringLiteral("; se il driver ha un altro nome, indicarlo in OSTREL_ACCOUNTING_ODBC");
    if (!driverText.isEmpty())
        text += QStringLiteral(" (") + driverText + u')';
    return text;
}

// The template filled in. A value that would end an attribute of the string
// and add its own is refused, without repeating it.
QString odbcConnectionString(const QString& host, const QString& port, const QString& database,
                             const QString& user, const QString& password)
{
    // The values are held by reference; name is the wording used in the refusal instead of the
    // value itself.
    const struct {
        const char* placeholder;
        const QString& value;
        const char* name;
    } values[] = {
        {"%HOST%", host, "l'indirizzo del server"},
        {"%PORT%", port, "la porta"},
        {"%DATABASE%", database, "il nome della banca dati"},
        {"%USER%", user, "l'utente"},
        {"%PASSWORD%", password, "l'utente"},
    };
    QString text = AccountingSession::odbcTemplate();
    // Each value is checked before its own placeholder is replaced, and a throw discards the
    // partly filled text; QString::replace fills every occurrence of a placeholder, and one absent
    // from the template is just skipped.
    for (const auto& v : values) {
        // One of these would end the attribute and let the rest of the value
        // add attributes of its own.
        for (const QChar c : {u';', u'{', u'}'})
            if (v.value.contains(c))
                throw EDatabaseError(QStringLiteral("%1 contiene il carattere \"%2\", che una connessione ODBC "
                                                    "non ammette")
                                         .arg(QString::fromUtf8(v.name), c));
        text.replace(QLatin1String(v.placeholder), v.value);
    }
    // Qt's ODBC driver takes any text with ".dsn" in it for the name of a
    // file data source.
    if (host.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        throw EDatabaseError(QStringLiteral("il driver QODBC scambia un indirizzo con \".dsn\" per un file di "
                                            "origine dati: indicare il server con un altro nome o con il suo "
                                            "indirizzo IP"));
    return text;
}

#ifdef Q_OS_WIN
// Windows lists the ODBC drivers in the registry, in the view (32 or 64
// bit) of the program asking; its own message for a missing one is in the
// language of the system.
bool odbcDriverRegistered(const QString& name)
{
    // The key lists installed drivers by name, so the check is whether a value with the template's
    // driver name exists under it.
    const QSettings drivers(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers"),
                            QSettings::NativeFormat);
    return drivers.contains(name);
}
#endif

} // namespace

// An unset or empty variable gives the default; databaseName() and odbcTemplate() follow the same
// rule.
QString AccountingSession::driverName()
{
    const QString driver = qEnvironmentVariable("OSTREL_ACCOUNTING_DRIVER");
    return driver.isEmpty() ? QStringLiteral("QODBC") : driver;
}

QString AccountingSession::databaseName()
{
    const QString name = qEnvironmentVariable("OSTREL_ACCOUNTING_DATABASE");
    return name.isEmpty() ? QStringLiteral("kestra") : name;
}

QString AccountingSession::odbcTemplate()
{
    const QString text = qEnvironmentVariable("OSTREL_ACCOUNTING_ODBC");
    return text.isEmpty() ? kDefaultOdbcTemplate : text;
}

AccountingSession::AccountingSession(QString connectionName)
    : m_connectionName(std::move(connectionName))
{
}

// close() rolls back whatever is uncommitted, so destroying a session without commit() discards
// its work; only then is the name removed from Qt's registry.
AccountingSession::~AccountingSession()
{
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

// An unchanged value keeps the connection and its pending transaction; a changed one closes it
// (rolling back), and the next open() connects with the new values.
void AccountingSession::setServer(const QString& server)
{
    if (server != m_server)
        close();
    m_server = server;
}

void AccountingSession::setUsername(const QString& username)
{
    if (username != m_username)
        close();
    m_username = username;
}

void AccountingSession::setPassword(const QString& password)
{
    if (password != m_password)
        close();
    m_password = password;
}

// Passing false means that asking for the handle never tries to open the connection.
QSqlDatabase AccountingSession::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// After close() the name stays registered but the handle is no longer open, which this reports as
// not connected.
bool AccountingSession::isConnected() const
{
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

QString AccountingSession::explain(const QSqlError& error) const
{
    // The server's own message comes first; the driver's general text is used only when the server
    // gave none.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    // The server's own warnings and notices are no part of the error.
    QStringList lines = text.split(u'\n');
    // Warning and notice lines, in English or Italian, are dropped before matching, so that a
    // notice cannot pick the translation.
    lines.removeIf([](const QString& line) {
        const QString t = line.trimmed();
        return t.startsWith(QStringLiteral("WARNING:")) || t.startsWith(QStringLiteral("NOTICE:"))
            || t.startsWith(QStringLiteral("AVVISO:")) || t.startsWith(QStringLiteral("NOTIFICA:"));
    });
    // The remaining lines are joined into one, so every message reads as a single sentence.
    text = lines.join(u' ').simplified();
    // The schema user is also its password: neither is repeated.
    for (const QString& secret : {m_password, m_username})
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"), Qt::CaseInsensitive);
    // The first entry in table order wins: "FATAL: database "x" does not exist" matches the
    // unknown-database entry before the later, generic "does not exist".
    const auto found = std::find_if(std::begin(kTranslations), std::end(kTranslations), [&](const Translation& t) {
        return text.contains(QLatin1String(t.driverText), Qt::CaseInsensitive);
    });
    // An unknown failure still shows the cleaned text, under a generic sentence.
    if (found == std::end(kTranslations))
        return QStringLiteral("la banca dati ha risposto con un errore (") + text + u')';
    // The driver-missing entries are recognised by the address of their shared constant, and their
    // message is built by missingOdbcDriver(), which names the driver.
    if (found->italian == kNoOdbcDriver)
        return missingOdbcDriver(text);
    // The placeholders come from the current server and settings: with server "srv:5432", %HOST%
    // becomes "srv", %PORT% "5432" and %SECONDS% "10".
    return QString::fromUtf8(found->italian)
               .replace(QLatin1String("%HOST%"), hostOf(m_server))
               .replace(QLatin1String("%PORT%"), portOf(m_server))
               .replace(QLatin1String("%DATABASE%"), databaseName())
               .replace(QLatin1String("%SECONDS%"), QString::number(kConnectTimeoutSeconds))
        + QStringLiteral(" (") + text + u')';
}

void AccountingSession::fail(const QString& what, const QSqlError& error)
{
    const QString reason = explain(error);
    // Through ODBC the session would still call itself open.
    if (reason.startsWith(QString::fromUtf8(kLost)))
        close();
    throw EDatabaseError(what + QStringLiteral(": ") + reason);
}

// When already connected the call returns at once and keeps the pending transaction; m_failure is
// cleared here and is set again only if connect() throws.
void AccountingSession::open()
{
    if (isConnected())
        return;
    m_failure.clear();
    try {
        connect();
    } catch (const EDatabaseError& e) {
        // m_failure keeps the reason alone, while the message thrown adds the server the user
        // typed.
        m_failure = e.message();
        const QString server = m_server.trimmed();
        throw EDatabaseError(QStringLiteral("Impossibile connettersi alla banca dati di Kestra")
                             + (server.isEmpty() ? QString() : QStringLiteral(" su ") + server)
                             + QStringLiteral(": ") + m_failure);
    }
    // This call sits outside the try, so a failure to begin the transaction throws through fail()
    // and leaves m_failure empty.
    beginTransaction();
}

// Throws EDatabaseError with the reason alone.
void AccountingSession::connect()
{
    // The checks run from cheapest to costliest (server, user, driver, connection string), and the
    // first one missing is the reason given.
    if (m_server.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("non è indicato l'indirizzo del server"));
    if (m_username.isEmpty())
        throw EDatabaseError(QStringLiteral("non è indicato l'utente"));
    const QString driver = driverName();
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw EDatabaseError(missingQtDriver(driver));
    const QString host = hostOf(m_server);
    const QString port = portOf(m_server);
    const bool odbc = driver == u"QODBC";
    const QString connectionString =
        odbc ? odbcConnectionString(host, port, databaseName(), m_username, m_password) : QString();
#ifdef Q_OS_WIN
    // Only on Windows, and only when the template names a driver (not a DSN), is a driver missing
    // from the registry reported before any connection attempt, with no driver text.
    if (const QString name = odbcDriverName(); odbc && !name.isEmpty() && !odbcDriverRegistered(name))
        throw EDatabaseError(missingOdbcDriver(QString()));
#endif
    // Any earlier registration under this name is removed, so that addDatabase() starts from the
    // current driver.
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connectionName);
    // Ids and amounts come back as exact decimal text, not as doubles.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (odbc) {
        // QODBC takes a database name with "DRIVER=" in it for the whole
        // connection string; user and password are already in it.
        db.setDatabaseName(connectionString);
        // The timeout is set for QODBC and QPSQL only; other drivers keep their own.
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kConnectTimeoutSeconds));
    } else {
        db.setHostName(host);
        bool ok = false;
        // An empty or non-numeric port leaves the driver's default port.
        const int number = port.toInt(&ok);
        if (ok)
            db.setPort(number);
        db.setDatabaseName(databaseName());
        db.setUserName(m_username);
        db.setPassword(m_password);
        if (driver == u"QPSQL")
            db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds));
    }
    // The error goes through explain() without a prefix, because open() adds its own.
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.close();
        throw EDatabaseError(explain(error));
    }
    // PostgreSQL (the test server) would print its warnings to the terminal.
    if (driver == u"QPSQL")
        QSqlQuery(db).exec(QStringLiteral("SET client_min_messages TO error"));
}

// Every path that opens, commits or rolls back ends here, which keeps a transaction pending while
// the session is open.
void AccountingSession::beginTransaction()
{
    QSqlDatabase db = database();
    if (!db.transaction())
        fail(QStringLiteral("Impossibile iniziare la transazione"), db.lastError());
}

// The rollback comes before the close, so uncommitted work is dropped; the name stays registered
// until connect() or the destructor removes it.
void AccountingSession::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase db = database();
    if (db.isOpen()) {
        db.rollback();
        db.close();
    }
}

// Unlike rollback(), this throws on a closed session; when the commit fails, fail() throws and no
// new transaction is begun.
void AccountingSession::commit()
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("La sessione con la banca dati di Kestra non è aperta"));
    if (!db.commit())
        fail(QStringLiteral("Impossibile confermare la transazione"), db.lastError());
    beginTransaction();
}

void AccountingSession::rollback()
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        return;
    if (!db.rollback())
        fail(QStringLiteral("Impossibile annullare la transazione"), db.lastError());
    beginTransaction();
}

// The statement runs as given, without preparing or binding, and any result is discarded.
void AccountingSession::execute(const QString& sql)
{
    if (!isConnected())
        throw EDatabaseError(QStringLiteral("La sessione con la banca dati di Kestra non è aperta"));
    QSqlQuery q(database());
    if (!q.exec(sql))
        fail(QStringLiteral("Istruzione rifiutata dalla banca dati di Kestra"), q.lastError());
}

// A NULL in the first column also reads as empty.
QString AccountingSession::queryValue(const QString& sql)
{
    QSqlQuery q = query(sql);
    return q.next() ? q.value(0).toString() : QString();
}

QSqlQuery AccountingSession::query(const QString& sql, const QVariantMap& parameters)
{
    if (!isConnected())
        throw EDatabaseError(QStringLiteral("La sessione con la banca dati di Kestra non è aperta"));
    QSqlQuery q(database());
    // Rows can then be read only once, in order, which spares the driver from keeping them.
    q.setForwardOnly(true);
    bool ok;
    // Without parameters the text is executed directly; otherwise it is prepared and each key is
    // bound as ":" plus the key, as text: {"Id": 7} binds ":Id" to "7".
    if (parameters.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        // ok is in the loop's condition, so a failed prepare skips both the binding and the exec.
        for (auto it = parameters.cbegin(); ok && it != parameters.cend(); ++it)
            q.bindValue(u':' + it.key(), it.value().toString());
        ok = ok && q.exec();
    }
    if (!ok)
        fail(QStringLiteral("Istruzione rifiutata dalla banca dati di Kestra"), q.lastError());
    return q;
}

} // namespace ostrel
