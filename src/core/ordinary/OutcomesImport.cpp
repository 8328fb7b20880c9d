/*
 * Imports the outcomes of a filled worklist into an ordinary store. run starts reading the file on
 * a thread of its own, then hands askedWrite two callbacks: `question`, which waits for the read,
 * matches the file's keys against the stored residues, refuses the file when any line is wrong and
 * counts the registered outcomes it would change; and a writer that stores every row. The file
 * read, the matched residues and the count are kept in locals the two callbacks share, and the
 * counts are kept only once the write has returned.
 */
#include "OutcomesImport.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/ordinary/AskedWrite.h"
#include "core/ordinary/Worklist.h"
#include "core/ordinary/YearStore.h"
#include "core/platform/Errors.h"
#include "core/platform/Money.h"
#include "core/platform/OperationFeedback.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>

namespace ostrel {

namespace {

// Compares every field of the two outcomes, so that only a registered outcome the file really
// changes is counted as replaced; importing the same values again counts none.
bool sameOutcome(const Outcome& a, const Outcome& b)
{
    return a.eliminated == b.eliminated && a.cause == b.cause && a.reimputed == b.reimputed && a.kept == b.kept
           && a.doubtful == b.doubtful && a.motivation == b.motivation;
}

} // namespace

OutcomesImport::OutcomesImport(TdTabelle& tables, OperationFeedback& feedback)
    : m_tables(tables), m_feedback(feedback)
{
}

void OutcomesImport::run(const QString& path)
{
    // Reset first, so that a run that throws never shows the counts of an earlier run.
    m_rows = -1;
    m_replaced = 0;
    const ReassessmentYear year = m_tables.reassessment();
    const QString file = QDir::toNativeSeparators(path);
    // An extraordinary store is refused before the file is even opened.
    if (!year.isOrdinary())
        throw EDatabaseError(
            QStringLiteral("L'archivio '%1' è per il riaccertamento straordinario dei residui al 31/12/2014: gli "
                           "esiti dei settori (il file '%2') si leggono in un archivio per il riaccertamento "
                           "ordinario. Nessun dato è stato modificato.")
                .arg(QDir::toNativeSeparators(m_tables.cnOstrel.dataSource()), file));
    const QString reading = QStringLiteral("Lettura del file degli esiti");
    m_feedback.progress(reading, 0, 1);
    // The file read on a thread of its own while, under the store's write
    // lock, the residues are read: the two take the time of the longer.
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{1};
    std::atomic<bool> stop{false};
    // The lambdas capture locals of run by reference. That is sound because the future of
    // std::async waits for its thread in its destructor, and `reader` is destroyed before `done`,
    // `total` and `stop`.
    std::future<Worklist::ReadResult> reader = std::async(std::launch::async, [&] {
        return Worklist::read(path, year, [&](qint64 d, qint64 t) {
            done = d;
            total = t;
            // EAbort thrown here, on the reading thread, comes back out of reader.get().
            if (stop)
                throw EAbort();
        });
    });
    // Whatever ends the run early stops the reading too, not waited out.
    struct StopReading {
        std::atomic<bool>& stop;
        ~StopReading() { stop = true; }
    } stopReading{stop};
    std::optional<Worklist::ReadResult> read;
    // Polls every 100 ms and shows progress in KiB (>> 10) so the byte counts fit an int. The max
    // with 1 keeps the maximum above zero for files under 1 KiB. The result is cached in `read`,
    // so a later call returns at once.
    const auto fileRead = [&]() -> const Worklist::ReadResult& {
        while (!read) {
            if (reader.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
                read = reader.get(); // the file's own refusal thrown here
                break;
            }
            m_feedback.progress(reading, int(done >> 10), int(std::max<qint64>(1, total >> 10)));
            if (m_feedback.cancelled())
                stop = true;
        }
        // Also covers a cancel that comes just as the reading ends.
        if (stop || m_feedback.cancelled())
            throw EAbort();
        return *read;
    };

    QList<ResidueKey> keys;
    QHash<ResidueKey, YearStore::Stored> stored;
    int replaced = 0;
    // Every wrong line at once: those the file itself shows, and those the
    // residues of the store refuse.
    const auto refuseWrongLines = [&](QList<LineError> errors) {
        errors += Worklist::check(read->rows, year, [&](const ResidueKey& key) -> std::optional<OrdinaryResidue> {
            const auto it = stored.constFind(key);
            if (it == stored.cend())
                return std::nullopt;
            return it->residue;
        });
        if (errors.isEmpty())
            return;
        std::stable_sort(errors.begin(), errors.end(),
                         [](const LineError& a, const LineError& b) { return a.line < b.line; });
        throw EConvertError(lineErrorsMessage(file, errors));
    };
    // Under the lock: the residues as they are when the outcomes are written.
    const auto question = [&] {
        const YearStore::StoredRows rows(m_tables.cnOstrel);
        const Worklist::ReadResult& r = fileRead();
        // The keys are built only once, but `stored` and `replaced` are recomputed on every call,
        // so each call sees the store as it is.
        if (keys.isEmpty()) {
            keys.reserve(r.rows.size());
            for (const Worklist::Row& row : r.rows)
                keys.append(row.key);
        }
        stored = rows.match(keys);
        refuseWrongLines(r.errors);
        replaced = 0;
        Amount amount;
        for (const Worklist::Row& row : r.rows) {
            const YearStore::Stored& s = *stored.constFind(row.key);
            if (s.outcome && !sameOutcome(*s.outcome, row.outcome)) {
                ++replaced;
                // Sums what the replaced outcomes had split: two of 100,00 and 50,00 give 2
                // residues for 150,00.
                amount = amount + s.outcome->total();
            }
        }
        if (replaced == 0)
            return QString();
        return QStringLiteral("Il file '%1' cambia l'esito già registrato di %2 residui (per %3 ripartiti). "
                              "L'esito registrato resta solo nella copia dell'archivio che viene fatta prima. "
                              "Proseguo?")
            .arg(file)
            .arg(replaced)
            .arg(formatAmount(amount.toDouble()));
    };
    const QString writing = QStringLiteral("Scrittura degli esiti");
    // The returned text is the store copy's name; when it is empty no notice is given.
    const QString copy = askedWrite(m_tables.cnOstrel, m_feedback, question, [&] {
        YearStore::writeOutcomes(m_tables.cnOstrel, read->rows, stored, [&](int written, int rows) {
            m_feedback.progress(writing, written, rows);
            if (m_feedback.cancelled())
                throw EAbort();
        });
    });
    m_rows = int(read->rows.size());
    m_replaced = replaced;
    if (!copy.isEmpty())
        m_feedback.tell(OperationFeedback::Notice::Information, StoreCopies::copyMessage(copy));
}

} // namespace ostrel
