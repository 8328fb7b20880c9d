#include "StoreCopies.h"

#include "StoreSchema.h"
#include "WorkFolder.h"

#include "core/app/ResidueKind.h"
#include "core/platform/Errors.h"
#include "core/platform/FileLock.h"
#include "core/platform/LocalStore.h"
#include "core/platform/OperationFeedback.h"
#include "core/platform/OwnerOnly.h"
#include "core/workspace/Reassessment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace ostrel::StoreCopies {

namespace {

// "-2", "-3" only when two copies fall in the same second.
const QRegularExpression kName(QStringLiteral("^dbOstrel-(\\d{8}-\\d{6})(?:-(\\d+))?\\.db$"));

// A store that cannot say (a table missing) is taken to hold some.
bool holdsWork(LocalStore& store)
{
    try {
        for (const ResidueKind kind : ResidueKind::both())
            if (Reassessment::withWork(store, kind) > 0)
                return true;
        return false;
    } catch (const Error&) {
        return true;
    }
}

} // namespace

QStringList list()
{
    QList<std::pair<QString, int>> found;
    const QDir folder(WorkFolder::path());
    for (const QString& name : folder.entryList(QDir::Files)) {
        const auto m = kName.match(name);
        if (m.hasMatch())
            found.append({name, m.captured(2).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const QString stampA = a.first.mid(9, 15), stampB = b.first.mid(9, 15);
        return stampA != stampB ? stampA < stampB : a.second < b.second;
    });
    QStringList paths;
    for (const auto& [name, n] : found)
        paths.append(folder.filePath(name));
    return paths;
}

QString make(LocalStore& store, OperationFeedback& feedback, const QDateTime& now)
{
    const QString path = copy(store, now);
    feedback.tell(OperationFeedback::Notice::Information, copyMessage(path));
    return path;
}

QString copyMessage(const QString& path)
{
    return QStringLiteral("Prima di sostituire il lavoro registrato è stata fatta una copia "
                          "dell'archivio: %1\nPer riportarla: ostrelctl restore \"%1\"")
        .arg(QDir::toNativeSeparators(path));
}

QString copy(LocalStore& store, const QDateTime& now)
{
    const QString stem = WorkFolder::file(QStringLiteral("dbOstrel-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString path = stem + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.db").arg(n);
    store.backupTo(path);
    const QStringList copies = list();
    for (qsizetype i = 0; i + kKept < copies.size(); ++i)
        QFile::remove(copies[i]);
    return path;
}

QString holdFile(const QString& storePath)
{
    return storePath + QStringLiteral(".lock");
}

void restore(LocalStore& store, const QString& copy, OperationFeedback& feedback)
{
    const QFileInfo copyInfo(copy);
    if (!copyInfo.isFile())
        throw EInOutError(QStringLiteral("La copia '%1' non esiste.").arg(copy));
    if (copyInfo.canonicalFilePath() == QFileInfo(store.dataSource()).canonicalFilePath())
        throw EInOutError(QStringLiteral("'%1' è l'archivio stesso, non una sua copia.").arg(copy));
    {
        // Refused here rather than halfway: a copy without the residue tables.
        LocalStore check(QStringLiteral("restore-check-") + QUuid::createUuid().toString());
        check.setDataSource(copy);
        for (const QString& table : {QStringLiteral("tEntrate"), QStringLiteral("tUscite"),
                                     QStringLiteral("tFondiVincoli")})
            StoreSchema::checkColumns(check, table);
    }
    const QString target = store.dataSource();
    const FileLock hold(holdFile(target), FileLock::Mode::Exclusive);
    if (!hold.isLocked())
        throw EDatabaseError(QStringLiteral("L'archivio '%1' è aperto nel programma Ostrel: chiudere "
                                            "il programma e ripetere il ripristino.")
                                 .arg(target));
    if (!QFileInfo::exists(target)) {
        QFile file(target);
        if (!OwnerOnly::open(file, QIODevice::NewOnly | QIODevice::WriteOnly))
            throw EInOutError(QStringLiteral("Impossibile creare il file dell'archivio '%1': %2")
                                  .arg(target, file.errorString()));
    } else if (holdsWork(store)) {
        make(store, feedback);
    }
    store.restoreFrom(copy);
}

} // namespace ostrel::StoreCopies
