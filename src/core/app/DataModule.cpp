#include "DataModule.h"

#include "SettingsFile.h"
#include "StoreSchema.h"
#include "WorkFolder.h"

#include "core/history/ResidueHistory.h"
#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/OwnerOnly.h"
#include "core/platform/QueryText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace ostrel {

TdTabelle* dTabelle = nullptr;

const QString TdTabelle::DefaultHost = QStringLiteral("LOCALHOST:1521");
const QString TdTabelle::DefaultCodIstat = QStringLiteral("KESTRA481307");

namespace {

// The administrative schema's password is fixed; no setting holds it.
const QString kZarnUser = QStringLiteral("ZARN");
const QString kZarnPassword = QStringLiteral("ZARN2015");

QString uniqueName(const QString& base)
{
    return base + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QString TdTabelle::defaultDataSource()
{
    return WorkFolder::file(QStringLiteral("dbOstrel.db"));
}

TdTabelle::TdTabelle(QString iniFileName)
    : cnOstrel(uniqueName(QStringLiteral("cnOstrel"))),
      tEntrate(ResidueKind::Revenue.table(), &cnOstrel),
      tUscite(ResidueKind::Expenditure.table(), &cnOstrel),
      qLastId(QStringLiteral("qLastId"), &cnOstrel),
      qCancella(&cnOstrel),
      tFondiVincoli(QStringLiteral("tFondiVincoli"), &cnOstrel),
      qAggiorna(&cnOstrel),
      acKestra(uniqueName(QStringLiteral("acKestra"))),
      acZarn(uniqueName(QStringLiteral("acZarn"))),
      m_iniFileName(std::move(iniFileName))
{
    // These two serve appending rows (the windows read through queries of
    // their own): opening them reads no row, where all of both tables took
    // a third of a second at every start and after every import.
    for (const ResidueKind kind : ResidueKind::both())
        table(kind).setSql({QStringLiteral("SELECT * FROM ") + kind.table(), QStringLiteral("WHERE 0 = 1")});
    // One row, Riga 1: a row added by a copy that found the table empty
    // goes over one another copy added meanwhile.
    tFondiVincoli.setSql({QStringLiteral("SELECT * FROM tFondiVincoli")});
    tFondiVincoli.setSingleRow(QStringLiteral("Riga"));
    qLastId.setReadOnly(true);
    ResidueHistory::nameAuthorOfConflicts(tEntrate, ResidueKind::Revenue);
    ResidueHistory::nameAuthorOfConflicts(tUscite, ResidueKind::Expenditure);
    tEntrate.beforePost = [this](DataSet& ds) { tTableBeforePost(ds); };
    tUscite.beforePost = [this](DataSet& ds) { tTableBeforePost(ds); };
    acZarn.setUsername(kZarnUser);
    acZarn.setPassword(kZarnPassword);
    dTabelle = this;
}

TdTabelle::~TdTabelle()
{
    if (dTabelle == this)
        dTabelle = nullptr;
}

void TdTabelle::readSettings()
{
    QFile file(m_iniFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Missing or unreadable: a new file with the defaults.
        try {
            SettingsFile::write(m_iniFileName, defaultDataSource(), DefaultHost, DefaultCodIstat);
        } catch (const EInOutError& e) {
            if (!useWorkFolderSettings(e))
                throw;
            readSettings();
            return;
        }
        Host = DefaultHost;
        CodIstat = DefaultCodIstat;
        DataSource = defaultDataSource();
        return;
    }
    file.close();
    // Written by an earlier version, or by hand, readable by all: it holds
    // the password. Narrowed quietly; a file of another user stays as it is.
    OwnerOnly::restrict(m_iniFileName);
    const QByteArray bytes = SettingsFile::readBytes(m_iniFileName);
    // A control character means this is not the settings file (or it is
    // damaged): the rule below would rewrite it and the store path would be
    // cut at a NUL, so nothing is guessed and the file is left as it is.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t')
            throw EInOutError(
                QStringLiteral("Il file delle impostazioni '%1' contiene caratteri che un file di "
                               "testo non contiene (codice %2): correggerlo o cancellarlo, il "
                               "programma ne creerà uno nuovo.")
                    .arg(QFileInfo(m_iniFileName).absoluteFilePath())
                    .arg(int(static_cast<unsigned char>(c))));
    const QStringList lines = SettingsFile::decode(bytes);
    DataSource = lines.value(0);
    Host = lines.value(1);
    CodIstat = lines.value(2);
    if (!CodIstat.contains(QStringLiteral("KESTRA"))) {
        // Rewrite first: when the file cannot be written the values read stay.
        SettingsFile::write(m_iniFileName, DataSource, DefaultHost, DefaultCodIstat);
        Host = DefaultHost;
        CodIstat = DefaultCodIstat;
    }
}

bool TdTabelle::useWorkFolderSettings(const EInOutError& failure)
{
    // Started from the program's own folder (a double click in it, an icon
    // pinned from the running program), where a user may not write: the
    // settings are where the Start-menu entry starts the program.
    const QFileInfo here(m_iniFileName);
    if (here.fileName() != m_iniFileName)
        return false; // a file named with its folder is that file
    const QFileInfo there(WorkFolder::file(m_iniFileName));
    if (here.absoluteDir() == there.absoluteDir())
        return false;
    if (!there.exists()) {
        try {
            SettingsFile::write(there.filePath(), defaultDataSource(), DefaultHost, DefaultCodIstat);
        } catch (const EInOutError& e) {
            throw EInOutError(
                QStringLiteral("Il programma è stato avviato nella cartella '%1', in cui non può scrivere il "
                               "file delle impostazioni %2, e non lo trova nella cartella di lavoro '%3'. "
                               "Avviarlo dalla voce \"Ostrel\" del menu Start, che lo avvia nella cartella "
                               "di lavoro; se la cartella di lavoro non c'è, installare di nuovo il "
                               "programma, che la crea. (%4; %5)")
                    .arg(QDir::toNativeSeparators(here.absolutePath()), m_iniFileName,
                         QDir::toNativeSeparators(there.absolutePath()), failure.message(), e.message()));
        }
    }
    m_iniFileName = there.absoluteFilePath();
    return true;
}

void TdTabelle::DataModuleCreate()
{
    readSettings();
    cnOstrel.setDataSource(DataSource);
    // Nothing is written into a store of a newer version.
    StoreSchema::checkFormat(cnOstrel);
    // A local file is brought up to date here; a store on a server by its
    // owner (ostrelctl store upgrade), never by an officer's program.
    if (!cnOstrel.isServer()) {
        Aggiorna();
        StoreSchema::addMissingTables(cnOstrel);
        StoreSchema::upgrade(cnOstrel);
        StoreSchema::addRowVersions(cnOstrel);
    }
    for (const QString& table : {tEntrate.name(), tUscite.name(), tFondiVincoli.name()})
        StoreSchema::checkColumns(cnOstrel, table);
    officer = StoreRights::current(cnOstrel);
    readReassessment();
    tEntrate.open();
    tUscite.open();
    tFondiVincoli.open();
}

void TdTabelle::readReassessment()
{
    m_reassessment = StoreSchema::reassessment(cnOstrel);
}

void TdTabelle::Aggiorna()
{
    for (const ResidueKind kind : ResidueKind::both()) {
        const QList<QStringList> rebuild = StoreSchema::capUpgrade(cnOstrel, kind.table());
        if (rebuild.isEmpty())
            continue;
        StoreTransaction transaction(cnOstrel);
        for (const QStringList& statement : rebuild) {
            qAggiorna.setSql(statement);
            qAggiorna.execute();
        }
        transaction.commit();
        cnOstrel.forgetTableColumns();
    }
}

qint32 TdTabelle::LastId(DataSet& T)
{
    qLastId.clearSql();
    qLastId.addSqlLine(QStringLiteral("SELECT MAX(Id) FROM ") + T.name());
    qLastId.open();
    return qLastId.fields().front()->asInteger();
}

void TdTabelle::tTableBeforePost(DataSet& DataSet)
{
    if (DataSet.state() == DataSet::State::Insert)
        DataSet.fieldByName(QStringLiteral("Id")).setValue(LastId(DataSet) + 1);
}

bool TdTabelle::ApriKestra(const QString& Host, QString* reason)
{
    bool result = false;
    acKestra.close();
    const QString Utente = CodIstat;
    acKestra.setServer(Host);
    acKestra.setUsername(Utente);
    acKestra.setPassword(Utente);
    // A blank server or user is refused by the session before any attempt.
    try {
        acKestra.open();
        result = true;
    } catch (const std::exception& e) {
        if (reason)
            *reason = errorText(e);
    }
    return result;
}

QString TdTabelle::LeggeCampo(const QString& S, int Num)
{
    qsizetype position = 0;
    const qsizetype n = S.size();
    QStringView result;
    int count = 0;
    do {
        while (position < n && S[position] == u'|')
            ++position;
        const qsizetype start = position;
        while (position < n && S[position] != u'|')
            ++position;
        result = QStringView(S).mid(start, position - start);
        ++count;
    } while (count < Num);
    qsizetype first = 0;
    qsizetype last = result.size();
    while (first < last && result[first].unicode() <= 32)
        ++first;
    while (last > first && result[last - 1].unicode() <= 32)
        --last;
    return result.mid(first, last - first).toString();
}

int TdTabelle::Cerca(const QString& Sub, const QStringList& S)
{
    return QueryText::Cerca(Sub, S);
}

int TdTabelle::CercaRiga(const QString& Line, const QStringList& S)
{
    return QueryText::CercaRiga(Line, S);
}

} // namespace ostrel
