#pragma once

#include "core/app/ResidueKind.h"

#include <QString>

namespace ostrel {

class OperationFeedback;
class TdTabelle;

// Refills both residue tables of a store of year N from the accounting
// system's CSV file (ResidueCsv), as the import of the text files does:
// the whole file read and checked before anything is touched (every wrong
// line reported, nothing written when one is), the typed work asked about,
// copied and replaced under one write lock, progress and a request to stop
// through the feedback. Refused in the extraordinary store, whose residues
// come from the two text files.
class ResidueCsvImport {
public:
    ResidueCsvImport(TdTabelle& tables, OperationFeedback& feedback);

    void setFile(const QString& path) { m_path = path; }
    const QString& file() const { return m_path; }

    // Imports the file. Throws: EAbort on "No" or a stop (nothing changed),
    // EConvertError listing the wrong lines, and the store's or the file's
    // errors, the tables as they were.
    void run();

    // Residues the last run wrote into the table of a kind; -1 before.
    int rows(ResidueKind kind) const { return m_rows[kind.isRevenue() ? 0 : 1]; }

    // residui.csv in the work folder.
    static QString defaultFile();

private:
    TdTabelle& m_tables;
    OperationFeedback& m_feedback;
    QString m_path;
    int m_rows[2] = {-1, -1};
};

} // namespace ostrel
