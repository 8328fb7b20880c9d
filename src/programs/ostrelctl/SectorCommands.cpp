/*
 * Runs the command-line sector commands: listing and naming sectors, signing a sector's act,
 * reopening it, checking a printed act, per-sector progress and the auditor's sample. Each
 * function gets the words after its command name, reads them through the shared option reader, and
 * returns 0 on success, 1 after printing its own error, or -1 so the caller prints the usage. The
 * words are checked before the store is asked anything. sign-off, progress --by-sector and
 * audit-sample then go through ordinaryYear, which throws on a store of the extraordinary
 * reassessment. sectors, reopen and verify-act run on either kind of store.
 */
#include "SectorCommands.h"

#include "core/app/DataModule.h"
#include "core/platform/Console.h"
#include "core/platform/Errors.h"
#include "core/platform/Money.h"
#include "core/sectors/AuditSample.h"
#include "core/sectors/Sectors.h"
#include "reportengine/Report.h"
#include "reports/AuditSampleReport.h"
#include "reports/ReportRules.h"
#include "reports/SectorAct.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <optional>

namespace ostrel::SectorCommands {

namespace {

// Shorthand for the console's output stream, so each message below reads as one chain of values.
QTextStream& out()
{
    return consoleOut();
}

// The words as --name VALUE pairs; nullopt when one is unknown or has no value.
std::optional<QHash<QString, QString>> options(QStringList args, const QStringList& known)
{
    // Each name must be in known, must be followed by a word and may appear only once, so "--name
    // A --name B" gives nullopt rather than keeping the last value. The next word is always taken
    // as the value, even one that starts with "--": "--name --head" names the sector "--head". No
    // words at all give an empty hash, and callers that need values refuse it by checking its
    // size.
    QHash<QString, QString> values;
    while (!args.isEmpty()) {
        const QString name = args.takeFirst();
        if (!known.contains(name) || args.isEmpty() || values.contains(name))
            return std::nullopt;
        values.insert(name, args.takeFirst());
    }
    return values;
}

std::optional<int> sectorCode(const QString& text)
{
    bool ok = false;
    // Spaces around the number are ignored. The range check keeps only codes that fit a signed
    // 16-bit integer, so " 12 " gives 12, while "40000" and "12a" give nullopt.
    const int code = text.trimmed().toInt(&ok);
    if (!ok || code < -32768 || code > 32767)
        return std::nullopt;
    return code;
}

// Used when the words were well formed and only the code's value is wrong, so it returns 1 and the
// usage is not printed.
int badSector(const QString& text)
{
    consoleErr() << "Il codice del settore dev'essere un numero intero (indicato: \"" << text << "\")." << Qt::endl;
    return 1;
}

ReassessmentYear ordinaryYear(TdTabelle& tables, const QString& what)
{
    // Throws a database error naming the store file and the operation in what when the store is
    // not of the ordinary reassessment. Otherwise it returns the year, so the caller does not read
    // it again.
    const ReassessmentYear year = tables.reassessment();
    if (!year.isOrdinary())
        throw EDatabaseError(QStringLiteral("L'archivio '%1' è per il riaccertamento straordinario dei residui al "
                                            "31/12/2014: %2 è del riaccertamento ordinario.")
                                 .arg(QDir::toNativeSeparators(tables.DataSource), what));
    return year;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces path only on commit. A failed open, a
    // short write or a failed commit therefore leaves any earlier file as it was, and the error
    // thrown carries the file's own error text.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Impossibile scrivere il file '%1': %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
}

double euros(qint64 cents)
{
    // Cents to euros for JSON and printed amounts: 123456 cents gives 1234.56. The double is used
    // only for output.
    return double(cents) / 100.0;
}

} // namespace

int sectors(TdTabelle& tables, QStringList args)
{
    // Two forms: "list" with no further words, or "set CODE" with at least one option. Any other
    // verb, or "list" with extra words, gives -1.
    if (args.isEmpty())
        return -1;
    const QString verb = args.takeFirst();
    LocalStore& store = tables.cnOstrel;
    if (verb == u"list" && args.isEmpty()) {
        // The closed sectors are read once into a hash keyed by code, so each listed sector's
        // state is a lookup. A code missing from the hash is printed as open.
        const QHash<int, Sectors::Act> closed = Sectors::closedSectors(store);
        const QList<Sectors::Sector> all = Sectors::list(store);
        // No sectors is not an error: the hint is printed and the status stays 0.
        if (all.isEmpty())
            out() << "Nessun settore: importare prima i residui." << Qt::endl;
        for (const Sectors::Sector& s : all) {
            // Four tab-separated fields per line: code, name, head, state. An empty name or head
            // prints "-" so the field is never blank and the columns stay aligned.
            out() << s.code << '\t' << (s.name.isEmpty() ? QStringLiteral("-") : s.name) << '\t'
                  << (s.head.isEmpty() ? QStringLiteral("-") : s.head) << '\t'
                  << (closed.contains(s.code) ? Sectors::closedText(closed.value(s.code)) : QStringLiteral("aperto"))
                  << Qt::endl;
        }
        return 0;
    }
    if (verb != u"set" || args.isEmpty())
        return -1;
    const QString codeText = args.takeFirst();
    // The words after the code. "set 12" with no option is refused, so a set always carries at
    // least one value.
    const auto values = options(args, {QStringLiteral("--name"), QStringLiteral("--head")});
    if (!values || values->isEmpty())
        return -1;
    // The code is checked only after the options, so "set abc --bad x" prints the usage, not the
    // sector error.
    const auto code = sectorCode(codeText);
    if (!code)
        return badSector(codeText);
    // An option not given stays nullopt, while one given as an empty word becomes an empty string,
    // so Sectors::set receives the two cases as different values.
    std::optional<QString> name;
    std::optional<QString> head;
    if (values->contains(QStringLiteral("--name")))
        name = values->value(QStringLiteral("--name"));
    if (values->contains(QStringLiteral("--head")))
        head = values->value(QStringLiteral("--head"));
    Sectors::set(store, *code, name, head);
    // The label is read back from the store after the set, so the line shows what was recorded.
    out() << "Settore registrato: " << Sectors::find(store, *code)->label() << Qt::endl;
    return 0;
}

int signOff(TdTabelle& tables, QStringList args)
{
    // All four options are required. options already refuses unknown or repeated names, and the
    // size check refuses a missing one.
    const auto values = options(args, {QStringLiteral("--sector"), QStringLiteral("--act-number"),
                                       QStringLiteral("--date"), QStringLiteral("--out")});
    if (!values || values->size() != 4)
        return -1;
    const QString file = values->value(QStringLiteral("--out"));
    // The extension is compared in lower case, so "ATTO.PDF" is accepted; the file name itself is
    // passed on as given.
    const QString lower = file.toLower();
    if (!(lower.endsWith(u".pdf") || lower.endsWith(u".rtf") || lower.endsWith(u".xlsx")))
        return -1;
    const auto code = sectorCode(values->value(QStringLiteral("--sector")));
    if (!code)
        return badSector(values->value(QStringLiteral("--sector")));
    const QString dateText = values->value(QStringLiteral("--date"));
    // Only the ISO form is accepted: "2025-02-30" or "30/01/2025" give an invalid date, an error
    // line and status 1.
    const QDate date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        consoleErr() << "La data dell'atto \"" << dateText << "\" non è valida: indicarla come AAAA-MM-GG." << Qt::endl;
        return 1;
    }
    // Checked only after every word is valid, so wrong words print the usage even on an
    // extraordinary store.
    const ReassessmentYear year = ordinaryYear(tables, QStringLiteral("la firma dei settori"));
    // The act is recorded with the output file. The returned act carries the record id, signer,
    // SHA-256 fingerprint and any replaced record, all of which are printed below.
    const Sectors::Act act = SectorAct::signOff(tables.cnOstrel, year, *code,
                                                values->value(QStringLiteral("--act-number")), date, file);
    out() << "Atto " << act.reference() << " del settore " << act.sector << " firmato da " << act.user
          << " e registrato (registrazione " << act.id << ", impronta SHA-256 " << act.sha256 << "): "
          << QDir::toNativeSeparators(file) << Qt::endl;
    // This extra line is printed only when the act reports a replaced record.
    if (act.replaces)
        out() << "Sostituisce l'atto della registrazione " << *act.replaces << '.' << Qt::endl;
    out() << "I residui del settore " << act.sector << " non si possono più modificare finché non viene riaperto."
          << Qt::endl;
    return 0;
}

