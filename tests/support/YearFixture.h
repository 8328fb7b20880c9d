#pragma once

#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/LocalStore.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace ostrel {

// Makes a test store one of the yearly reassessment of `year` and runs the
// statements of an SQL file into it (each ending with ";" at a line's end,
// "--" lines skipped), then starts the data module again on it.
inline void makeYearStore(TestStore& store, int year, const QString& sqlPath)
{
    LocalStore& db = store.tables().cnOstrel;
    db.exec(QStringLiteral("UPDATE tArchivio SET Riaccertamento = 'ORDINARIO', Esercizio = ?"), {year});
    QFile file(sqlPath);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(sqlPath));
    QString statement;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("--")))
            continue;
        statement += line + u'\n';
        if (line.trimmed().endsWith(u';')) {
            db.exec(statement.trimmed().chopped(1));
            statement.clear();
        }
    }
    store.restart();
}

} // namespace ostrel
