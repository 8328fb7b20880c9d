#pragma once

#include "core/ordinary/ReassessmentYear.h"
#include "core/ordinary/ResidueRecord.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace ostrel {

// The residues at 31/12/N handed over by the accounting system as one CSV
// file of revenues and expenditures: first row the column names (any order,
// case ignored), then one residue a line (see CsvReader for separators,
// quoting and encodings).
//
// Columns: tipo (E or U), anno (year of origin), numero, sub (optional, 0
// when absent), capitolo, articolo, descrizione, importo, settore,
// responsabile, classificazione, and optional piano_conti, soggetto,
// vincolo (L, T, M, E or blank), cig, cup.
namespace ResidueCsv {

QStringList columns();
QStringList requiredColumns();

// The store's limits on texts.
constexpr int kMaxNumero = 8;
constexpr int kMaxText = 255;

struct Result {
    QList<ResidueRecord> records;
    // Every wrong value, by line; the records are of no use when any.
    QList<LineError> errors;
};

// Reads and checks the file a line at a time, each value converted (see
// read), for a caller that uses each residue as it comes.
class Reader {
public:
    // Opens the file and reads its header. Throws EInOutError when the file
    // itself is refused (missing, not text, too large).
    Reader(const QString& path, const ReassessmentYear& year);
    ~Reader();

    // The next residue whose line is right; false at the end, or at once
    // when the header lacks a column every line needs. Throws EInOutError
    // on a quote never closed.
    bool next(ResidueRecord& record);
    // The wrong values of the lines read so far (and of the header).
    const QList<LineError>& errors() const;
    // How far reading has gone: bytes done, of total.
    qint64 done() const;
    qint64 total() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// Reads and checks the whole file: each value converted (an unknown year, a
// bad amount or code, a year of origin after N, a text too long, …), each
// residue's key once only. Throws EInOutError when the file itself is
// refused (missing, not text, too large, a quote never closed).
// `progress`, when given, hears every few thousand lines how far reading
// has gone (bytes done, of total); it may throw (EAbort) to stop.
using Progress = std::function<void(qint64 done, qint64 total)>;
Result read(const QString& path, const ReassessmentYear& year, const Progress& progress = {});

} // namespace ResidueCsv
} // namespace ostrel