int reopen(TdTabelle& tables, QStringList args)
{
    // Both options are required, and the reason is passed on as given.
    const auto values = options(args, {QStringLiteral("--sector"), QStringLiteral("--reason")});
    if (!values || values->size() != 2)
        return -1;
    const auto code = sectorCode(values->value(QStringLiteral("--sector")));
    if (!code)
        return badSector(values->value(QStringLiteral("--sector")));
    // The act returned is the one that is no longer in force. Its reference and the user who
    // reopened it go into the message.
    const Sectors::Act act = Sectors::reopen(tables.cnOstrel, *code, values->value(QStringLiteral("--reason")));
    out() << "Settore " << act.sector << " riaperto da " << act.reopenedBy << " (atto " << act.reference()
          << " non più in vigore): i suoi residui si possono modificare e va firmato un nuovo atto." << Qt::endl;
    return 0;
}

int verifyAct(TdTabelle& tables, QStringList args)
{
    // Exactly one word, the file, which must not look like an option: "verify-act --x" prints the
    // usage.
    if (args.size() != 1 || args[0].startsWith(u'-'))
        return -1;
    const SectorAct::Verification v = SectorAct::verify(tables.cnOstrel, args[0]);
    out() << v.message << Qt::endl;
    // The message is printed in every case. The status is 0 only when the act is on record, is the
    // current one and the residues still match it, so a script can test the exit code.
    return v.onRecord && v.current && v.residuesMatch ? 0 : 1;
}

