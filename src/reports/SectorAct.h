#pragma once

#include "core/ordinary/ReassessmentYear.h"
#include "core/sectors/Sectors.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace ostrel {

class LocalStore;
class Report;

// A sector's act of review of its residues (determinazione di ricognizione
// dei residui): the authority, the sector and its head, the act's number
// and date, the summary (kept, eliminated by cause, re-imputed by year, by
// age band), the annexes (eliminations with cause and motivation,
// re-imputations, kept residues older than five years) and the signature
// block; printed by "AttoSettore.html" as PDF or RTF, or as a workbook.
// Signing records the printed file's SHA-256 and locks the sector.
namespace SectorAct {

struct Table {
    QStringList names;
    QStringList titles;
    QList<bool> amounts;
    QList<QVariantList> rows;
};

struct Content {
    QHash<QString, QString> variables;
    QString subject;
    Table summary;      // Riepilogo
    Table ages;         // Fasce
    Table eliminations; // Eliminazioni
    Table reimputations; // Reimputazioni
    Table oldKept;      // MantenutiVecchi
};

// The act of `sector` numbered `number` of `date`, to be recorded as
// `recordId`, replacing `replaced` when a reopened sector signs again.
Content read(LocalStore& store, const ReassessmentYear& year, const Sectors::Sector& sector, const QString& number,
             QDate date, qint64 recordId, const std::optional<Sectors::Act>& replaced);

void bind(Report& report, const Content& content);
void writeXlsx(const Content& content, const QString& path);

// The PDF's Subject: what verify-act finds the act on record by.
QString subject(int sector, qint64 recordId);
// The sector and the record an act's Subject names.
std::optional<std::pair<int, qint64>> parseSubject(const QString& subject);
// The Subject of a PDF file's information dictionary, as this program writes it.
QString pdfSubject(const QByteArray& pdf);

// Signs: refused (EDatabaseError with the list of what is missing, or the
// sector already closed) or writes the act to `out` (.pdf, .rtf, .xlsx) and
// records its SHA-256, in one transaction; the file is removed when the
// record fails. Returns the act recorded.
Sectors::Act signOff(LocalStore& store, const ReassessmentYear& year, int sector, const QString& number, QDate date,
                     const QString& out);

// What verify-act says of a file.
struct Verification {
    bool onRecord = false;        // its SHA-256 is that of an act recorded
    bool current = false;         // that act still closes its sector
    bool residuesMatch = false;   // the sector's residues are as the act listed them
    std::optional<Sectors::Act> act; // the act found, by hash or by its Subject
    QString message;              // the Italian account of it, one line each
};
Verification verify(LocalStore& store, const QString& path);

} // namespace SectorAct
} // namespace ostrel
