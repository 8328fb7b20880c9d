/*
 * Runs the yearly-reassessment commands: importing the residues' CSV, writing a sector's worklist,
 * and recording the outcomes of a filled-in sheet. Each function reads the words after its command
 * name, returns -1 for wrong words and 0 on success, and lets failures propagate as exceptions.
 * Both import commands first take an exclusive lock on the store's hold file through holdAlone and
 * keep it until they return. They then preset the answer to the replace-registered question from
 * the flag before running the import. worklist only reads: it checks the store's kind and the
 * sector, then writes that sector's entries.
 */
#include "YearCommands.h"

#include "ConsoleFeedback.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/ordinary/OutcomesImport.h"
#include "core/ordinary/ResidueCsvImport.h"
#include "core/ordinary/Worklist.h"
#include "core/ordinary/YearStore.h"
#include "core/platform/Console.h"
#include "core/platform/Errors.h"
#include "core/platform/FileLock.h"

#include <QDir>

#include <algorithm>
#include <memory>

namespace ostrel::YearCommands {

namespace {

// Shorthand for the console's output stream.
QTextStream& out()
{
    return consoleOut();
}

// The program shows the store as it read it: its residues are not
// rewritten under it.
std::unique_ptr<FileLock> holdAlone(TdTabelle& tables, const QString& fromProgram)
{
    // The lock is held for as long as the returned pointer lives, so callers keep it until their
    // import ends. When it cannot be taken, the error names the store and tells the user to run
    // the operation from the program instead.
    auto hold = std::make_unique<FileLock>(StoreCopies::holdFile(tables.DataSource), FileLock::Mode::Exclusive);
    if (!hold->isLocked())
        throw EDatabaseError(QStringLiteral("L'archivio '%1' è aperto nel programma Ostrel: chiudere il programma, "
                                            "oppure %2 dal programma stesso, e ripetere.")
                                 .arg(QDir::toNativeSeparators(tables.DataSource), fromProgram));
    return hold;
}

bool takeFlag(QStringList& args, const QString& flag)
{
    // Removes every copy of the flag, so a repeated flag counts once and never adds to the word
    // count checked afterwards.
    return args.removeAll(flag) > 0;
}

} // namespace

int importCsv(TdTabelle& tables, QStringList args)
{
    // The flag is taken out first, so "FILE --replace-registered" and "--replace-registered FILE"
    // both leave just the file.
    const bool replace = takeFlag(args, QStringLiteral("--replace-registered"));
    if (args.size() != 1 || args[0].startsWith(u'-'))
        return -1;
    // Locked before the feedback and the import are made; the lock is released on return,
    // including when run throws.
    const auto hold = holdAlone(tables, QStringLiteral("importare i residui (\"Importa residui...\")"));
    ConsoleFeedback feedback;
    feedback.answer(OperationFeedback::Question::ReplaceRegistered, replace, QStringLiteral("--replace-registered"));
    ResidueCsvImport import(tables, feedback);
    import.setFile(args[0]);
    import.run();
    // One line per residue kind, each with its table name and the number of rows read from the one
    // file.
    for (const ResidueKind kind : ResidueKind::both())
        out() << kind.table() << ": " << import.rows(kind) << " righe importate da "
              << QDir::toNativeSeparators(args[0]) << Qt::endl;
    return 0;
}

int worklist(TdTabelle& tables, QStringList args)
{
    QString sectorText;
    QString file;
    // Each option takes the next word, and a later repeat overwrites the earlier value. An option
    // at the end with no value, or any other word, gives -1.
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == u"--sector" && !args.isEmpty())
            sectorText = args.takeFirst();
        else if (arg == u"--out" && !args.isEmpty())
            file = args.takeFirst();
        else
            return -1;
    }
    const QString lower = file.toLower();
    // A missing --out leaves file empty, which fails the extension check, so both options are
    // required.
    if (sectorText.isEmpty() || !(lower.endsWith(u".xlsx") || lower.endsWith(u".csv")))
        return -1;
    const ReassessmentYear year = tables.reassessment();
    if (!year.isOrdinary())
        throw EDatabaseError(QStringLiteral("L'archivio '%1' è per il riaccertamento straordinario dei residui al "
                                            "31/12/2014: i fogli di lavoro dei settori sono del riaccertamento "
                                            "ordinario.")
                                 .arg(QDir::toNativeSeparators(tables.DataSource)));
    bool ok = false;
    // A non-numeric code leaves ok false, so find_if matches nothing and the error below lists the
    // known sectors as "code (responsible)".
    const int code = sectorText.toInt(&ok);
    const QList<YearStore::Sector> sectors = YearStore::sectors(tables.cnOstrel);
    const auto sector = std::find_if(sectors.begin(), sectors.end(),
                                     [&](const YearStore::Sector& s) { return ok && s.code == code; });
    if (sector == sectors.end()) {
        QStringList known;
        for (const YearStore::Sector& s : sectors)
            known.append(QStringLiteral("%1 (%2)").arg(s.code).arg(s.responsible));
        throw EDatabaseError(QStringLiteral("Nell'archivio non ci sono residui del settore '%1'. %2")
                                 .arg(sectorText, known.isEmpty()
                                                      ? QStringLiteral("L'archivio non ha residui: importarli prima.")
                                                      : QStringLiteral("I settori sono: ") + known.join(u", ") + u'.'));
    }
    // The entries are read by the parsed code, which matched a known sector above.
    const QList<Worklist::Entry> entries = YearStore::sectorEntries(tables.cnOstrel, code);
    Worklist::write(file, year, {sector->code, sector->responsible}, entries);
    out() << "Foglio di lavoro del settore " << sector->code << " (" << sector->responsible << "): "
          << entries.size() << " residui scritti in " << QDir::toNativeSeparators(file) << Qt::endl;
    return 0;
}

int outcomes(TdTabelle& tables, QStringList args)
{
    // As in importCsv, the flag is removed before the word count is checked.
    const bool replace = takeFlag(args, QStringLiteral("--replace-registered"));
    if (args.size() != 1 || args[0].startsWith(u'-'))
        return -1;
    // The same exclusive lock as the CSV import, with the hint naming the program's sheet menu.
    const auto hold = holdAlone(tables, QStringLiteral("leggere gli esiti (\"Fogli dei settori...\")"));
    ConsoleFeedback feedback;
    feedback.answer(OperationFeedback::Question::ReplaceRegistered, replace, QStringLiteral("--replace-registered"));
    OutcomesImport import(tables, feedback);
    import.run(args[0]);
    // The count of changed outcomes is added to the line only when some were replaced.
    out() << "Esiti registrati: " << import.rows() << " residui da " << QDir::toNativeSeparators(args[0]);
    if (import.replaced() > 0)
        out() << " (" << import.replaced() << " cambiano un esito già registrato)";
    out() << Qt::endl;
    return 0;
}

} // namespace ostrel::YearCommands
