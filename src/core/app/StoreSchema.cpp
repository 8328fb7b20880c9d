#include "StoreSchema.h"

#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/OwnerOnly.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace ostrel::StoreSchema {

QStringList statements()
{
    QFile file(QStringLiteral(":/schema/store.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Lo schema dell'archivio manca nel programma"));
    QStringList result;
    QStringList current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.trimmed().startsWith(QStringLiteral("--")) || line.trimmed().isEmpty())
            continue;
        current.append(line);
        if (line.trimmed().endsWith(u';')) {
            QString statement = current.join(u'\n').trimmed();
            statement.chop(1);
            result.append(statement);
            current.clear();
        }
    }
    return result;
}

QString createStatement(const QString& table)
{
    const QRegularExpression head(
        QStringLiteral("^CREATE TABLE %1 \\(").arg(QRegularExpression::escape(table)),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : statements())
        if (head.match(statement).hasMatch())
            return statement;
    return QString();
}

void createStore(const QString& path)
{
    if (QFileInfo::exists(path))
        throw EInOutError(
            QStringLiteral("Il file '%1' esiste già: l'archivio non viene sovrascritto.").arg(path));
    {
        // Create the file empty and private before any row goes into it.
        QFile file(path);
        if (!OwnerOnly::open(file, QIODevice::NewOnly | QIODevice::WriteOnly))
            throw EInOutError(QStringLiteral("Impossibile creare il file '%1': %2")
                                  .arg(path, file.errorString()));
    }
    QString error;
    {
        LocalStore store(QStringLiteral("create-store-") + QUuid::createUuid().toString());
        store.setDataSource(path);
        try {
            StoreTransaction transaction(store);
            for (const QString& statement : statements())
                store.exec(statement);
            store.exec(QStringLiteral("PRAGMA user_version = %1").arg(kFormat));
            transaction.commit();
        } catch (const Error& e) {
            error = e.message();
        }
    }
    if (!error.isEmpty()) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        throw EDatabaseError(QStringLiteral("Impossibile creare l'archivio '%1': %2").arg(path, error));
    }
}

namespace {

QList<ColumnDef> columnsOf(LocalStore& store, const QString& table)
{
    const QList<ColumnDef> columns = store.tableColumns(table);
    if (columns.isEmpty())
        throw EDatabaseError(QStringLiteral("Nell'archivio '%1' manca la tabella %2.")
                                 .arg(store.dataSource(), table));
    return columns;
}

} // namespace

