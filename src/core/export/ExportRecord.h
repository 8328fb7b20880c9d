#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ostrel {

class LocalStore;

// The exports on record in the store (table tEsportazioni): each confirmed
// database export and each text export, so that a second database export,
// which would duplicate every commitment, is not run unawares.
namespace ExportRecord {

struct DatabaseExport {
    QDateTime when;
    QString server;
    QString schema;
    int chaptersCreated = 0;
    int chaptersToppedUp = 0;
    int revenues = 0;     // accertamenti created
    int expenditures = 0; // impegni created
    double amount = 0;    // of the commitments
    QString ids; // "capitoli creati 310, 311; capitoli aumentati 51; accertamenti 812; impegni 55"
};

// When the last confirmed database export took place; invalid when none is
// on record.
QDateTime lastDatabaseExport(LocalStore& store);
// Inside the caller's transaction, if any. Throws EDatabaseError.
void add(LocalStore& store, const DatabaseExport& run);
void addTextExport(LocalStore& store, const QDateTime& when, const QStringList& files,
                   int revenueLines, int expenditureLines);

} // namespace ExportRecord
} // namespace ostrel
