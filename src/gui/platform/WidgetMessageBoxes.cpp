/*
 * Implements the message-box interface with QMessageBox parented to the active window. show offers
 * a single OK; ask offers Sì and No, with Escape meaning No. The public methods only choose an
 * icon, a title and, for one of them, the default answer.
 */
#include "WidgetMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ostrel {

namespace {

void show(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // The box starts with no buttons and gets its own labelled OK, so the label is Italian
    // whatever translation is loaded.
    QMessageBox box(icon, title, text, QMessageBox::NoButton, QApplication::activeWindow());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool ask(QMessageBox::Icon icon, const QString& title, const QString& text, bool yesDefault = true)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* yes = box.addButton(QStringLiteral("&Sì"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yesDefault ? yes : no);
    // Only a click on Sì returns true: Escape, closing the box or No all count as No.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

void WidgetMessageBoxes::error(const QString& text)
{
    show(QMessageBox::Critical, QStringLiteral("Errore"), text);
}

void WidgetMessageBoxes::information(const QString& text)
{
    show(QMessageBox::Information, QStringLiteral("Informazione"), text);
}

bool WidgetMessageBoxes::confirm(const QString& text)
{
    return ask(QMessageBox::Question, QStringLiteral("Conferma"), text);
}

bool WidgetMessageBoxes::confirmWarning(const QString& text)
{
    return ask(QMessageBox::Warning, QStringLiteral("Attenzione"), text);
}

bool WidgetMessageBoxes::confirmWarningDefaultNo(const QString& text)
{
    // The same warning, but Enter declines, since No is the default.
    return ask(QMessageBox::Warning, QStringLiteral("Attenzione"), text, false);
}

void WidgetMessageBoxes::plain(const QString& text)
{
    show(QMessageBox::NoIcon, QStringLiteral("Ostrel"), text);
}

void WidgetMessageBoxes::standardError(const QString& text)
{
    // Shown exactly as error().
    show(QMessageBox::Critical, QStringLiteral("Errore"), text);
}

} // namespace ostrel
