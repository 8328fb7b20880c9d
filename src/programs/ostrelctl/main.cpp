// ostrelctl: the program's operations without its windows.

#include "ConsoleFeedback.h"
#include "ConsoleProgress.h"
#include "RightsCommands.h"
#include "SectorCommands.h"
#include "YearCommands.h"

#include "core/app/DataModule.h"
#include "core/app/GuideFolder.h"
#include "core/app/ItalianSettings.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreCopies.h"
#include "core/app/StoreSchema.h"
#include "core/app/StoreTransfer.h"
#include "core/app/WorkFolder.h"
#include "core/demo/DemoResidues.h"
#include "core/demo/DemoYearResidues.h"
#include "core/export/DatabaseExport.h"
#include "core/export/TextExport.h"
#include "core/history/ResidueHistory.h"
#include "core/import/ResidueImport.h"
#include "core/platform/Console.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/Money.h"
#include "core/workspace/Reassessment.h"
#include "reportengine/Report.h"
#include "reports/Attachments.h"
#include "reports/Checks.h"
#include "reports/DetailListing.h"
#include "reports/ReportRules.h"
#include "reports/ReportSheets.h"
#include "reports/YearChecks.h"
#include "reports/YearDocuments.h"
#include "reports/YearFund.h"
#include "reports/YearListing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <memory>

using namespace ostrel;

