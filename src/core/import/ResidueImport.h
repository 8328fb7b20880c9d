#pragma once

#include "core/app/ResidueKind.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace ostrel {

class OperationFeedback;
class TdTabelle;

// Refills the residue tables from their text files, one row per line.
//
// Every file is read and checked in full (encoding, NUL bytes, line ends,
// the field count, every field's conversion, amounts within range, each
// residue once) before any table is touched. The typed work the tables hold
// is then counted, asked about, copied and replaced under one write lock, so
// that nothing another copy of the program registers meanwhile is lost; the
// messages come after the commit. Progress and a request to stop go through
// the feedback: a stopped import changes nothing.
class ResidueImport {
public:
    ResidueImport(TdTabelle& tables, OperationFeedback& feedback);
    ~ResidueImport();

    // The file read for a kind; by default fileFor(kind), in the work folder.
    void setFile(ResidueKind kind, const QString& path) { m_paths[index(kind)] = path; }
    const QString& file(ResidueKind kind) const { return m_paths[index(kind)]; }

    // Imports both files. A missing revenue file is told and nothing
    // changes; a missing expenditure file is told after tEntrate was
    // replaced alone, as the program always did; both raise EAbort, as do
    // the question answered "No" and a stop asked through the feedback. Any
    // other refusal raises its error and leaves both tables as they were.
    void importBoth();
    // Imports the file of one kind into its table, by the same rules, and
    // returns the rows imported.
    int Importa(ResidueKind kind);

    // Rows the last run put into the table of a kind; -1 when it did not
    // replace that table.
    int rows(ResidueKind kind) const { return m_rows[index(kind)]; }
    // The files the last run read, in the order read.
    const QStringList& filesRead() const { return m_read; }

    // The import file of a kind, in the work folder.
    static QString fileFor(ResidueKind kind);

    // A larger file is refused before it is read.
    static constexpr qint64 kMaxFileBytes = qint64(512) << 20;
    // The longest residue line: fourteen fields, three of them texts of 255.
    static constexpr qsizetype kMaxLineLength = 4096;
    // Fields of a line: the fourteen the program reads and the closing one.
    static constexpr int kFieldsPerLine = 15;
    // The largest residue amount, in euro: the text export's thirteen
    // positions ("9999999999,99"), and sums of whole tables stay exact to
    // the cent in the program's fixed point.
    static constexpr double kMaxAmount = 9999999999.99;

private:
    struct Residue;
    struct File;
    class Reader;
    struct Registered;

    static int index(ResidueKind kind) { return kind.isRevenue() ? 0 : 1; }
    // A store of year N takes its residues from the CSV file: refused.
    void refuseYearStore() const;
    // The files of the kinds read and checked, side by side; `found` false
    // for a file that cannot be opened.
    std::vector<File> read(const std::vector<ResidueKind>& kinds);
    void refuseMissing(ResidueKind kind);
    void replace(std::vector<File>& files);
    // Asks before typed work is replaced; false on "No".
    bool askToReplace(const Registered& registered);
    void insertRows(File& file);
    // The tables' cursors read again from the store.
    void reread(const std::vector<File>& files);

    TdTabelle& m_tables;
    OperationFeedback& m_feedback;
    QString m_paths[2];
    int m_rows[2] = {-1, -1};
    QStringList m_read;
};

} // namespace ostrel
