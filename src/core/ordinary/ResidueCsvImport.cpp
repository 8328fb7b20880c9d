#include "ResidueCsvImport.h"

#include "core/sectors/Sectors.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/app/WorkFolder.h"
#include "core/ordinary/AskedWrite.h"
#include "core/ordinary/ResidueCsv.h"
#include "core/ordinary/YearStore.h"
#include "core/platform/Errors.h"
#include "core/platform/Money.h"
#include "core/platform/OperationFeedback.h"

#include <QDir>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel {

namespace {

using Chunk = std::vector<ResidueRecord>;

// The residues checked so far, handed in chunks from the thread that reads
// the file to the one that writes them, which lets each go once written
// (the write runs once: the question comes before it).
class Residues {
public:
    void add(std::unique_ptr<Chunk> chunk, qint64 done)
    {
        std::lock_guard lock(m_mutex);
        m_chunks.push_back(std::move(chunk));
        m_done = done;
        m_changed.notify_all();
    }
    void finish(QList<LineError> errors, std::exception_ptr failure)
    {
        std::lock_guard lock(m_mutex);
        m_errors = std::move(errors);
        m_failure = failure;
        m_finished = true;
        m_changed.notify_all();
    }
    // Chunk `index` once it is there; nullptr after the last one, or while
    // it is still being read when `wait` runs out.
    const Chunk* chunk(size_t index, std::chrono::milliseconds wait, bool* last)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, wait, [&] { return index < m_chunks.size() || m_finished; });
        *last = m_finished && index >= m_chunks.size();
        return index < m_chunks.size() ? m_chunks[index].get() : nullptr;
    }
    void waitFinished()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_finished; });
    }
    void release(size_t index)
    {
        std::unique_ptr<Chunk> written; // freed outside the lock
        {
            std::lock_guard lock(m_mutex);
            written = std::move(m_chunks[index]);
        }
    }
    qint64 done()
    {
        std::lock_guard lock(m_mutex);
        return m_done;
    }
    // After finish: the file's refusal, or its wrong lines.
    std::exception_ptr failure() const { return m_failure; }
    const QList<LineError>& errors() const { return m_errors; }
    bool anyError()
    {
        std::lock_guard lock(m_mutex);
        return m_anyError;
    }
    void setAnyError()
    {
        std::lock_guard lock(m_mutex);
        m_anyError = true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    qint64 m_done = 0;
    bool m_finished = false;
    bool m_anyError = false;
    QList<LineError> m_errors;
    std::exception_ptr m_failure;
};

constexpr size_t kChunk = 2048;

} // namespace

ResidueCsvImport::ResidueCsvImport(TdTabelle& tables, OperationFeedback& feedback)
    : m_tables(tables), m_feedback(feedback), m_path(defaultFile())
{
}

QString ResidueCsvImport::defaultFile()
{
    return WorkFolder::file(QStringLiteral("residui.csv"));
}

