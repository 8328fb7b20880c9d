/*
 * Edits the Kestra connection parameters in a fixed-size dialog. It has host, port and user boxes,
 * a grid of connections read through acZarn, and a status line for acKestra. Each time the dialog
 * is shown, FormShow splits the saved Host into host and port, takes the user from CodIstat,
 * points acZarn at that server and, while acKestra is connected, reloads the grid. The connect
 * button, or a double click in the grid, reopens acKestra with the typed values. Every way of
 * closing passes through done, which writes the settings file and keeps the dialog open if that
 * write fails.
 */
#include "ParametersWindow.h"

#include "gui/platform/GuideHelp.h"

#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"

#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/MessageBoxes.h"
#include "gui/platform/CapitalsInput.h"
#include "gui/platform/Glyphs.h"
#include "gui/platform/ShellFolderBrowser.h"
#include "gui/platform/WindowFont.h"
#include "gui/platform/WindowPlacement.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Builds one of the dialog's upper-case entry boxes at a fixed position, with the window's bold
// font.
QLineEdit* capitalsEdit(QWidget* parent, const char* name, const QString& text, const QRect& rect)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(rect);
    edit->setFont(windowFont(16, true));
    typeInCapitals(edit);
    return edit;
}

// Computer names from the hosts file, without addresses, comments or localhost aliases twice.
QStringList knownComputers()
{
    // If the hosts file cannot be opened, an empty list is returned.
    QStringList names;
#ifdef Q_OS_WIN
    const QString hosts = qEnvironmentVariable("SystemRoot") + QStringLiteral("/System32/drivers/etc/hosts");
#else
    const QString hosts = QStringLiteral("/etc/hosts");
#endif
    QFile file(hosts);
    if (file.open(QIODevice::ReadOnly)) {
        for (QString line : QString::fromLocal8Bit(file.readAll()).split(u'\n')) {
            line = line.section(u'#', 0, 0).simplified();
            const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
            for (const QString& name : parts.mid(1))
                if (!names.contains(name.toUpper()))
                    names.append(name.toUpper());
        }
    }
    return names;
}

} // namespace

// Offers the names from the hosts file plus a free-text box. Returns "\\NAME" on OK with a
// non-blank name, and an empty string otherwise.
QString browseNetworkComputer(QWidget* parent, const QString& title, const QString& initialFolder)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Computer della rete conosciuti da questo sistema:")));
    auto* list = new QListWidget;
    list->addItems(knownComputers());
    layout->addWidget(list);
    layout->addWidget(new QLabel(QStringLiteral("Nome del computer:")));
    auto* name = new QLineEdit;
    layout->addWidget(name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    layout->addWidget(buttons);
    // Picking a row copies its name into the box, where it can still be edited; a double click
    // accepts straight away.
    QObject::connect(list, &QListWidget::currentTextChanged, name, &QLineEdit::setText);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    Q_UNUSED(initialFolder); // the list always starts at the network's root
    if (dialog.exec() != QDialog::Accepted || name->text().trimmed().isEmpty())
        return QString();
    // The two leading backslashes are removed again by browseClick, which keeps only the bare
    // name.
    return QStringLiteral("\\\\") + name->text().trimmed();
}