namespace {

// At most 80 columns a line: a command prompt's width.
const char kUsage[] =
    "Uso: ostrelctl [--ini FILE] COMANDO\n"
    "  create-store PATH [--year N]\n"
    "                             crea un archivio nuovo con le sue tabelle; con\n"
    "                             --year per il riaccertamento ordinario dei\n"
    "                             residui al 31/12/N (N da 2015 a 2099)\n"
    "  import [--replace-registered]\n"
    "                             reimporta i due file dei residui; con\n"
    "                             --replace-registered anche quando l'archivio\n"
    "                             contiene residui già riaccertati (ne fa prima\n"
    "                             una copia)\n"
    "  accounting-status          prova la connessione alla banca dati di Kestra\n"
    "  export-text                scrive entrate.txt e uscite.txt nella cartella\n"
    "                             di lavoro\n"
    "  export-db --commit|--rollback [--again]\n"
    "                             esporta nella banca dati di Kestra e conferma o\n"
    "                             annulla; con --again anche se un'esportazione\n"
    "                             è già stata confermata\n"
    "  demo-files CARTELLA [--lines N] [--seed S] [--year N]\n"
    "                             scrive due file di residui di prova; con\n"
    "                             --year il file CSV residui.csv dell'esercizio N\n"
    "  report detail|all51|all52|checks --out FILE [opzioni del dettaglio]\n"
    "                             stampa il dettaglio, un allegato o le verifiche\n"
    "                             prima della firma; FILE .pdf, .rtf, .json o\n"
    "                             .xlsx\n"
    "      --kind E|U --year A --number N --chapter C --ueb U --responsible R\n"
    "      --amounts all|eliminated|without --reimputed all|covered|uncovered\n"
    "      --order year|chapter|ueb|responsible --details --type 1|2\n"
    "  report by-year|eliminations|reimputations|stralcio|fpv|variation|checks\n"
    "         --out FILE          le stampe del riaccertamento ordinario di un\n"
    "                             archivio creato con --year; FILE .pdf, .rtf,\n"
    "                             .json o .xlsx\n"
    "  set-funds NOME=VALORE...   registra gli importi di tFondiVincoli\n"
    "                             (virgola decimale)\n"
    "  set-authority ENTE DELIBERAZIONE\n"
    "                             registra l'ente e la deliberazione stampati\n"
    "                             negli allegati\n"
    "  restore COPIA [--before-exports]\n"
    "                             riporta nell'archivio una copia\n"
    "                             (dbOstrel-AAAAMMGG-HHMMSS.db); con\n"
    "                             --before-exports anche se è di prima di\n"
    "                             un'esportazione\n"
    "  progress [--json]          residui riaccertati, da riaccertare e importo\n"
    "                             da assegnare\n"
    "  history TIPO/ANNO/NUMERO/SUB [--json]\n"
    "                             le modifiche di un residuo (E/2025/123/0), chi\n"
    "                             le ha fatte e quando, dalla più recente\n"
    "  store init INDIRIZZO [--year N]\n"
    "                             crea l'archivio in un database PostgreSQL vuoto\n"
    "                             (postgresql://server:porta/database), come suo\n"
    "                             proprietario\n"
    "  store upgrade INDIRIZZO    porta l'archivio sul server al formato di\n"
    "                             questa versione\n"
    "  store push FILE INDIRIZZO [--replace]\n"
    "                             porta sul server tutto l'archivio locale FILE;\n"
    "                             con --replace anche se il server ha già residui\n"
    "  store pull INDIRIZZO FILE  copia l'archivio del server in un nuovo file\n"
    "  store grant UTENTE finance|sector|auditor [--sector CODICE]... [--create]\n"
    "                             dà all'utente i diritti della ragioneria, del\n"
    "                             funzionario dei settori indicati o del revisore\n"
    "                             (con --create crea prima l'utente sul server)\n"
    "  store revoke UTENTE        toglie all'utente i diritti sull'archivio\n"
    "  store officers             i funzionari, il loro tipo e i loro settori\n"
    "                             (i tre: sull'archivio del file delle\n"
    "                             impostazioni, o su quello di --store INDIRIZZO)\n"
    "Riaccertamento ordinario (archivio creato con --year):\n"
    "  import-csv FILE [--replace-registered]\n"
    "                             importa i residui dal file CSV della contabilità\n"
    "  worklist --sector CODICE --out FILE.xlsx|FILE.csv\n"
    "                             scrive il foglio di lavoro di un settore\n"
    "  outcomes FILE.xlsx|FILE.csv [--replace-registered]\n"
    "                             registra gli esiti di un foglio compilato\n"
    "I settori (riaccertamento ordinario):\n"
    "  sectors list               i settori, il responsabile, se chiusi\n"
    "  sectors set CODICE [--name NOME] [--head RESPONSABILE]\n"
    "                             registra il nome e il responsabile di un settore\n"
    "  sign-off --sector CODICE --act-number N --date AAAA-MM-GG --out FILE\n"
    "                             chiude la ricognizione del settore e ne stampa\n"
    "                             l'atto (FILE .pdf, .rtf o .xlsx)\n"
    "  reopen --sector CODICE --reason MOTIVO\n"
    "                             riapre un settore chiuso\n"
    "  verify-act FILE.pdf        dice se un atto stampato è quello registrato e\n"
    "                             se i residui del settore sono ancora quelli\n"
    "  progress --by-sector [--json]\n"
    "                             l'avanzamento di ogni settore\n"
    "  audit-sample --size N --seed S --out FILE.pdf|FILE.xlsx|FILE.json\n"
    "                             il campione di residui per il revisore\n";

QTextStream& out()
{
    // Shorthand for the console's output stream.
    return consoleOut();
}

// Where an officer reads more than this summary.
QString guideLine()
{
    // The guide's index.html, with the platform's separators, shown after the usage and after
    // --help.
    return QStringLiteral("La guida di Ostrel, per l'ufficio:\n  %1\n")
        .arg(QDir::toNativeSeparators(QDir(guideFolder()).filePath(QStringLiteral("index.html"))));
}

int usage()
{
    // The usage and the guide go to the error stream with status 1. --help in main prints the same
    // text to standard output with status 0.
    consoleErr() << kUsage << '\n' << guideLine();
    return 1;
}

int fail(const std::exception& e)
{
    // An EAbort prints nothing here: withProgress already prints a line for a report stopped with
    // Ctrl+C. The status is 1 either way.
    if (!dynamic_cast<const EAbort*>(&e))
        consoleErr() << errorText(e) << Qt::endl;
    return 1;
}

// store push FILE URI [--replace], store pull URI FILE.
int transfer(QStringList args)
{
    // args[0] is "push" or "pull". --replace is removed first and is refused with pull. The server
    // address is args[2] for "push FILE URI" and args[1] for "pull URI FILE".
    const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
    if (args.size() != 3 || (args[0] == u"pull" && replace))
        return usage();
    const bool push = args[0] == u"push";
    LocalStore server(QStringLiteral("server"));
    server.setDataSource(push ? args[2] : args[1]);
    StoreTransfer::Moved moved;
    if (push) {
        // A push needs the local file to exist; this is checked before a store is set on that
        // path.
        if (!QFileInfo::exists(args[1]))
            throw EInOutError(QStringLiteral("L'archivio '%1' non esiste.").arg(args[1]));
        LocalStore file(QStringLiteral("file"));
        file.setDataSource(args[1]);
        moved = StoreTransfer::push(file, server, replace);
    } else {
        // The pull writes the server's store into the file named by args[2].
        moved = StoreTransfer::pull(server, args[2]);
    }
    // The counts moved are printed the same way in both directions; only the destination named
    // differs.
    out() << (push ? "Portati sul server " : "Copiati nel file ")
          << (push ? server.displayName() : QDir::toNativeSeparators(args[2])) << ": " << moved.revenues
          << " accertamenti, " << moved.expenditures << " impegni, " << moved.exports << " esportazioni a registro"
          << Qt::endl;
    return 0;
}

// The reassessment named by --year N (taken out of `args`), else the
// extraordinary one; 0 when it is read, else the exit status.
int takeYear(QStringList& args, ReassessmentYear& year)
{
    // year is set to extraordinary before anything is read, so a caller gets a defined value when
    // --year is absent. "--year 2025" becomes ordinary(2025) and both words are removed. --year as
    // the last word prints the usage, and a number the type refuses, or a word that is not a
    // number, prints why and returns 1. Only the first --year is looked at.
    year = ReassessmentYear::extraordinary();
    const qsizetype at = args.indexOf(QStringLiteral("--year"));
    if (at < 0)
        return 0;
    if (at + 1 >= args.size())
        return usage();
    bool ok = false;
    const int n = args[at + 1].toInt(&ok);
    const auto ordinary = ReassessmentYear::ordinary(n);
    if (!ordinary) {
        consoleErr() << "Archivio non creato: "
                     << (ok ? ReassessmentYear::yearRefusal(n)
                            : QStringLiteral("l'esercizio dopo --year è un anno, non '%1'").arg(args[at + 1]))
                     << Qt::endl;
        return 1;
    }
    year = *ordinary;
    args.remove(at, 2);
    return 0;
}

int serverStore(const QString& ini, QStringList args)
{
    // push and pull go to transfer with their own word. grant, revoke and officers go to
    // RightsCommands, whose -1 becomes the usage here.
    if (!args.isEmpty() && (args[0] == u"push" || args[0] == u"pull"))
        return transfer(args);
    if (!args.isEmpty() && (args[0] == u"grant" || args[0] == u"revoke" || args[0] == u"officers")) {
        const QString what = args.takeFirst();
        const int status = what == u"grant"    ? RightsCommands::grant(ini, args)
                           : what == u"revoke" ? RightsCommands::revoke(ini, args)
                                               : RightsCommands::officers(ini, args);
        return status < 0 ? usage() : status;
    }
    ReassessmentYear year = ReassessmentYear::extraordinary();
    // --year is read only for init, so "upgrade URI --year 2025" keeps four words and prints the
    // usage.
    if (!args.isEmpty() && args[0] == u"init")
        if (const int status = takeYear(args, year))
            return status;
    if (args.size() != 2 || (args[0] != u"init" && args[0] != u"upgrade"))
        return usage();
    LocalStore store(QStringLiteral("store"));
    store.setDataSource(args[1]);
    // The address decides whether this is a server store; a file path is refused before init or
    // upgrade touches anything.
    if (!store.isServer())
        throw EDatabaseError(QStringLiteral("'%1' non è l'indirizzo di un database PostgreSQL: deve essere nella forma "
                                            "postgresql://server:porta/database.")
                                 .arg(args[1]));
    if (args[0] == u"init") {
        StoreSchema::initServer(store, year);
        out() << "Archivio creato sul server " << store.displayName() << " (" << year.title() << ", formato "
              << StoreSchema::kFormat << ")" << Qt::endl;
        return 0;
    }
    // upgradeServer returns the format the store had before the upgrade. A value equal to kFormat
    // means nothing was changed.
    const int was = StoreSchema::upgradeServer(store);
    if (was == StoreSchema::kFormat)
        out() << "L'archivio sul server " << store.displayName() << " è già del formato " << StoreSchema::kFormat
              << ": nulla da aggiornare" << Qt::endl;
    else
        out() << "Archivio sul server " << store.displayName() << " aggiornato dal formato " << was << " al formato "
              << StoreSchema::kFormat << Qt::endl;
    return 0;
}

int createStore(QStringList args)
{
    // takeYear finds --year anywhere, so it may come before or after PATH. PATH must then be the
    // one word left and must not start with '-'.
    ReassessmentYear year = ReassessmentYear::extraordinary();
    if (const int status = takeYear(args, year))
        return status;
    if (args.size() != 1 || args[0].startsWith(u'-'))
        return usage();
    StoreSchema::createStore(args[0], year);
    out() << "Archivio creato: " << args[0] << " (" << year.title() << ')' << Qt::endl;
    return 0;
}

int demoFiles(QStringList args)
{
    // Defaults used when --lines or --seed are not given. linesGiven records whether the count was
    // the user's, which matters for the yearly file below.
    int lines = 200;
    quint32 seed = 2015;
    QString folder;
    std::optional<ReassessmentYear> year;
    bool linesGiven = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        // An option and its value are taken together. An option at the end with no value falls
        // through to the folder branch.
        if (arg == u"--year" && !args.isEmpty()) {
            const QString text = args.takeFirst();
            bool ok = false;
            const int n = text.toInt(&ok);
            year = ReassessmentYear::ordinary(n);
            if (!year) {
                consoleErr() << "File non scritti: "
                             << (ok ? ReassessmentYear::yearRefusal(n)
                                    : QStringLiteral("l'esercizio dopo --year è un anno, non '%1'").arg(text))
                             << Qt::endl;
                return 1;
            }
        } else if ((arg == u"--lines" || arg == u"--seed") && !args.isEmpty()) {
            bool ok = false;
            // --lines and --seed share the parsing: toUInt refuses a non-number and the command
            // prints the usage.
            const uint value = args.takeFirst().toUInt(&ok);
            if (!ok)
                return usage();
            if (arg == u"--lines") {
                lines = int(value);
                linesGiven = true;
            } else {
                seed = value;
            }
        } else if (folder.isEmpty()) {
            folder = arg;
        } else {
            return usage();
        }
    }
    if (folder.isEmpty())
        return usage();
    if (year) {
        // Revenues and expenditures in one file: as many as the two text files hold.
        if (!linesGiven)
            lines *= 2;
        DemoYearResidues::write(folder, *year, lines, seed);
        out() << lines << " residui dell'esercizio " << year->residuesYear() << " scritti in "
              << QDir(folder).filePath(DemoYearResidues::fileName()) << Qt::endl;
        return 0;
    }
    DemoResidues::write(folder, lines, seed);
    out() << lines << " residui per file scritti in " << folder << Qt::endl;
    return 0;
}

