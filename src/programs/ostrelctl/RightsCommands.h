#pragma once

#include <QStringList>

namespace ostrel {

class TdTabelle;

// ostrelctl's commands of the officers' rights on a store on a server; the
// exit status, -1 for wrong words (the usage is shown).
namespace RightsCommands {

// store grant USER finance|sector|auditor [--sector CODE]... [--create] [--store URI]
int grant(const QString& ini, QStringList args);
// store revoke USER [--store URI]
int revoke(const QString& ini, QStringList args);
// store officers [--store URI]
int officers(const QString& ini, QStringList args);

// The refusal of a command that the officer connected to `tables`' store
// may not run (told on the error output, exit status 1), else 0.
int refuseUnlessAllowed(TdTabelle& tables, const QString& command, const QStringList& args);

} // namespace RightsCommands
} // namespace ostrel
