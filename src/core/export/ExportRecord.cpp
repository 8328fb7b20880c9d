/*
 * Reads and writes the export log in the store's tEsportazioni table, where database exports are
 * rows with Tipo 'DB' and text exports rows with Tipo 'TESTO'. Times are stored as text in one
 * fixed format, which the query reading the last database export depends on.
 */
#include "ExportRecord.h"

#include "core/platform/LocalStore.h"


namespace ostrel::ExportRecord {

namespace {

// Year first and zero-padded, so text order is time order and MAX(Data) in SQL gives the latest
// export.
const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

QDateTime lastDatabaseExport(LocalStore& store)
{
    StoreRows q = store.exec(QStringLiteral("SELECT MAX(Data) FROM tEsportazioni WHERE Tipo = 'DB'"));
    // With no 'DB' row, MAX yields NULL, whose text does not parse, so the result is an invalid
    // QDateTime, as it is when no row comes back.
    return q.next() ? QDateTime::fromString(q.value(0).toString(), kStamp) : QDateTime();
}

void add(LocalStore& store, const DatabaseExport& run)
{
    store.exec(QStringLiteral("INSERT INTO tEsportazioni (Tipo, Data, Server, Schema, CapitoliCreati, "
                              "CapitoliAumentati, Accertamenti, Impegni, Importo, IdCreati) "
                              "VALUES ('DB', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {run.when.toString(kStamp), run.server, run.schema, run.chaptersCreated,
                run.chaptersToppedUp, run.revenues, run.expenditures, run.amount, run.ids});
}

void addTextExport(LocalStore& store, const QDateTime& when, const QStringList& files,
                   int revenueLines, int expenditureLines)
{
    store.exec(QStringLiteral("INSERT INTO tEsportazioni (Tipo, Data, File, RigheEntrate, RigheUscite) "
                              "VALUES ('TESTO', ?, ?, ?, ?)"),
               {when.toString(kStamp), files.join(QStringLiteral("; ")), revenueLines, expenditureLines});
}

} // namespace ostrel::ExportRecord