int importResidues(TdTabelle& tables, bool replaceRegistered)
{
    // The program shows the store as it read it: replacing its tables under
    // it would leave it showing and registering residues that are gone.
    const std::unique_ptr<StoreLockHold> hold = tables.cnOstrel.tryLock(StoreLock::Program, true);
    // A null hold means the program's lock on the store was not available. The hold is kept until
    // this function returns.
    if (!hold)
        throw EDatabaseError(QStringLiteral("L'archivio '%1' è aperto nel programma Ostrel: chiudere il "
                                            "programma, oppure importare i residui dal programma stesso "
                                            "(\"Importa residui...\"), e ripetere.")
                                 .arg(tables.DataSource));
    ConsoleFeedback feedback;
    feedback.answer(OperationFeedback::Question::ReplaceRegistered, replaceRegistered,
                    QStringLiteral("--replace-registered"));
    // The lambda captures import by reference, so it prints the counts as they stand at the moment
    // it is called.
    ResidueImport import(tables, feedback);
    // A missing expenditure file stops the run after tEntrate was replaced.
    const auto printRows = [&] {
        // A kind with a negative count was not imported and is skipped, so a run stopped halfway
        // lists only the tables it replaced.
        for (const ResidueKind kind : ResidueKind::both())
            if (import.rows(kind) >= 0)
                out() << kind.table() << ": " << import.rows(kind) << " righe importate da "
                      << QDir::toNativeSeparators(import.file(kind)) << Qt::endl;
    };
    // On failure the rows already imported are printed before the exception goes on to main's
    // fail.
    try {
        import.importBoth();
    } catch (...) {
        printRows();
        throw;
    }
    printRows();
    return 0;
}

