#pragma once

#include "core/app/ResidueKind.h"

#include <QString>

namespace ostrel {

class OperationFeedback;
class TdTabelle;

// Refills a residue table from its text file, one row per line.
class ResidueImport {
public:
    ResidueImport(TdTabelle& tables, OperationFeedback& feedback) : m_tables(tables), m_feedback(feedback) {}

    // Imports the file of a kind into its table (tEntrate or tUscite) and
    // returns the rows imported. The table is replaced in one transaction: on
    // a conversion or store error it keeps its old rows and the error is
    // raised. A missing file is told to the feedback and raises EAbort.
    int Importa(ResidueKind kind);

    // The import file of a kind, in the work folder.
    static QString fileFor(ResidueKind kind);

private:
    TdTabelle& m_tables;
    OperationFeedback& m_feedback;
};

} // namespace ostrel
