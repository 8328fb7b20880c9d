#pragma once

#include <QStringList>

namespace ostrel {

class TdTabelle;

// ostrelctl's commands of the yearly reassessment, each with the words after
// its name; the exit status.
namespace YearCommands {

// import-csv FILE [--replace-registered]
int importCsv(TdTabelle& tables, QStringList args);
// worklist --sector CODE --out FILE.xlsx|FILE.csv
int worklist(TdTabelle& tables, QStringList args);
// outcomes FILE.csv|FILE.xlsx [--replace-registered]
int outcomes(TdTabelle& tables, QStringList args);

} // namespace YearCommands
} // namespace ostrel
