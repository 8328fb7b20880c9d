#pragma once

#include "core/ordinary/OutcomeRules.h"
#include "core/ordinary/ReassessmentYear.h"
#include "core/ordinary/ResidueRecord.h"
#include "core/ordinary/Worklist.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace ostrel {

class DataSet;
class LocalStore;

// What the yearly reassessment reads from the store and writes into it:
// the residues of a CSV file, the outcomes of a filled worklist, a sector's
// residues. Every statement of it is here, on the store's public API.
namespace YearStore {

// The columns of a residue's outcome in a store of year N, by meaning.
namespace Column {
inline constexpr const char* Eliminated = "ResEliminato";
inline constexpr const char* Kept = "ResMantenuto";
inline constexpr const char* Cause = "Causa";
inline constexpr const char* Motivation = "Motivazione";
inline constexpr const char* Doubtful = "Dubbio";
inline constexpr const char* Classification = "Classificazione";
// ResAnno1, ResAnno2, ResAnno3, ResOltre.
const char* reimputed(ReassessmentYear::Slot slot);
} // namespace Column

// The UEB written beside the classification, so that what reads a title
// from UEB's first character finds it: a revenue's seven digits, an
// expenditure's titolo, missione, programma and the macroaggregato's last
// two digits ("1010303" for 01.03.103).
QString uebOf(const Classification& classification);

// A residue of the store: its row, what the rules need of it, and the
// outcome typed so far (none where nothing was).
struct Stored {
    qint32 id = 0;
    OrdinaryResidue residue;
    std::optional<Outcome> outcome;
    // What is left of it (Importo) as stored; none when null.
    std::optional<Amount> remaining;
};
// The residue rows of both tables, read at once, and those of some keys
// picked out of them: the store's other residues passed over.
class StoredRows {
public:
    explicit StoredRows(LocalStore& store);
    ~StoredRows();
    // The residues of the keys given that the store holds, by key.
    QHash<ResidueKey, Stored> match(const QList<ResidueKey>& keys) const;

private:
    std::unique_ptr<DataSet> m_rows[2];
};
QHash<ResidueKey, Stored> residues(LocalStore& store, const QList<ResidueKey>& keys);

// The residue and outcome of the record a data set (the main window's
// query) shows; parts left empty count as zero.
OrdinaryResidue residueOf(const DataSet& record, ResidueKind kind);
Outcome outcomeOf(const DataSet& record, ResidueKind kind);

// Called every few thousand rows with rows done of all; may throw (EAbort).
using Progress = std::function<void(int done, int total)>;

// Empties both residue tables, then writes each record given, numbered
// from 1 in each table, the residue amount in Importo and ImportoBak. Run
// inside the caller's transaction. Throws EDatabaseError naming the
// record's line.
class ResidueWriter {
public:
    explicit ResidueWriter(LocalStore& store);
    ~ResidueWriter();
    void write(const ResidueRecord& record);
    // Every record written is in the store (on a server they go in bulk).
    void finish();

private:
    struct Inserts;
    std::unique_ptr<Inserts> m_inserts;
};

// Writes the outcome of each row over its residue (`stored` as residues()
// returned it, the rows checked against it), the remainder Importo set to
// what the parts leave. Inside the caller's transaction.
void writeOutcomes(LocalStore& store, const QList<Worklist::Row>& rows, const QHash<ResidueKey, Stored>& stored,
                   const Progress& progress = {});

// The sectors (CodResp) of the residues, with their head and how many.
struct Sector {
    int code = 0;
    QString responsible;
    int residues = 0;
};
QList<Sector> sectors(LocalStore& store);

// A sector's residues with the outcome typed so far (none where nothing
// was), for its worklist; the sector's head in `responsible`.
QList<Worklist::Entry> sectorEntries(LocalStore& store, int sector, QString* responsible = nullptr);

// The typed work a CSV import would replace: residues holding an outcome
// and the amount of their parts, by table.
struct Work {
    int residues[2] = {0, 0};
    double amount[2] = {0, 0};
    bool any() const { return residues[0] > 0 || residues[1] > 0; }
    friend bool operator==(const Work&, const Work&) = default;
};
Work typedWork(LocalStore& store, const ReassessmentYear& year);

} // namespace YearStore
} // namespace ostrel
