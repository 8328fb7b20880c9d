#pragma once

#include "core/platform/StoreLogin.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace ostrel {

// "Accedi": the officer's user and password for the store on a server,
// asked when libpq finds none or the server refused them. The password
// goes to the connection only; the window forgets it when it closes.
class TfAccedi : public QDialog {
    Q_OBJECT
public:
    explicit TfAccedi(QWidget* parent = nullptr);

    // Fills the window for a refused attempt and asks; true with `login`
    // filled when the officer pressed OK.
    bool ask(const EStoreLogin& refusal, StoreLogin& login);

    QLineEdit* edUtente = nullptr;
    QLineEdit* edPassword = nullptr;
    QLabel* lbServer = nullptr;
    QLabel* lbDatabase = nullptr;
    // Why the last attempt failed, in red; empty at the first asking.
    QLabel* lbMotivo = nullptr;
    // Whether the connection is encrypted (TLS).
    QLabel* lbCifrato = nullptr;
};

// The words of the window for a refusal: empty when the server only asks
// a password it was not given.
QString loginReason(const EStoreLogin& refusal);
QString loginChannel(const EStoreLogin& refusal);

} // namespace ostrel
