/*
 * Builds the login dialog and the two texts it shows for a refused store connection. loginReason
 * gives the refusal's message, except when only a password is missing. loginChannel states whether
 * the link is encrypted, or that none was set up when the failure came before the server answered.
 * ask fills the labels from the refusal, runs the dialog modally and copies the typed user and
 * password into the StoreLogin only on OK.
 */
#include "LoginWindow.h"

#include "gui/platform/GuideHelp.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

QString loginReason(const EStoreLogin& refusal)
{
    // A first request for a password is not an error, so it gives no reason and the red label
    // stays hidden.
    if (refusal.failure() == LoginFailure::PasswordNeeded)
        return QString();
    return refusal.message();
}

QString loginChannel(const EStoreLogin& refusal)
{
    // Known only once the server answered: a refused channel tells nothing.
    if (refusal.failure() == LoginFailure::Unreachable || refusal.failure() == LoginFailure::Tls
        || refusal.failure() == LoginFailure::Certificate)
        return QStringLiteral("Collegamento cifrato: non stabilito");
    // encrypted() is read only for failures past the connection stage.
    return refusal.encrypted() ? QStringLiteral("Collegamento cifrato (TLS)")
                               : QStringLiteral("Attenzione: collegamento NON cifrato, la password passa in chiaro "
                                                "sulla rete");
}

TfAccedi::TfAccedi(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Accedi"));
    setModal(true);
    GuideHelp::setPage(this, QStringLiteral("archivio-ufficio.html#accedi"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    lbServer = new QLabel(this);
    lbDatabase = new QLabel(this);
    edUtente = new QLineEdit(this);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Server:"), lbServer);
    form->addRow(QStringLiteral("Archivio (database):"), lbDatabase);
    form->addRow(QStringLiteral("&Utente:"), edUtente);
    form->addRow(QStringLiteral("&Password:"), edPassword);
    layout->addLayout(form);
    lbMotivo = new QLabel(this);
    lbMotivo->setWordWrap(true);
    lbMotivo->setStyleSheet(QStringLiteral("color: #b00000"));
    lbMotivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lbMotivo);
    lbCifrato = new QLabel(this);
    layout->addWidget(lbCifrato);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

bool TfAccedi::ask(const EStoreLogin& refusal, StoreLogin& login)
{
    // The place is split at its last slash. For example, "srv:5432/ostrel" gives server "srv:5432"
    // and database "ostrel". With no slash, left(-1) and mid(0) both show the whole place.
    const qsizetype slash = refusal.place().lastIndexOf(u'/');
    lbServer->setText(refusal.place().left(slash));
    lbDatabase->setText(refusal.place().mid(slash + 1));
    edUtente->setText(login.user);
    // The password field is emptied on each ask, so no earlier attempt's password is shown again.
    edPassword->clear();
    const QString reason = loginReason(refusal);
    lbMotivo->setText(reason);
    lbMotivo->setVisible(!reason.isEmpty());
    lbCifrato->setText(loginChannel(refusal));
    (login.user.isEmpty() ? edUtente : edPassword)->setFocus();
    // exec blocks until OK or Annulla. Cancelling returns false and leaves login untouched.
    if (exec() != QDialog::Accepted)
        return false;
    // The user is trimmed, but the password is kept exactly as typed, spaces included. The field
    // is cleared right after copying.
    login.user = edUtente->text().trimmed();
    login.password = edPassword->text();
    edPassword->clear();
    return true;
}

} // namespace ostrel