int progress(TdTabelle& tables, QStringList args)
{
    // removeAll returns how many copies it removed, so a missing or repeated --by-sector is
    // refused.
    if (args.removeAll(QStringLiteral("--by-sector")) != 1)
        return -1;
    // Every --json is removed, so any word left over is an unknown one and gives -1.
    const bool json = args.removeAll(QStringLiteral("--json")) == 1;
    if (!args.isEmpty())
        return -1;
    const ReassessmentYear year = ordinaryYear(tables, QStringLiteral("l'avanzamento per settore"));
    const QList<Sectors::Standing> standings = Sectors::standings(tables.cnOstrel, year);
    if (json) {
        QJsonArray rows;
        for (const Sectors::Standing& s : standings) {
            QJsonObject row{{"settore", s.sector.code},
                            {"nome", s.sector.name},
                            {"responsabile", s.sector.head},
                            {"residui", s.residues},
                            {"riaccertati", s.residues - s.todo},
                            {"da_riaccertare", s.todo},
                            {"importo", euros(s.amountCents)},
                            {"eliminato", euros(s.eliminatedCents)},
                            {"reimputato", euros(s.reimputedCents)},
                            {"mantenuto", euros(s.keptCents)},
                            {"da_assegnare", euros(s.todoCents)},
                            {"vecchi_senza_motivazione", s.oldWithoutMotivation},
                            {"firmato", s.signedAct.has_value()}};
            // The signing keys are added only for a signed sector, so an unsigned row has firmato
            // false and no firmato_da, firmato_il, numero_atto or data_atto.
            if (s.signedAct) {
                row["firmato_da"] = s.signedAct->user;
                row["firmato_il"] = s.signedAct->recordedAt;
                row["numero_atto"] = s.signedAct->number;
                row["data_atto"] = s.signedAct->date.toString(Qt::ISODate);
            }
            rows.append(row);
        }
        // Compact form: the whole array on one line, followed by a newline.
        out() << QJsonDocument(rows).toJson(QJsonDocument::Compact) << Qt::endl;
        return 0;
    }
    // One text line per sector, then the store-wide signing summary.
    for (const Sectors::Standing& s : standings)
        out() << "Settore " << s.sector.label() << ": residui " << s.residues << ", da riaccertare " << s.todo
              << ", eliminati " << formatAmount(euros(s.eliminatedCents)) << ", reimputati "
              << formatAmount(euros(s.reimputedCents)) << ", mantenuti " << formatAmount(euros(s.keptCents)) << ", "
              << (s.signedAct ? Sectors::closedText(*s.signedAct) : QStringLiteral("non firmato")) << Qt::endl;
    out() << Sectors::signingSummary(tables.cnOstrel, year) << Qt::endl;
    return 0;
}

