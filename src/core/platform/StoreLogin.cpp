/*
 * Turns a refused PostgreSQL connection into one LoginFailure, and that failure into the Italian
 * sentence the officer reads. loginFailureOf searches libpq's message for case-insensitive phrases
 * in a fixed order, and the first phrase found decides the failure. loginFailureText then gives
 * the words for that result.
 */
#include "StoreLogin.h"

namespace ostrel {

LoginFailure loginFailureOf(const QString& raw, bool passwordNeeded)
{
    // The caller's knowledge that a password was asked for and none was given outranks whatever
    // the message says.
    if (passwordNeeded)
        return LoginFailure::PasswordNeeded;
    const auto has = [&](const char* text) { return raw.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("password authentication failed") || has("authentication failed for user"))
        return LoginFailure::WrongPassword;
    if (has("no password supplied"))
        return LoginFailure::PasswordNeeded;
    // Before the TLS words: a certificate's failure says "SSL error" too.
    if (has("certificate") || has("does not match host name"))
        return LoginFailure::Certificate;
    if (has("SSL") || has("TLS"))
        return LoginFailure::Tls;
    // 'role' and 'does not exist' only need to appear somewhere in the message, not side by side.
    if (has("permission denied") || has("not permitted to log in") || has("no pg_hba.conf entry")
        || (has("role") && has("does not exist")))
        return LoginFailure::NoRights;
    if (has("Connection refused") || has("could not translate host name") || has("timeout expired")
        || has("could not connect") || has("No route to host") || has("Network is unreachable")
        || has("server closed the connection"))
        return LoginFailure::Unreachable;
    // A message matching none of the phrases above, an empty one included, is Other.
    return LoginFailure::Other;
}

QString loginFailureText(LoginFailure failure)
{
    switch (failure) {
    case LoginFailure::Unreachable:
        return QStringLiteral("il server non è raggiungibile (è avviato? il nome, l'indirizzo e la porta sono "
                              "giusti?)");
    case LoginFailure::PasswordNeeded:
        return QStringLiteral("il server chiede una password e non ne è stata data");
    case LoginFailure::WrongPassword:
        return QStringLiteral("il server ha rifiutato l'accesso: utente o password errati");
    case LoginFailure::NoRights:
        return QStringLiteral("l'utente non ha diritti su questo archivio: la ragioneria glieli concede con "
                              "ostrelctl store grant");
    case LoginFailure::Tls:
        return QStringLiteral("il collegamento cifrato (TLS) con il server è stato rifiutato");
    case LoginFailure::Certificate:
        return QStringLiteral("il certificato del server non è valido (collegamento cifrato rifiutato)");
    case LoginFailure::Other:
        break;
    }
    // Other, and any value outside the enum, gets this generic sentence.
    return QStringLiteral("il collegamento non è riuscito");
}

} // namespace ostrel
