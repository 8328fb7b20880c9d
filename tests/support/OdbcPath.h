#pragma once

#include "core/platform/AccountingSession.h"

#include <QString>

namespace ostrel {

// The reason to skip a run of the accounting tests through QODBC: under Wine
// there is no PostgreSQL ODBC driver. Empty when the run can go on; on
// Linux a missing driver is a fault of the setup and fails the tests instead.
inline QString odbcDriverMissing(const QString& host)
{
#ifdef Q_OS_WIN
    if (host.isEmpty() || qEnvironmentVariable("OSTREL_ACCOUNTING_DRIVER") != u"QODBC")
        return QString();
    AccountingSession probe(QStringLiteral("odbc-probe"));
    probe.setServer(host);
    probe.setUsername(QStringLiteral("KESTRA481307"));
    probe.setPassword(QStringLiteral("KESTRA481307"));
    try {
        probe.open();
    } catch (const std::exception&) {
        if (probe.failure().startsWith(QStringLiteral("il driver ODBC")))
            return QStringLiteral("the ODBC driver of the test server is not installed here: ") + probe.failure();
    }
#else
    Q_UNUSED(host);
#endif
    return QString();
}

} // namespace ostrel