void ResidueCsvImport::run()
{
    m_rows[0] = m_rows[1] = -1;
    const ReassessmentYear year = m_tables.reassessment();
    const QString file = QDir::toNativeSeparators(m_path);
    if (!year.isOrdinary())
        throw EDatabaseError(
            QStringLiteral("L'archivio '%1' è per il riaccertamento straordinario dei residui al 31/12/2014, i cui "
                           "residui vengono dai due file di testo (97RIAE14.TXT e 97RIAU14.TXT): il file CSV '%2' "
                           "si importa in un archivio per il riaccertamento ordinario, creato con ostrelctl "
                           "create-store ARCHIVIO --year ESERCIZIO. Nessun dato è stato modificato.")
                .arg(QDir::toNativeSeparators(m_tables.cnOstrel.dataSource()), file));
    const QString importing = QStringLiteral("Importazione dei residui");
    m_feedback.progress(importing, 0, 1);
    // The file itself refused before anything else.
    auto reader = std::make_unique<ResidueCsv::Reader>(m_path, year);
    const qint64 total = std::max<qint64>(1, reader->total());

    // Read and checked on a thread of its own while the residues already
    // checked are written: the two take the time of the longer. A wrong
    // line anywhere rolls the whole write back.
    Residues residues;
    std::atomic<bool> stop{false};
    std::thread reading([&] {
        QList<LineError> errors;
        std::exception_ptr failure;
        try {
            auto chunk = std::make_unique<Chunk>();
            chunk->reserve(kChunk);
            ResidueRecord record;
            qsizetype errorsSeen = 0;
            while (!stop && reader->next(record)) {
                chunk->push_back(std::move(record));
                if (reader->errors().size() != errorsSeen) {
                    errorsSeen = reader->errors().size();
                    residues.setAnyError();
                }
                if (chunk->size() == kChunk) {
                    residues.add(std::move(chunk), reader->done());
                    chunk = std::make_unique<Chunk>();
                    chunk->reserve(kChunk);
                }
            }
            if (!reader->errors().isEmpty())
                residues.setAnyError();
            residues.add(std::move(chunk), reader->done());
            errors = reader->errors();
        } catch (...) {
            failure = std::current_exception();
        }
        // Its table of the keys seen goes here, beside the writing.
        reader.reset();
        residues.finish(std::move(errors), failure);
    });
    const auto stopReading = [&] {
        stop = true;
        residues.waitFinished();
        reading.join();
    };

    const auto tellProgress = [&] {
        m_feedback.progress(importing, int(residues.done() >> 10), int(total >> 10));
        if (m_feedback.cancelled())
            throw EAbort();
    };
    const auto question = [&] {
        Sectors::refuseAnyClosed(m_tables.cnOstrel, QStringLiteral("L'importazione"));
        const YearStore::Work work = YearStore::typedWork(m_tables.cnOstrel, year);
        if (!work.any())
            return QString();
        QStringList tables;
        for (const ResidueKind kind : ResidueKind::both()) {
            const int i = kind.isRevenue() ? 0 : 1;
            if (work.residues[i] > 0)
                tables.append(QStringLiteral("nella tabella %1 %2 residui riaccertati, per %3 ripartiti")
                                  .arg(kind.table())
                                  .arg(work.residues[i])
                                  .arg(formatAmount(work.amount[i])));
        }
        return QStringLiteral("L'archivio contiene lavoro già registrato: %1. L'importazione sostituisce i residui "
                              "con quelli del file e quel lavoro resta solo nella copia dell'archivio che viene "
                              "fatta prima. Proseguo?")
            .arg(tables.join(QStringLiteral("; ")));
    };
    int written[2] = {0, 0};
    // The sectors' heads counted as written: the store holds just these residues.
    Sectors::HeadCounts heads;
    const auto write = [&] {
        YearStore::ResidueWriter writer(m_tables.cnOstrel);
        written[0] = written[1] = 0;
        heads.clear();
        bool last = false;
        for (size_t index = 0; !last;) {
            tellProgress();
            const Chunk* chunk = residues.chunk(index, std::chrono::milliseconds(100), &last);
            if (!chunk)
                continue;
            // After a wrong line nothing will be kept: only its fellows are looked for.
            if (!residues.anyError())
                for (const ResidueRecord& r : *chunk) {
                    writer.write(r);
                    ++written[r.tipo.isRevenue() ? 0 : 1];
                    ++heads[r.settore][r.responsabile];
                }
            residues.release(index++);
        }
        if (residues.failure())
            std::rethrow_exception(residues.failure());
        if (!residues.errors().isEmpty())
            throw EConvertError(lineErrorsMessage(file, residues.errors()));
        writer.finish();
        Sectors::fillFromHeads(m_tables.cnOstrel, heads);
    };
    QString copy;
    try {
        copy = askedWrite(m_tables.cnOstrel, m_feedback, question, write);
    } catch (const EAbort&) {
        stopReading();
        throw;
    } catch (const EConvertError&) {
        stopReading();
        throw; // the wrong lines, said as they are
    } catch (const EInOutError&) {
        stopReading();
        throw; // the file, or the copy, said as it is
    } catch (const Error& e) {
        stopReading();
        throw Error(e.className(),
                    QStringLiteral("Importazione del file '%1' annullata, nessun dato è stato modificato: %2")
                        .arg(file, e.message()));
    } catch (...) {
        stopReading();
        throw;
    }
    reading.join();
    for (const ResidueKind kind : ResidueKind::both()) {
        m_rows[kind.isRevenue() ? 0 : 1] = written[kind.isRevenue() ? 0 : 1];
        // The data module's cursors only append: read again, they hold no row.
        DataSet& table = m_tables.table(kind);
        table.cancel();
        table.close();
        table.open();
    }
    if (!copy.isEmpty())
        m_feedback.tell(OperationFeedback::Notice::Information, StoreCopies::copyMessage(copy));
}

} // namespace ostrel