int restore(TdTabelle& tables, QString copy, bool beforeExports)
{
    // Only the settings: the store may be the damaged one being replaced.
    tables.readSettings();
    // The store's address is set without opening it, so isServer can be asked before the copy is
    // looked for.
    tables.cnOstrel.setDataSource(tables.DataSource);
    // A bare name is a copy in the work folder (on a server, its schema).
    if (!tables.cnOstrel.isServer() && !QFileInfo::exists(copy) && QFileInfo(copy).fileName() == copy)
        copy = WorkFolder::file(copy);
    ConsoleFeedback feedback;
    feedback.answer(OperationFeedback::Question::RestoreBeforeExports, beforeExports,
                    QStringLiteral("--before-exports"));
    // The answer about copies older than an export comes from --before-exports;
    // StoreCopies::restore asks it through the feedback.
    StoreCopies::restore(tables.cnOstrel, copy, feedback);
    out() << "Archivio " << tables.cnOstrel.displayName() << " ripristinato dalla copia " << copy << Qt::endl;
    return 0;
}

int accountingStatus(TdTabelle& tables)
{
    QString reason;
    // reason is filled only when the connection fails, and is then printed to the error stream.
    // The status is 0 when connected and 1 otherwise.
    const bool connected = tables.ApriKestra(tables.Host, &reason);
    out() << (connected ? "KESTRA CONNESSA" : "KESTRA NON CONNESSA") << Qt::endl;
    if (!connected)
        consoleErr() << reason << Qt::endl;
    return connected ? 0 : 1;
}

int exportText(TdTabelle& tables)
{
    ConsoleFeedback feedback;
    // Running the command is the answer to the question.
    feedback.answer(OperationFeedback::Question::StartTextExport, true);
    // A false result gives status 1 with no further line from here.
    if (!TextExport(tables.cnOstrel).bbExportFileClick(feedback))
        return 1;
    out() << "Scritti " << TextExport::fileFor(ResidueKind::Revenue) << " e "
          << TextExport::fileFor(ResidueKind::Expenditure) << Qt::endl;
    return 0;
}

int exportDb(TdTabelle& tables, const QString& ini, bool commit, bool again)
{
    // Every question is answered before the export runs. A repeat is allowed only with --again,
    // starting is always yes, and the final confirmation comes from --commit or --rollback.
    ConsoleFeedback feedback;
    feedback.answer(OperationFeedback::Question::RepeatDatabaseExport, again, QStringLiteral("--again"));
    feedback.answer(OperationFeedback::Question::StartDatabaseExport, true);
    feedback.answer(OperationFeedback::Question::ConfirmDatabaseExport, commit);
    // The settings file's name without a case-insensitive ".ini": "Ostrel.ini" gives "Ostrel",
    // while "conf.txt" stays as it is.
    QString base = QFileInfo(ini).fileName();
    if (base.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
        base.chop(4);
    DatabaseExport exporter(tables, base);
    const DatabaseExport::Outcome outcome = exporter.bbExportDbClick(feedback);
    // Chapters and commitments are listed after the run whatever its outcome, so a rolled-back run
    // still shows what it would have written.
    for (const DatabaseExport::Chapter& c : exporter.chapters())
        out() << (c.created ? "capitolo creato " : "capitolo aumentato ") << c.idCapitolo << ": " << c.tipo
              << ' ' << c.capitolo << '/' << c.articolo << ' ' << c.year << " flag " << c.flCop << " + "
              << c.amount << Qt::endl;
    for (const DatabaseExport::Commitment& c : exporter.commitments())
        out() << (c.kind.isRevenue() ? "accertamento " : "impegno ") << c.id << ": " << c.number << '/' << c.year
              << " capitolo " << c.idCapitolo << ' ' << c.amount << " \"" << c.subject << '"' << Qt::endl;
    // Committed and Discarded end with status 0; every other outcome ends with 1.
    switch (outcome) {
    case DatabaseExport::Outcome::Committed:
        out() << "Confermato." << Qt::endl;
        return 0;
    case DatabaseExport::Outcome::Discarded:
        out() << "Annullato: nulla è stato scritto." << Qt::endl;
        return 0;
    default:
        // After the error, as on the "No" path: the run was rolled back.
        out() << "Annullato: nulla è stato scritto." << Qt::endl;
        return 1;
    }
}

// The detail listing's options, each as the window's control means it.
bool detailOptions(QStringList& args, DetailChoices& c)
{
    // The options that take a value; --details is the one flag. Words not in the list are kept in
    // rest and handed back through args, so the caller can refuse leftovers.
    static const QStringList valued = {"--kind", "--year", "--number", "--chapter", "--ueb",
                                       "--responsible", "--amounts", "--reimputed", "--order",
                                       "--type"};
    QStringList rest;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == u"--details") {
            c.details = true;
            continue;
        }
        if (!valued.contains(arg)) {
            rest.append(arg);
            continue;
        }
        // A valued option as the last word makes the whole set of options invalid.
        if (args.isEmpty())
            return false;
        const QString value = args.takeFirst();
        if (arg == u"--kind") {
            // An unknown kind code makes the options invalid.
            const std::optional<ResidueKind> kind = ResidueKind::fromCode(value);
            if (!kind)
                return false;
            c.kind = *kind;
        } else if (arg == u"--year") {
            c.year = value;
        } else if (arg == u"--number") {
            c.number = value;
        } else if (arg == u"--chapter") {
            c.chapter = value;
        } else if (arg == u"--ueb") {
            c.ueb = value;
        } else if (arg == u"--responsible") {
            // The responsible's value is stored in upper case, so the filter gets "ROSSI" from
            // "rossi".
            c.responsible = value.toUpper();
        } else if (arg == u"--amounts") {
            static const QStringList names = {"all", "eliminated", "without"};
            if (!names.contains(value))
                return false;
            // The index in names is the enum's value: all 0, eliminated 1, without 2. The same
            // holds for the two lists below, so each list must keep its enum's order.
            c.amounts = DetailChoices::Amounts(names.indexOf(value));
        } else if (arg == u"--reimputed") {
            static const QStringList names = {"all", "covered", "uncovered"};
            if (!names.contains(value))
                return false;
            c.reimputed = DetailChoices::Reimputed(names.indexOf(value));
        } else if (arg == u"--order") {
            static const QStringList names = {"year", "chapter", "ueb", "responsible"};
            if (!names.contains(value))
                return false;
            c.order = DetailChoices::Order(names.indexOf(value));
        } else if (arg == u"--type") {
            if (value != u"1" && value != u"2")
                return false;
            // "--type 1" gives 0 and "--type 2" gives 1; any other value makes the options
            // invalid.
            c.type = value == u"1" ? 0 : 1;
        }
    }
    // Selecting "Entrate" puts the re-imputed choice back on "Tutti".
    if (c.kind.isRevenue())
        c.reimputed = DetailChoices::Reimputed::Tutti;
    // The reset for revenues runs after the loop, so it wins over --reimputed whatever the order
    // of the words.
    args = rest;
    return true;
}

