#include "ResidueCsvImport.h"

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

namespace ostrel {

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
    const QString reading = QStringLiteral("Lettura del file dei residui");
    m_feedback.progress(reading, 0, 1);
    const ResidueCsv::Result read = ResidueCsv::read(m_path, year, [&](qint64 done, qint64 total) {
        m_feedback.progress(reading, int(done >> 10), int(std::max<qint64>(1, total >> 10)));
        if (m_feedback.cancelled())
            throw EAbort();
    });
    if (!read.errors.isEmpty())
        throw EConvertError(lineErrorsMessage(file, read.errors));
    if (m_feedback.cancelled())
        throw EAbort();

    const QString writing = QStringLiteral("Scrittura dei residui");
    const auto question = [&] {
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
    QString copy;
    try {
        copy = askedWrite(m_tables.cnOstrel, m_feedback, question, [&] {
            YearStore::replaceResidues(m_tables.cnOstrel, read.records, [&](int done, int total) {
                m_feedback.progress(writing, done, total);
                if (m_feedback.cancelled())
                    throw EAbort();
            });
        });
    } catch (const EAbort&) {
        throw;
    } catch (const Error& e) {
        throw Error(e.className(),
                    QStringLiteral("Importazione del file '%1' annullata, nessun dato è stato modificato: %2")
                        .arg(file, e.message()));
    }
    for (const ResidueKind kind : ResidueKind::both()) {
        m_rows[kind.isRevenue() ? 0 : 1] = int(std::count_if(
            read.records.begin(), read.records.end(), [kind](const ResidueRecord& r) { return r.tipo == kind; }));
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