int auditSample(TdTabelle& tables, QStringList args)
{
    // All three options are required.
    const auto values = options(args, {QStringLiteral("--size"), QStringLiteral("--seed"), QStringLiteral("--out")});
    if (!values || values->size() != 3)
        return -1;
    const QString file = values->value(QStringLiteral("--out"));
    const QString lower = file.toLower();
    // The format is picked from the lower-cased extension, the same way as the branch below.
    if (!(lower.endsWith(u".pdf") || lower.endsWith(u".xlsx") || lower.endsWith(u".json")))
        return -1;
    bool sizeOk = false;
    bool seedOk = false;
    const int size = values->value(QStringLiteral("--size")).toInt(&sizeOk);
    const quint64 seed = values->value(QStringLiteral("--seed")).toULongLong(&seedOk);
    // The size must be a number from 1 to 100000 and the seed must parse as an unsigned 64-bit
    // number. Either failure prints both given values and returns 1.
    if (!sizeOk || size < 1 || size > 100000 || !seedOk) {
        consoleErr() << "Il campione va chiesto con --size da 1 a 100000 e --seed un numero intero non negativo "
                        "(indicati: \""
                     << values->value(QStringLiteral("--size")) << "\", \"" << values->value(QStringLiteral("--seed"))
                     << "\")." << Qt::endl;
        return 1;
    }
    const ReassessmentYear year = ordinaryYear(tables, QStringLiteral("il campione del revisore"));
    LocalStore& store = tables.cnOstrel;
    AuditSample::Sample sample;
    {
        // One snapshot: the hash printed is that of the residues drawn.
        StoreTransaction transaction(store);
        // The transaction ends with this block, before any file is written, so the writing runs
        // outside it.
        sample = AuditSample::draw(store, size, seed);
    }
    // JSON bytes go through writeBytes, the spreadsheet is written by its own writer, and PDF goes
    // through a bound report.
    if (lower.endsWith(u".json")) {
        writeBytes(file, sample.toJson(year));
    } else if (lower.endsWith(u".xlsx")) {
        AuditSampleReport::writeXlsx(store, sample, year, file);
    } else {
        Report report;
        AuditSampleReport::bind(report, store, sample, year);
        // A non-empty text from missingTemplate is thrown as a report error before prepare, so no
        // PDF is written without its template.
        if (const QString missing = ReportRules::missingTemplate(report); !missing.isEmpty())
            throw EReportError(missing);
        report.prepare()->writePdf(file);
    }
    // The seed and the residues' hash are printed with the file, so the same sample can be drawn
    // again and compared.
    out() << "Campione di " << sample.items.size() << " residui su " << sample.population << " (seme " << seed
          << ", impronta dei residui " << sample.residuesHash << "): " << QDir::toNativeSeparators(file) << Qt::endl;
    return 0;
}

} // namespace ostrel::SectorCommands
