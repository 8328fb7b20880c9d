#pragma once

#include <QStringList>

namespace ostrel {

class TdTabelle;

// ostrelctl's commands of the sectors, each with the words after its name;
// the exit status, -1 for wrong words (the usage is shown).
namespace SectorCommands {

// sectors list | sectors set CODE [--name NAME] [--head HEAD]
int sectors(TdTabelle& tables, QStringList args);
// sign-off --sector CODE --act-number N --date AAAA-MM-GG --out FILE.pdf|.rtf|.xlsx
int signOff(TdTabelle& tables, QStringList args);
// reopen --sector CODE --reason TEXT
int reopen(TdTabelle& tables, QStringList args);
// verify-act FILE: 0 when it is the act in force and the residues match it
int verifyAct(TdTabelle& tables, QStringList args);
// progress --by-sector [--json]
int progress(TdTabelle& tables, QStringList args);
// audit-sample --size N --seed S --out FILE.pdf|.xlsx|.json
int auditSample(TdTabelle& tables, QStringList args);

} // namespace SectorCommands
} // namespace ostrel
