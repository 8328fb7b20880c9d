/*
 * Runs ostrelctl's rights commands and checks other commands against the officer's rights. grant,
 * revoke and officers each open a LocalStore named "rights" on the store given by --store or by
 * the settings file, check the words left over, call StoreRights and print the outcome on standard
 * output. refuseUnlessAllowed maps a command and its words to a StoreRights task and prints any
 * refusal on the error output. Each function returns -1 for wrong words, 1 for a refusal or a bad
 * value, and 0 otherwise.
 */
#include "RightsCommands.h"

#include "core/app/DataModule.h"
#include "core/app/StoreRights.h"
#include "core/platform/Console.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

#include <algorithm>
#include <optional>

namespace ostrel::RightsCommands {

namespace {

// The store of --store URI, else of the settings file.
void openStore(LocalStore& store, const QString& ini, QStringList& args)
{
    // --store counts only when a value follows it. Both words are removed so the callers' size
    // checks see only their own words; a trailing --store stays in args and makes those checks
    // fail.
    const qsizetype at = args.indexOf(QStringLiteral("--store"));
    if (at >= 0 && at + 1 < args.size()) {
        store.setDataSource(args[at + 1]);
        args.remove(at, 2);
        return;
    }
    // Without --store, only the settings are read, to learn DataSource.
    TdTabelle tables(ini);
    tables.readSettings();
    store.setDataSource(tables.DataSource);
}

QString sectorText(const QList<int>& sectors)
{
    QStringList codes;
    for (int s : sectors)
        codes.append(QString::number(s));
    return codes.join(QStringLiteral(", "));
}

// A command missing here needs no particular right, and refuseUnlessAllowed lets it run. "sectors"
// counts only when its first word is "set", and "progress" only when --by-sector is given.
std::optional<StoreRights::Task> taskOf(const QString& command, const QStringList& args)
{
    using Task = StoreRights::Task;
    if (command == u"import" || command == u"import-csv")
        return Task::Import;
    if (command == u"export-text" || command == u"export-db")
        return Task::Export;
    if (command == u"restore")
        return Task::Restore;
    if (command == u"reopen")
        return Task::Reopen;
    if (command == u"set-funds" || command == u"set-authority"
        || (command == u"sectors" && !args.isEmpty() && args[0] == u"set"))
        return Task::EditSectors;
    if (command == u"audit-sample" || (command == u"progress" && args.contains(QStringLiteral("--by-sector"))))
        return Task::Summary;
    if (command == u"outcomes" || command == u"sign-off")
        return Task::Write;
    return std::nullopt;
}

} // namespace

int grant(const QString& ini, QStringList args)
{
    // Every --create is removed, wherever it stands.
    const bool create = args.removeAll(QStringLiteral("--create")) > 0;
    LocalStore store(QStringLiteral("rights"));
    openStore(store, ini, args);
    QList<int> sectors;
    // Each pass searches from the start again after removing a pair, so every --sector is consumed
    // in order: "--sector 3 --sector 7" gives {3, 7}.
    for (qsizetype at = args.indexOf(QStringLiteral("--sector")); at >= 0; at = args.indexOf(QStringLiteral("--sector"))) {
        if (at + 1 >= args.size())
            return -1;
        bool ok = false;
        const int code = args[at + 1].trimmed().toInt(&ok);
        // The code must fit a signed 16-bit integer; "12a" or 40000 ends the command with status
        // 1.
        if (!ok || code < -32768 || code > 32767) {
            consoleErr() << "Il codice del settore dev'essere un numero intero (indicato: \"" << args[at + 1] << "\")."
                         << Qt::endl;
            return 1;
        }
        sectors.append(code);
        args.remove(at, 2);
    }
    // Exactly USER and the kind of officer must remain.
    if (args.size() != 2)
        return -1;
    OfficerKind kind;
    if (!StoreRights::kindFromText(args[1], &kind)) {
        consoleErr() << "Il tipo di funzionario è finance (ragioneria), sector (settore) o auditor (revisore), non \""
                     << args[1] << "\"." << Qt::endl;
        return 1;
    }
    StoreRights::grant(store, args[0], kind, sectors, create);
    // Built only to word the confirmation; the sectors are sorted before kindText describes them.
    Officer granted{args[0], kind, sectors};
    std::sort(granted.sectors.begin(), granted.sectors.end());
    consoleOut() << "L'utente " << args[0] << " è ora " << granted.kindText() << " sull'archivio "
                 << store.displayName() << Qt::endl;
    return 0;
}

int revoke(const QString& ini, QStringList args)
{
    LocalStore store(QStringLiteral("rights"));
    openStore(store, ini, args);
    if (args.size() != 1)
        return -1;
    if (StoreRights::revoke(store, args[0]))
        consoleOut() << "Tolti all'utente " << args[0] << " i diritti sull'archivio " << store.displayName()
                     << Qt::endl;
    else
        consoleOut() << "L'utente " << args[0] << " non aveva diritti sull'archivio " << store.displayName()
                     << Qt::endl;
    return 0;
}

int officers(const QString& ini, QStringList args)
{
    LocalStore store(QStringLiteral("rights"));
    openStore(store, ini, args);
    if (!args.isEmpty())
        return -1;
    // One tab-separated line per officer; the sectors column is left out when the officer has no
    // sectors.
    for (const StoreRights::Granted& g : StoreRights::officers(store))
        consoleOut() << g.user << "\t" << StoreRights::kindCode(g.kind)
                     << (g.sectors.isEmpty() ? QString() : u'\t' + sectorText(g.sectors)) << Qt::endl;
    return 0;
}

int refuseUnlessAllowed(TdTabelle& tables, const QString& command, const QStringList& args)
{
    const std::optional<StoreRights::Task> task = taskOf(command, args);
    if (!task)
        return 0;
    QString why = StoreRights::refusal(tables.officer, *task);
    // sign-off is checked for its sector only when --sector is present and parses as an integer;
    // otherwise only the task's right decides.
    if (why.isEmpty() && command == u"sign-off") {
        const qsizetype at = args.indexOf(QStringLiteral("--sector"));
        bool ok = false;
        const int sector = at >= 0 && at + 1 < args.size() ? args[at + 1].trimmed().toInt(&ok) : 0;
        if (ok)
            why = StoreRights::signRefusal(tables.officer, sector);
    }
    if (why.isEmpty())
        return 0;
    consoleErr() << why << Qt::endl;
    return 1;
}

} // namespace ostrel::RightsCommands