void writeJson(const QString& out, const QByteArray& json)
{
    // Same temporary-file-then-commit write as in the sector commands. A failure throws with the
    // path as given and the file's error text.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        throw EInOutError(QStringLiteral("Impossibile scrivere il file '%1': %2").arg(out, file.errorString()));
}

void withProgress(const std::function<void(ConsoleProgress&)>& write)
{
    // Runs write with a console progress. On EAbort the progress line is ended first, so the
    // message starts on its own line, and the rethrow reaches fail, which prints nothing more and
    // returns 1.
    ConsoleProgress progress;
    try {
        write(progress);
    } catch (const EAbort&) {
        // Ctrl+C: the run left no file, and ends with status 1.
        progress.end();
        QTextStream(stderr) << "Stampa annullata: nessun file scritto." << Qt::endl;
        throw;
    }
}

bool isXlsx(const QString& out)
{
    // The extension is compared without case, so ".XLSX" counts.
    return out.endsWith(u".xlsx", Qt::CaseInsensitive);
}

void writeReport(const Report& report, const QString& out)
{
    // JSON comes from the report's own data and needs no template. Otherwise the template is
    // checked, then a .pdf is written as PDF and anything else as RTF. Callers send spreadsheets
    // elsewhere, so only .rtf reaches that last case.
    const QString lower = out.toLower();
    if (lower.endsWith(u".json")) {
        writeJson(out, report.toJson());
        return;
    }
    // Without its template the report would be a blank page.
    if (const QString missing = ReportRules::missingTemplate(report); !missing.isEmpty())
        throw EReportError(missing);
    withProgress([&](ConsoleProgress& progress) {
        const auto prepared = report.prepare(&progress);
        if (lower.endsWith(u".pdf"))
            prepared->writePdf(out, &progress);
        else
            prepared->writeRtf(out, &progress);
    });
}

// The checks' JSON lists them as the checks give them, not as a report's data.
void writeChecks(TdTabelle& tables, const QString& out)
{
    // The checks are run once, and the same list feeds whichever of the three outputs is chosen.
    const QList<Checks::Check> checks = Checks::run(tables.cnOstrel);
    if (out.endsWith(u".json", Qt::CaseInsensitive)) {
        writeJson(out, Checks::toJson(checks));
        return;
    }
    if (isXlsx(out)) {
        withProgress([&](ConsoleProgress& progress) { ReportSheets::writeChecks(checks, out, &progress); });
        return;
    }
    Report rep;
    Checks::bind(rep, checks);
    writeReport(rep, out);
}