void addMissingTables(LocalStore& store, const QStringList& schema)
{
    static const QRegularExpression head(QStringLiteral("^CREATE TABLE (\\w+) \\("),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QStringList everyStore = {QStringLiteral("tEntrate"), QStringLiteral("tUscite"),
                                           QStringLiteral("tFondiVincoli")};
    QStringList missing;
    for (const QString& statement : schema) {
        const auto m = head.match(statement);
        if (m.hasMatch() && !everyStore.contains(m.captured(1), Qt::CaseInsensitive)
            && store.tableColumns(m.captured(1)).isEmpty())
            missing.append(statement);
    }
    if (missing.isEmpty())
        return;
    StoreTransaction transaction(store);
    for (const QString& statement : missing)
        store.exec(statement);
    transaction.commit();
    store.forgetTableColumns();
}

void checkColumns(LocalStore& store, const QString& table)
{
    const QList<ColumnDef> columns = columnsOf(store, table);
    static const QRegularExpression column(QStringLiteral("^    (\\w+) [A-Z]"));
    QStringList missing;
    for (const QString& line : createStatement(table).split(u'\n')) {
        const auto m = column.match(line);
        if (!m.hasMatch() || m.captured(1) == u"CONSTRAINT")
            continue;
        const QString name = m.captured(1);
        if (std::none_of(columns.begin(), columns.end(), [&](const ColumnDef& c) {
                return c.name.compare(name, Qt::CaseInsensitive) == 0;
            }))
            missing.append(name);
    }
    if (!missing.isEmpty())
        throw EDatabaseError(
            QStringLiteral("Nella tabella %1 dell'archivio '%2' %3 %4: l'archivio non è di questa "
                           "versione del programma.")
                .arg(table, store.dataSource(),
                     missing.size() == 1 ? QStringLiteral("manca la colonna")
                                         : QStringLiteral("mancano le colonne"),
                     missing.join(QStringLiteral(", "))));
}

int format(LocalStore& store)
{
    StoreRows q = store.exec(QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

void checkFormat(LocalStore& store)
{
    const int found = format(store);
    if (found > kFormat)
        throw EDatabaseError(
            QStringLiteral("L'archivio '%1' è stato creato o aggiornato da una versione più recente di "
                           "Ostrel (formato %2, mentre questa versione legge fino al formato %3): usarlo con "
                           "la versione più recente del programma. L'archivio non è stato modificato.")
                .arg(store.dataSource())
                .arg(found)
                .arg(kFormat));
}

void upgrade(LocalStore& store)
{
    checkFormat(store);
    if (format(store) == kFormat)
        return;
    static const QRegularExpression head(QStringLiteral("^CREATE TABLE \\w+"),
                                         QRegularExpression::CaseInsensitiveOption);
    StoreTransaction transaction(store);
    for (const QString& table : {QStringLiteral("tFondiVincoli"), QStringLiteral("tEnte")}) {
        const QList<ColumnDef> columns = store.tableColumns(table);
        const bool keyed = std::any_of(columns.begin(), columns.end(), [](const ColumnDef& c) {
            return c.name.compare(QStringLiteral("Riga"), Qt::CaseInsensitive) == 0;
        });
        if (columns.isEmpty() || keyed)
            continue; // missing tables are added with their key
        const QString rebuilt = table + QStringLiteral("_upgrade");
        QString create = createStatement(table);
        create.replace(head, QStringLiteral("CREATE TABLE ") + rebuilt);
        store.exec(create);
        // Two rows were possible: each value typed is kept, the first row's
        // (the one the attachments printed) where both have one.
        QStringList names;
        QStringList firstValues;
        for (const ColumnDef& c : columns) {
            names.append(c.name);
            firstValues.append(QStringLiteral("(SELECT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY rowid LIMIT 1)")
                                   .arg(c.name, table));
        }
        store.exec(QStringLiteral("INSERT INTO %1 (Riga, %2) SELECT 1, %3 WHERE EXISTS (SELECT 1 FROM %4)")
                       .arg(rebuilt, names.join(QStringLiteral(", ")), firstValues.join(QStringLiteral(", ")), table));
        store.exec(QStringLiteral("DROP TABLE %1").arg(table));
        store.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, table));
    }
    store.exec(QStringLiteral("PRAGMA user_version = %1").arg(kFormat));
    transaction.commit();
    store.forgetTableColumns();
}

QList<QStringList> capUpgrade(LocalStore& store, const QString& table)
{
    const QList<ColumnDef> columns = columnsOf(store, table);
    const auto cap = std::find_if(columns.begin(), columns.end(), [](const ColumnDef& c) {
        return c.name.compare(QStringLiteral("Cap"), Qt::CaseInsensitive) == 0;
    });
    if (cap == columns.end())
        throw EDatabaseError(QStringLiteral("Nella tabella %1 dell'archivio '%2' manca la colonna Cap.")
                                 .arg(table, store.dataSource()));
    if (cap->declaredType.trimmed().compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0)
        return {};
    const QString create = createStatement(table);
    const QString rebuilt = table + QStringLiteral("_upgrade");
    QStringList names;
    for (const ColumnDef& c : columns)
        names.append(c.name);
    QString createRebuilt = create;
    createRebuilt.replace(QRegularExpression(QStringLiteral("^CREATE TABLE \\w+"),
                                             QRegularExpression::CaseInsensitiveOption),
                          QStringLiteral("CREATE TABLE ") + rebuilt);
    return {
        createRebuilt.split(u'\n'),
        {QStringLiteral("INSERT INTO %1 (%2)").arg(rebuilt, names.join(QStringLiteral(", "))),
         QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), table)},
        {QStringLiteral("DROP TABLE %1").arg(table)},
        {QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, table)},
    };
}

} // namespace ostrel::StoreSchema
