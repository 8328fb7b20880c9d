#pragma once

#include <QString>

namespace ostrel {

class OperationFeedback;
class TdTabelle;

// Writes into a store of year N the outcomes of a filled worklist (CSV or
// XLSX, Worklist::read): every line checked by the rules the main window
// applies, against the residue the store holds, under the store's write
// lock; every wrong line reported, nothing written when one is. Residues
// not in the file stay as they are; a residue whose registered outcome the
// file changes is asked about (ReplaceRegistered) and the store copied
// first, as an import does.
class OutcomesImport {
public:
    OutcomesImport(TdTabelle& tables, OperationFeedback& feedback);

    // Throws: EAbort on "No" or a stop, EConvertError listing the wrong
    // lines, the file's and the store's errors; the store as it was.
    void run(const QString& path);

    // Residues whose outcome the last run wrote; -1 before.
    int rows() const { return m_rows; }
    // Of them, how many had a different outcome registered before.
    int replaced() const { return m_replaced; }

private:
    TdTabelle& m_tables;
    OperationFeedback& m_feedback;
    int m_rows = -1;
    int m_replaced = 0;
};

} // namespace ostrel