// A document of the yearly reassessment, from a store of year N.
void writeYearDocument(TdTabelle& tables, YearDocuments::Document document, const QString& out)
{
    using Document = YearDocuments::Document;
    // Each document has a JSON, a spreadsheet and a report path. The listings have no JSON path of
    // their own: a .json out reaches writeReport, which writes the report's data.
    const ReassessmentYear year = tables.reassessment();
    LocalStore& store = tables.cnOstrel;
    const bool json = out.endsWith(u".json", Qt::CaseInsensitive);
    Report rep;
    if (document == Document::Fpv) {
        const FpvChain chain = YearFund::chain(store, year);
        if (json)
            writeJson(out, chain.toJson());
        else if (isXlsx(out))
            ReportSheets::writeFpv(store, chain, year, out);
        else {
            YearFund::bindFpv(rep, store, chain, year);
            writeReport(rep, out);
        }
    } else if (document == Document::Variation) {
        const BudgetVariation variation = YearFund::variation(store, year);
        if (json)
            writeJson(out, YearFund::variationJson(variation));
        else if (isXlsx(out))
            ReportSheets::writeVariation(store, variation, year, out);
        else {
            YearFund::bindVariation(rep, store, variation, year);
            writeReport(rep, out);
        }
    } else if (document == Document::Checks) {
        const QList<Checks::Check> checks = YearChecks::run(store, year);
        if (json) {
            writeJson(out, Checks::toJson(checks));
        } else if (isXlsx(out)) {
            withProgress([&](ConsoleProgress& progress) {
                ReportSheets::writeYearChecks(checks, year, out, &progress);
            });
        } else {
            YearChecks::bind(rep, store, checks, year);
            writeReport(rep, out);
        }
    } else {
        YearListing listing(&store, year, document);
        if (isXlsx(out)) {
            withProgress([&](ConsoleProgress& progress) { ReportSheets::writeYearListing(listing, out, &progress); });
        } else {
            listing.bind(rep);
            writeReport(rep, out);
        }
    }
}

// The first word names the report. --out FILE may stand anywhere after it, and both words are
// removed so only the report's own options remain.
int report(TdTabelle& tables, bool started, QStringList args)
{
    if (args.isEmpty())
        return usage();
    const QString which = args.takeFirst();
    QString outFile;
    const qsizetype outAt = args.indexOf(QStringLiteral("--out"));
    if (outAt >= 0 && outAt + 1 < args.size()) {
        outFile = args[outAt + 1];
        args.remove(outAt, 2);
    }
    const QString lower = outFile.toLower();
    if (outFile.isEmpty()
        || !(lower.endsWith(u".pdf") || lower.endsWith(u".rtf") || lower.endsWith(u".json") || isXlsx(outFile)))
        return usage();
    // The words are checked before a failed start is honoured, so a bad command line still shows
    // the usage. A failed start, already printed, gives 1.
    if (!started)
        return 1;
    // Each store prints the documents of the reassessment it holds.
    if (const QString refused = YearDocuments::refusal(which, tables.reassessment()); !refused.isEmpty()) {
        consoleErr() << "Stampa non scritta: " << refused << Qt::endl;
        return 1;
    }
    Report rep;
    // On an ordinary store only the yearly documents exist, and none of them takes options.
    if (tables.reassessment().isOrdinary()) {
        const auto document = YearDocuments::fromName(which);
        if (!document || !args.isEmpty())
            return usage();
        writeYearDocument(tables, *document, outFile);
    } else if (which == u"detail") {
        DetailListing listing(&tables.cnOstrel);
        // The detail options fill the listing's choices, and any word they did not take gives the
        // usage.
        if (!detailOptions(args, listing.choices) || !args.isEmpty())
            return usage();
        if (isXlsx(outFile)) {
            withProgress([&](ConsoleProgress& progress) { ReportSheets::writeListing(listing, outFile, &progress); });
        } else {
            listing.bbStampaClick(rep);
            writeReport(rep, outFile);
        }
    } else if (which == u"all51" || which == u"all52") {
        if (!args.isEmpty())
            return usage();
        Attachments attachments(&tables.cnOstrel);
        // FormShow runs before both the spreadsheet and the report paths.
        attachments.FormShow();
        if (isXlsx(outFile) && which == u"all51") {
            ReportSheets::writeAttachment51(attachments, outFile);
        } else if (isXlsx(outFile)) {
            ReportSheets::writeAttachment52(attachments, outFile);
        } else {
            if (which == u"all51")
                attachments.bAll51Click(rep);
            else
                attachments.bAll52Click(rep);
            writeReport(rep, outFile);
        }
    } else if (which == u"checks") {
        if (!args.isEmpty())
            return usage();
        writeChecks(tables, outFile);
    } else {
        return usage();
    }
    // Reached only after the chosen branch wrote its file without throwing.
    out() << "Stampa scritta: " << outFile << Qt::endl;
    return 0;
}

int setFunds(TdTabelle& tables, bool started, const QStringList& args)
{
    // Empty words give the usage even when the start failed; otherwise a failed start gives 1
    // before any word is split.
    if (args.isEmpty())
        return usage();
    if (!started)
        return 1;
    QList<std::pair<QString, QString>> values;
    for (const QString& arg : args) {
        // Each word splits at its first '=': "A=1,5" gives ("A", "1,5"), and a value may hold
        // further '='. "=5" or a word without '=' gives the usage, while "A=" passes an empty
        // value on.
        const qsizetype eq = arg.indexOf(u'=');
        if (eq <= 0)
            return usage();
        values.append({arg.left(eq), arg.mid(eq + 1)});
    }
    // Every word is checked before anything is stored, so one bad word stores none of them.
    storeFunds(tables.tFondiVincoli, values);
    out() << "Importi registrati: " << values.size() << Qt::endl;
    return 0;
}

int setAuthority(TdTabelle& tables, bool started, const QStringList& args)
{
    // Exactly two words, the authority and the resolution, both passed on as given.
    if (args.size() != 2)
        return usage();
    if (!started)
        return 1;
    Attachments attachments(&tables.cnOstrel);
    storeAuthority(attachments.tEnte, args[0], args[1]);
    out() << "Ente e deliberazione registrati." << Qt::endl;
    return 0;
}

