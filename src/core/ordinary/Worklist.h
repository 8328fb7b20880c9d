#pragma once

#include "core/ordinary/OutcomeRules.h"
#include "core/ordinary/ReassessmentYear.h"
#include "core/ordinary/ResidueRecord.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel {

// A sector's worklist: its residues as a sheet the sector fills in and
// sends back. The residue's data come first (capitolo … importo), then the
// key and the outcome: tipo, anno, numero, sub, eliminato, causa,
// reimputato_n1, reimputato_n2, reimputato_n3, reimputato_oltre, mantenuto,
// dubbio, motivazione. The CSV has exactly these names in its first row;
// the XLSX has a title above them with the sector and the years the
// columns stand for, lists of causes, locked residue and key columns, a
// totals row, and a second sheet of instructions.
namespace Worklist {

QStringList residueColumns();
QStringList keyColumns();
// The key and the outcome, in the order above.
QStringList outcomeColumns();
QStringList columns();

// The sheet's name in the workbook.
QString sheetName();

// A residue to list, with the outcome already typed, if any, to show.
struct Entry {
    ResidueRecord residue;
    std::optional<Outcome> outcome;
};

// The sector named in the XLSX's title.
struct Sector {
    int code = 0;
    QString responsible;
};

// Writes the worklist as CSV (";", UTF-8 with byte order mark, CR LF,
// amounts as 1234,56) or XLSX by the file's extension; revenues first, then
// expenditures, each by year, number and sub. The file is replaced only
// once written whole. Throws EInOutError.
void write(const QString& path, const ReassessmentYear& year, const Sector& sector, QList<Entry> entries);

// A filled line: the residue's key and its outcome.
struct Row {
    ResidueKey key;
    Outcome outcome;
    int line = 0;
};

struct ReadResult {
    QList<Row> rows;
    // Wrong values, by line (numbered as the file's, the header being 1;
    // in a workbook the sheet's rows).
    QList<LineError> errors;
};

// Reads a filled worklist, CSV or XLSX (the sheet "Residui", else the
// first): amounts blank or 0 for none, dubbio 1 or 0/blank, causa as code or
// label. Lines whose outcome columns are all blank, and the totals row,
// are skipped: those residues stay as they are. Each key once only. The
// residue columns may be there or not and are not read. Throws EInOutError
// when the file itself is refused. `progress`, when given, hears every few
// thousand lines how far reading has gone; it may throw (EAbort) to stop.
ReadResult read(const QString& path, const ReassessmentYear& year,
                const std::function<void(qint64 done, qint64 total)>& progress = {});

// The rules of the reassessment on each row, against the residue the store
// holds for its key (`residueOf`; nullopt when there is none, which is an
// error of its own). Errors carry the row's line and the outcome's column.
QList<LineError> check(const QList<Row>& rows, const ReassessmentYear& year,
                       const std::function<std::optional<OrdinaryResidue>(const ResidueKey&)>& residueOf);

} // namespace Worklist
} // namespace ostrel
