#pragma once

#include "core/app/ResidueKind.h"

#include <QString>
#include <vector>

namespace ostrel {

class OperationFeedback;
class TdTabelle;

// Refills the residue tables from their text files, one row per line.
//
// Every file is read and checked in full (encoding, NUL bytes, line length,
// every field's conversion) before any table is touched; the tables are then
// replaced together in one transaction. Before typed work is replaced the
// store is copied, and a file holding fewer residues than half of the typed
// ones of its table is a question first.
class ResidueImport {
public:
    ResidueImport(TdTabelle& tables, OperationFeedback& feedback);
    ~ResidueImport();

    // Imports both files. A missing revenue file is told and nothing
    // changes; a missing expenditure file is told after tEntrate was
    // replaced alone, as the program always did; both raise EAbort, as does
    // the question answered "No". Any other refusal raises its error and
    // leaves both tables as they were.
    void importBoth();
    // Imports the file of one kind into its table, by the same rules, and
    // returns the rows imported.
    int Importa(ResidueKind kind);

    // Rows the last run put into the table of a kind; -1 when it did not
    // replace that table.
    int rows(ResidueKind kind) const { return m_rows[kind.isRevenue() ? 0 : 1]; }

    // The import file of a kind, in the work folder.
    static QString fileFor(ResidueKind kind);

    // A larger file is refused before it is read.
    static constexpr qint64 kMaxFileBytes = qint64(512) << 20;
    // The longest residue line: fourteen fields, three of them texts of 255.
    static constexpr qsizetype kMaxLineLength = 4096;

private:
    struct Residue;
    struct File;

    // The file read and checked; `found` false when it cannot be opened.
    File read(ResidueKind kind);
    void refuseMissing(ResidueKind kind);
    void replace(std::vector<File>& files);
    // The tables' cursors read again from the store.
    void reread(const std::vector<File>& files);

    TdTabelle& m_tables;
    OperationFeedback& m_feedback;
    int m_rows[2] = {-1, -1};
};

} // namespace ostrel