// How far the reassessment of both tables has gone, as the status bar of
// the main window tells it.
int progress(TdTabelle& tables, bool started, const QStringList& args)
{
    // Only no words or the single word --json are accepted; "--json --json" gives the usage.
    const bool json = args == QStringList{QStringLiteral("--json")};
    if (!json && !args.isEmpty())
        return usage();
    if (!started)
        return 1;
    QJsonObject figures;
    // The default locale, for the grouping of the counts in the text lines.
    const QLocale locale;
    for (const ResidueKind kind : ResidueKind::both()) {
        const Reassessment::Progress p = Reassessment::progress(tables.cnOstrel, kind);
        // The store's four decimals, without a binary sum's noise; a sum
        // beyond the fixed point's range (a store of an earlier version)
        // as it is, rather than no figures at all.
        double unassigned = p.unassigned;
        try {
            // When the conversion throws, the raw sum is kept.
            unassigned = Amount::fromDouble(p.unassigned).toDouble();
        } catch (const EConvertError&) {
        }
        // The figures are keyed by table name, so the JSON has one object per residue kind.
        figures[kind.table()] = QJsonObject{
            {"total", p.total}, {"done", p.done}, {"todo", p.todo}, {"unassigned", unassigned}};
        if (!json)
            out() << kind.table() << ": residui " << locale.toString(p.total) << ", riaccertati "
                  << locale.toString(p.done) << ", da riaccertare " << locale.toString(p.todo)
                  << ", da assegnare " << formatAmount(unassigned) << Qt::endl;
    }
    // The JSON is printed once, after both kinds, on one line.
    if (json)
        out() << QJsonDocument(figures).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}

int history(TdTabelle& tables, bool started, QStringList args)
{
    // --json is removed wherever it stands, and the one word left must be the residue's key.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 1)
        return usage();
    QString why;
    // The key is parsed before a failed start is honoured, so a malformed key is reported even
    // when the store could not be opened.
    const auto key = ResidueHistory::parseKey(args[0], &why);
    if (!key) {
        consoleErr() << why << Qt::endl;
        return 1;
    }
    if (!started)
        return 1;
    // Errors while reading the store are printed here through fail, with status 1.
    try {
        if (!ResidueHistory::isKept(tables.cnOstrel)) {
            consoleErr() << "L'archivio non tiene la storia delle modifiche." << Qt::endl;
            return 1;
        }
        const QList<ResidueHistory::Entry> entries = ResidueHistory::entries(tables.cnOstrel, *key);
        // A residue a later import removed keeps its history.
        StoreRows present = tables.cnOstrel.exec(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Anno = ? AND Numero = ? AND Sub = ?").arg(key->kind.table()),
            {key->year, key->number, key->sub});
        // Refused only when there are no entries and no such row; a residue present but never
        // changed prints an empty history.
        if (entries.isEmpty() && (!present.next() || present.value(0).toInt() == 0)) {
            consoleErr() << "Il residuo " << key->text() << " non è nell'archivio e non ha modifiche registrate."
                         << Qt::endl;
            return 1;
        }
        if (json)
            out() << QJsonDocument(QJsonObject{{"residuo", key->text()},
                                               {"storia", ResidueHistory::json(entries)}})
                         .toJson(QJsonDocument::Indented);
        else
            out() << ResidueHistory::text(*key, entries);
        // The output ends without endl, so the stream is flushed explicitly.
        out().flush();
        return 0;
    } catch (const std::exception& e) {
        return fail(e);
    }
}

