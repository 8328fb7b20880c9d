#pragma once

#include "Errors.h"

#include <QString>

namespace ostrel {

// Who connects to a store on a server, as typed in the login window: held
// in memory for the connection and its reconnections, never written. An
// empty field leaves libpq's own way (the address, PGUSER, the password
// file, the service file, PGPASSWORD).
struct StoreLogin {
    QString user;
    QString password;
};

// Why a connection to the store's server failed, as the officer can act on it.
enum class LoginFailure {
    Unreachable,    // no server there, or it does not answer
    PasswordNeeded, // the server asks a password and none was given
    WrongPassword,
    NoRights,       // the user may not connect to this store
    Tls,            // the encrypted connection did not come about
    Certificate,    // the server's certificate is not valid
    Other,
};

// A refused connection: the Italian message, and what a login window needs
// to ask again.
class EStoreLogin : public EDatabaseError {
public:
    EStoreLogin(const QString& message, LoginFailure failure, QString user, QString place, bool encrypted)
        : EDatabaseError(message), m_failure(failure), m_user(std::move(user)), m_place(std::move(place)),
          m_encrypted(encrypted)
    {
    }
    LoginFailure failure() const { return m_failure; }
    // The user libpq tried.
    const QString& user() const { return m_user; }
    // Server and database, without any password.
    const QString& place() const { return m_place; }
    // The attempt got as far as an encrypted (TLS) channel.
    bool encrypted() const { return m_encrypted; }

private:
    LoginFailure m_failure;
    QString m_user;
    QString m_place;
    bool m_encrypted;
};

// The failure libpq's message tells, and its words for the officer.
LoginFailure loginFailureOf(const QString& libpqMessage, bool passwordNeeded);
QString loginFailureText(LoginFailure failure);

} // namespace ostrel