TfParam::TfParam(TdTabelle& tables, QString settingsFile, QWidget* parent)
    : QDialog(parent), m_tables(tables), m_settingsFile(std::move(settingsFile)),
      m_zarn(new QStandardItemModel(this))
{
    GuideHelp::setPage(this, QStringLiteral("esportazioni.html#parametri"));
    setObjectName(QStringLiteral("fParam"));
    setWindowTitle(QStringLiteral("[frParam]"));
    setFixedSize(464, 379);
    centreOnScreenWhenShown(this);
    // BrowseDialog is a public member, so the host picker can be replaced; by default it chooses
    // per platform.
    BrowseDialog = [this](const QString& title, const QString& folder) {
#ifdef Q_OS_WIN
        return shellBrowseForFolder(this, title, folder, 1); // BIF_RETURNONLYFSDIRS
#else
        return browseNetworkComputer(this, title, folder);
#endif
    };

    auto* title = new QLabel(QStringLiteral("Connessioni presenti sul server selezionato"), this);
    title->setGeometry(8, 6, 400, 18);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(8, 26, 448, 110);
    DBGrid1->setModel(m_zarn);
    DBGrid1->setToolTip(QStringLiteral("Doppio click per aggangiare la connessione"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    m_zarn->setHorizontalHeaderLabels({QStringLiteral("Connessione")});
    connect(DBGrid1, &QTableView::doubleClicked, this, guard([this] { DBGrid1DblClick(); }));

    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("bbBrowse"));
    browse->setIcon(glyphIcon(Glyph::Network, 40));
    browse->setIconSize(QSize(40, 40));
    browse->setToolTip(QStringLiteral("Cerca computer in rete"));
    browse->setGeometry(8, 154, 56, 56);
    connect(browse, &QToolButton::clicked, this, guard([this] { browseClick(); }));

    (new QLabel(QStringLiteral("Origine dati"), this))->setGeometry(76, 146, 200, 18);
    // These defaults are visible only until FormShow overwrites the boxes on show.
    Edit1 = capitalsEdit(this, "Edit1", QStringLiteral("LOCALHOST"), QRect(76, 164, 240, 30));
    (new QLabel(QStringLiteral("Porta"), this))->setGeometry(326, 146, 100, 18);
    Edit2 = capitalsEdit(this, "Edit2", QStringLiteral("1521"), QRect(326, 164, 104, 30));
    // The port box passes its keys through eventFilter below, which lets only digits and editing
    // keys through.
    Edit2->installEventFilter(this);
    auto* up = new QToolButton(this);
    up->setObjectName(QStringLiteral("UpDown1Up"));
    up->setArrowType(Qt::UpArrow);
    up->setGeometry(432, 164, 22, 15);
    // The arrows change the port by one through stepPort, which keeps it within range.
    connect(up, &QToolButton::clicked, this, [this] { stepPort(1); });
    auto* down = new QToolButton(this);
    down->setObjectName(QStringLiteral("UpDown1Down"));
    down->setArrowType(Qt::DownArrow);
    down->setGeometry(432, 179, 22, 15);
    connect(down, &QToolButton::clicked, this, [this] { stepPort(-1); });

    (new QLabel(QStringLiteral("Utente"), this))->setGeometry(76, 202, 200, 18);
    MaskEdit1 = capitalsEdit(this, "MaskEdit1", QStringLiteral("KESTRA"), QRect(76, 220, 240, 30));
    auto* connectButton = new QToolButton(this);
    connectButton->setObjectName(QStringLiteral("SpeedButton1"));
    connectButton->setIcon(glyphIcon(Glyph::Connect, 28));
    connectButton->setIconSize(QSize(28, 28));
    connectButton->setToolTip(QStringLiteral("Connetti"));
    connectButton->setGeometry(326, 218, 40, 34);
    connect(connectButton, &QToolButton::clicked, this, guard([this] { SpeedButton1Click(); }));

    StaticText1 = new QLabel(this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(8, 262, 448, 30);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticText1->setFont(windowFont(16, true));
    // The status starts as not connected; showStatus sets the real state when the dialog is shown.
    Test(StaticText1, false);
    lbMotivo = new QLabel(this);
    lbMotivo->setObjectName(QStringLiteral("lbMotivo"));
    lbMotivo->setGeometry(8, 296, 340, 78); // beside the close button
    lbMotivo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbMotivo->setWordWrap(true);
    lbMotivo->setFont(windowFont(10));
    lbMotivo->setTextFormat(Qt::PlainText);
    lbMotivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette maroon = lbMotivo->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    lbMotivo->setPalette(maroon);

    auto* close = new QPushButton(glyphIcon(Glyph::Close, 20), QStringLiteral("&Chiudi"), this);
    close->setObjectName(QStringLiteral("bbChiudi"));
    close->setGeometry(356, 340, 100, 32);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TfParam::Test(QLabel* C, bool connected)
{
    // Green with "CONNESSA" when connected, maroon with "NON CONNESSA" otherwise.
    QPalette p = C->palette();
    p.setColor(QPalette::WindowText, connected ? QColor(0, 128, 0) : QColor(128, 0, 0));
    C->setPalette(p);
    C->setText(connected ? QStringLiteral(" KESTRA CONNESSA ") : QStringLiteral(" KESTRA NON CONNESSA "));
}

void TfParam::showStatus()
{
    const bool connected = m_tables.acKestra.isConnected();
    Test(StaticText1, connected);
    // The driver's failure text is shown only while disconnected; when connected, the reason label
    // is emptied.
    const QString reason = connected ? QString() : m_tables.acKestra.failure();
    lbMotivo->setText(reason);
    // A long driver text may not fit: the tip has it whole.
    lbMotivo->setToolTip(reason);
}

void TfParam::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs after the base show, so the widgets are already visible when it fills them.
    guarded([this] { FormShow(); });
}

void TfParam::FormShow()
{
    const QString& host = m_tables.Host;
    // Host is split at its first colon. "SRV:1521" gives "SRV" and "1521". Without a colon the
    // host box is emptied and the whole text goes to the port box.
    const qsizetype P = host.indexOf(u':');
    Edit1->setText(P < 0 ? QString() : host.left(P));
    Edit2->setText(host.mid(P + 1));
    MaskEdit1->setText(m_tables.CodIstat);
    showStatus();
    // acZarn's server is set on every show, before the connection check, so openZarn and
    // browseClick use the boxes' values.
    m_tables.acZarn.setServer(Edit1->text() + u':' + Edit2->text());
    // While acKestra is disconnected, the grid is not reloaded and keeps any rows it had.
    if (!m_tables.acKestra.isConnected())
        return;
    try {
        openZarn();
        // Selects the first row whose two stored values both equal CodIstat, ignoring case. If
        // none match, the selection made by openZarn stays.
        for (int row = 0; row < m_zarn->rowCount(); ++row) {
            if (m_zarn->item(row, 0)->data(Qt::UserRole).toString().compare(m_tables.CodIstat, Qt::CaseInsensitive) == 0
                && m_zarn->item(row, 0)->data(Qt::UserRole + 1).toString().compare(m_tables.CodIstat, Qt::CaseInsensitive) == 0) {
                DBGrid1->selectRow(row);
                break;
            }
        }
    } catch (const std::exception&) {
        // The list stays as it was.
    }
}

void TfParam::openZarn()
{
    // acZarn is opened only if it is not already connected, so a live connection is reused.
    if (!m_tables.acZarn.isConnected())
        m_tables.acZarn.open();
    QSqlQuery query = m_tables.acZarn.query(QStringLiteral("SELECT *\nFROM CFCONNESSIONI\nWHERE CODAPPLICATIVO = 'S'\n"
                                                 "ORDER BY DESCONNESSIONE"));
    // Old rows are removed only after the query call returned, so an exception from it leaves the
    // grid unchanged.
    m_zarn->removeRows(0, m_zarn->rowCount());
    while (query.next()) {
        auto* item = new QStandardItem(query.value(QStringLiteral("DESCONNESSIONE")).toString());
        item->setData(query.value(QStringLiteral("USERNAME")).toString(), Qt::UserRole);
        item->setData(query.value(QStringLiteral("PWD")).toString(), Qt::UserRole + 1);
        m_zarn->appendRow(item);
    }
    // The first row is selected by default; FormShow may then move the selection.
    if (m_zarn->rowCount() > 0)
        DBGrid1->selectRow(0);
}

void TfParam::SpeedButton1Click()
{
    // With an empty host box, the button does nothing and acKestra is left as it was.
    if (Edit1->text().trimmed().isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Closing first makes each attempt start from a fresh connection.
    m_tables.acKestra.close();
    const QString Utente = MaskEdit1->text();
    m_tables.acKestra.setUsername(Utente);
    m_tables.acKestra.setPassword(Utente);
    m_tables.acKestra.setServer(Edit1->text() + u':' + Edit2->text());
    // A failed open is swallowed. The connection is closed again, and showStatus then shows the
    // driver's reason.
    try {
        m_tables.acKestra.open();
    } catch (const std::exception&) {
        m_tables.acKestra.close();
    }
    showStatus();
    // Host takes the boxes' values even when the open failed. The settings file is written only on
    // close.
    m_tables.Host = Edit1->text() + u':' + Edit2->text();
    QApplication::restoreOverrideCursor();
}

void TfParam::DBGrid1DblClick()
{
    const QModelIndex current = DBGrid1->currentIndex();
    // Without a current cell, the user box is emptied before connecting.
    MaskEdit1->setText(current.isValid() ? m_zarn->item(current.row(), 0)->data(Qt::UserRole).toString()
                                         : QString());
    SpeedButton1Click();
}

void TfParam::browseClick()
{
    const QString OldS = Edit1->text();
    // Every backslash is removed, so "\\SRV" becomes "SRV". A cancelled browse gives an empty
    // string and changes nothing.
    QString S = BrowseDialog(QStringLiteral("Ricerca Server Kestra"), QStringLiteral("\\\\"));
    S.remove(u'\\');
    if (S.isEmpty())
        return;
    Edit1->setText(S);
    m_tables.acZarn.setServer(Edit1->text() + u':' + Edit2->text());
    try {
        openZarn();
        DBGrid1->setFocus();
    } catch (const std::exception& e) {
        messages().error(QStringLiteral("Si è verificato un problema durante la scelta del server Kestra.\n\n")
                         + errorText(e));
        Edit1->setText(OldS);
    }
}

void TfParam::stepPort(int delta)
{
    // A non-numeric or empty box reads as 0. So "" stepped down gives -1, clamped to 0, and 999999
    // stepped up stays 999999.
    const int port = std::clamp(Edit2->text().toInt() + delta, 0, 999999);
    Edit2->setText(QString::number(port));
}

bool TfParam::eventFilter(QObject* watched, QEvent* event)
{
    // Digits, Backspace, Tab, Escape, Return and any key with no text, such as the arrows, pass.
    // Any other key is eaten.
    if (watched == Edit2 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool digit = text.size() == 1 && text[0] >= u'0' && text[0] <= u'9';
        const bool allowed = digit || key->key() == Qt::Key_Backspace || text.isEmpty()
            || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return;
        if (!allowed)
            return true; // discarded, silently
    }
    return QDialog::eventFilter(watched, event);
}

bool TfParam::FormClose()
{
    const QString host = Edit1->text() + u':' + Edit2->text();
    try {
        // The file is written before the tables change, so a failed write leaves Host and CodIstat
        // as they were.
        SettingsFile::write(m_settingsFile, m_tables.DataSource, host, MaskEdit1->text());
    } catch (const std::exception& e) {
        reportException(e);
        return false;
    }
    m_tables.Host = host;
    m_tables.CodIstat = MaskEdit1->text();
    return true;
}

// Accept, reject, Chiudi and Escape all end here. If saving fails, the dialog does not close.
void TfParam::done(int result)
{
    if (FormClose())
        QDialog::done(result);
}

} // namespace ostrel