int run(QStringList args)
{
    // The default settings file, unless --ini FILE comes first; --ini anywhere else is not read as
    // an option.
    QString ini = SettingsFile::fileName(QStringLiteral("Ostrel"));
    if (args.size() >= 2 && args[0] == u"--ini") {
        ini = args[1];
        args = args.mid(2);
    }
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    // These three commands neither read settings nor open the store, so they run before any
    // TdTabelle is made.
    if (command == u"create-store")
        return createStore(args);
    if (command == u"store")
        return serverStore(ini, args);
    if (command == u"demo-files")
        return demoFiles(args);
    bool commit = false;
    // --again is taken only for export-db and --replace-registered only for import. For other
    // commands the flag stays in args and fails their own word checks.
    const bool again = command == u"export-db" && args.removeAll(QStringLiteral("--again")) > 0;
    const bool replaceRegistered =
        command == u"import" && args.removeAll(QStringLiteral("--replace-registered")) > 0;
    // Exactly one of --commit or --rollback must remain after --again is removed.
    if (command == u"export-db") {
        // The final answer must be given: a run is never confirmed by default.
        if (args.size() != 1 || (args[0] != u"--commit" && args[0] != u"--rollback"))
            return usage();
        commit = args.takeFirst() == u"--commit";
    }
    // restore is handled before the store is opened, because the store may be the damaged one the
    // copy replaces.
    if (command == u"restore") {
        const bool beforeExports = args.removeAll(QStringLiteral("--before-exports")) > 0;
        if (args.size() != 1)
            return usage();
        TdTabelle tables(ini);
        // Refused before anything is read from the copy; a store that cannot
        // be opened (a damaged file) is the restore's own business.
        tables.readSettings();
        // Rights are checked only for a server store, and only then is the store's address set and
        // the current officer read.
        if (LocalStore::isServer(tables.DataSource)) {
            tables.cnOstrel.setDataSource(tables.DataSource);
            tables.officer = StoreRights::current(tables.cnOstrel);
            if (const int refused = RightsCommands::refuseUnlessAllowed(tables, command, args))
                return refused;
        }
        return restore(tables, args[0], beforeExports);
    }
    // These commands are routed to the yearly and sector modules after the store has been opened.
    const bool year = command == u"import-csv" || command == u"worklist" || command == u"outcomes";
    // progress goes to the sector module only when --by-sector appears among its words.
    const bool sector = command == u"sectors" || command == u"sign-off" || command == u"reopen"
                        || command == u"verify-act" || command == u"audit-sample"
                        || (command == u"progress" && args.contains(QStringLiteral("--by-sector")));
    const bool takesArguments = command == u"report" || command == u"set-funds" || command == u"set-authority"
                                || command == u"progress" || command == u"history" || year || sector;
    // Any other command name prints the usage before anything is opened.
    if (command != u"import" && command != u"accounting-status" && command != u"export-text"
        && command != u"export-db" && !takesArguments)
        return usage();
    // Commands without words must have none left: "export-text x" prints the usage.
    if (!takesArguments && !args.isEmpty())
        return usage();

    TdTabelle tables(ini);
    // Each wait for the store's lock is told on the error stream.
    tables.cnOstrel.onWaitForLock = [](const QString& text) { consoleErr() << text << Qt::endl; };
    // A failed start is told at once; the commands that take arguments
    // check them first.
    bool started = true;
    try {
        // A failure here is printed at once; each command then decides whether it can still run
        // without the store.
        tables.DataModuleCreate();
    } catch (const std::exception& e) {
        fail(e);
        started = false;
    }
    // The rights check runs only after a successful start.
    if (started)
        if (const int refused = RightsCommands::refuseUnlessAllowed(tables, command, args))
            return refused;
    if (command == u"report")
        return report(tables, started, args);
    if (command == u"set-funds")
        return setFunds(tables, started, args);
    if (command == u"set-authority")
        return setAuthority(tables, started, args);
    if (command == u"progress" && !args.contains(QStringLiteral("--by-sector")))
        return progress(tables, started, args);
    if (command == u"history")
        return history(tables, started, args);
    if (sector) {
        // A command given with no words shows the usage even when the start failed; with words, a
        // failed start gives 1.
        if (!started)
            return args.isEmpty() ? usage() : 1;
        const int status = command == u"sectors"        ? SectorCommands::sectors(tables, args)
                           : command == u"sign-off"     ? SectorCommands::signOff(tables, args)
                           : command == u"reopen"       ? SectorCommands::reopen(tables, args)
                           : command == u"verify-act"   ? SectorCommands::verifyAct(tables, args)
                           : command == u"audit-sample" ? SectorCommands::auditSample(tables, args)
                                                        : SectorCommands::progress(tables, args);
        return status < 0 ? usage() : status;
    }
    if (year) {
        if (!started)
            return args.isEmpty() ? usage() : 1;
        // A -1 from the module becomes the usage, as for the sector commands.
        const int status = command == u"import-csv" ? YearCommands::importCsv(tables, args)
                           : command == u"worklist" ? YearCommands::worklist(tables, args)
                                                     : YearCommands::outcomes(tables, args);
        return status < 0 ? usage() : status;
    }
    // The server is tried even when the store could not be opened.
    if (command == u"accounting-status")
        return accountingStatus(tables);
    // The commands below all need the store, so a failed start ends here with 1.
    if (!started)
        return 1;
    if (command == u"export-text")
        return exportText(tables);
    if (command == u"export-db")
        return exportDb(tables, ini, commit, again);
    // Only import gets this far, since every other command was refused or routed above.
    return importResidues(tables, replaceRegistered);
}

} // namespace

int main(int argc, char* argv[])
{
    // Reports lay text out with Qt GUI's fonts; no display is needed.
    const bool reports = argc > 1
        && std::any_of(argv + 1, argv + argc, [](const char* a) {
               // Any argument equal to a report command counts, even one given as an option's
               // value.
               return qstrcmp(a, "report") == 0 || qstrcmp(a, "sign-off") == 0 || qstrcmp(a, "audit-sample") == 0;
           });
    // The offscreen platform is set only when the user has not chosen one.
    if (reports && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef Q_OS_WIN
    // The offscreen platform reads the font files of one folder: Windows' own.
    if (reports && !qEnvironmentVariableIsSet("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", (qEnvironmentVariable("SystemRoot") + "/Fonts").toLocal8Bit());
#endif
    // QGuiApplication only for the commands that lay out reports; the others run with
    // QCoreApplication, which needs no platform plugin.
    std::unique_ptr<QCoreApplication> application = reports
        ? std::make_unique<QGuiApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    // The Italian settings are applied before any argument is read or any message is formatted.
    useItalianSettings();
    QStringList args = app.arguments();
    args.removeFirst();
    int status;
    try {
        // The SQLite library check runs before any command; a mismatch goes through fail and ends
        // with status 1.
        if (const QString mismatch = sqliteLibraryMismatch(); !mismatch.isEmpty())
            throw EDatabaseError(mismatch);
        // Help is recognised only as the sole word; it prints to standard output with status 0.
        if (args.size() == 1 && (args[0] == u"--help" || args[0] == u"-h" || args[0] == u"/?")) {
            out() << kUsage << '\n' << guideLine();
            status = 0;
        } else {
            status = run(args);
        }
    } catch (const std::exception& e) {
        status = fail(e);
    }
    return status;
}
