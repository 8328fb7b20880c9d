#pragma once

#include <QString>

namespace ostrel {
class Report;
}

namespace ostrel::ReportRules {

// A template name as found: the bare name when such a file is in the current
// directory, else the same name in the work folder (not checked).
QString templatePath(const QString& name);
// Why a report cannot be printed from the template it was bound to by the
// lookup: it is in neither place, both named; empty when it was found.
QString missingTemplate(const Report& report);

// The computer's name: COMPUTERNAME (empty when not set on Windows; the host
// name elsewhere).
QString computerName();
// The report designer is offered on the computers whose name, upper-cased
// (letters a to z), contains "VESPARIO".
bool designerAllowed(const QString& computerName);
bool designerAllowed();

} // namespace ostrel::ReportRules
