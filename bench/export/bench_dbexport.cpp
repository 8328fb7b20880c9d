// Database export of generated quotas against the test accounting server,
// beside psql running the very statements the export sent, from a file, in
// the same run. Both end with a rollback, so the server is left as found.
//
//   OSTREL_TEST_ACCOUNTING_HOST=127.0.0.1:PORT bench_dbexport [QUOTAS]   (default 10000)
//
// Start a server of its own first:
//   OSTREL_ACCOUNTING_DIR=/tmp/ostrel-acc-bench scripts/accounting-server start

#include "Measure.h"
#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreSchema.h"
#include "core/demo/DemoResidues.h"
#include "core/export/DatabaseExport.h"
#include "core/import/ResidueImport.h"
#include "core/platform/OperationFeedback.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

// The same string serves as the settings file's user, as psql's -U user and, through PGPASSWORD,
// as psql's password.
const QString kUser = QStringLiteral("KESTRA481307");

// The hourglass marks the span from the first answer to the last question.
// Times the run from the hourglass to the final question, which it answers
// "No", so that the server keeps nothing.
class Stopwatch : public OperationFeedback {
public:
    // Every question other than the export's confirmation is kept in texts and answered yes, so
    // the export is not stopped before it reaches that confirmation.
    bool ask(Question question, const QString& text) override
    {
        if (question == Question::ConfirmDatabaseExport) {
            // The clock reads nanoseconds, and dividing by 1e9 gives seconds: 2,500,000,000 ns
            // becomes 2.5.
            elapsed = timer.nsecsElapsed() / 1e9;
            return false;
        }
        texts.append(text);
        return true;
    }
    // Notices are kept alongside the questions' texts, so main can print them if the export stops
    // before its confirmation.
    void tell(Notice, const QString& text) override { texts.append(text); }
    // Only busy set to true starts the timer, and a later true restarts it. A false is ignored, so
    // the clock runs on until the confirmation question.
    void setBusy(bool busy) override
    {
        if (busy)
            timer.start();
    }
    QElapsedTimer timer;
    double elapsed = 0;
    QStringList texts;
};

// Values go into the psql script in the form DatabaseExport::quoted gives them.
QString literal(const QString& value)
{
    return DatabaseExport::quoted(value);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for an argument that is not a number, so no quotas are generated.
    const int quotas = argc > 1 ? atoi(argv[1]) : 10000;
    const QString host = qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST");
    // Nothing runs without a server, because both the export and psql connect to this host.
    if (host.isEmpty()) {
        fprintf(stderr, "set OSTREL_TEST_ACCOUNTING_HOST to a test accounting server\n");
        return 1;
    }
    // QPSQL is set only when the variable is unset or empty, so a driver chosen by the caller is
    // kept.
    if (qEnvironmentVariableIsEmpty("OSTREL_ACCOUNTING_DRIVER"))
        qputenv("OSTREL_ACCOUNTING_DRIVER", "QPSQL");
    QTemporaryDir dir;
    // The work folder and the current directory are both the temporary folder, so the relative
    // "Ostrel.ini" below is written and read there.
    qputenv("OSTREL_WORKDIR", dir.path().toUtf8());
    QDir::setCurrent(dir.path());
    // Two quotas per residue, half revenues and half expenditures.
    const int residues = quotas / 4;
    // DemoResidues writes this count for each of the two tables. So 10000 quotas gives 2500 per
    // table, which is 5000 residues and 10000 quotas.
    DemoResidues::write(dir.path(), residues);
    const QString store = dir.filePath("dbOstrel.db");
    StoreSchema::createStore(store);
    SettingsFile::write("Ostrel.ini", store, host, kUser);
    TdTabelle tables("Ostrel.ini");
    tables.DataModuleCreate();
    OperationFeedback feedback;
    ResidueImport import(tables, feedback);
    for (const ResidueKind kind : ResidueKind::both())
        import.Importa(kind);
    // Each revenue gets two quotas, 30% and 20% of ImportoBak plus 1, so neither is zero even when
    // ImportoBak is. For example, 100.00 gives 31.00 and 21.00.
    tables.cnOstrel.exec("UPDATE tEntrate SET ResAnno2 = ROUND(ImportoBak * 0.3, 2) + 1, ResAnno3 = "
                         "ROUND(ImportoBak * 0.2, 2) + 1");
    // Id % 2 sets FlCop2 to 1 on odd ids and to 0 on even ones.
    tables.cnOstrel.exec("UPDATE tUscite SET ResAnno2 = ROUND(ImportoBak * 0.3, 2) + 1, FlCop2 = Id % 2, "
                         "ResOltre = ROUND(ImportoBak * 0.2, 2) + 1");

    // The chapters of the residues' own years, committed, for the copies.
    if (!tables.ApriKestra(host)) {
        fprintf(stderr, "cannot open the accounting session on %s\n", qPrintable(host));
        return 1;
    }
    // The table is emptied first, so the ids counted from 1 below cannot clash with rows left by
    // an earlier run.
    tables.acKestra.execute("DELETE FROM cfcapitolipeg");
    // A single counter runs across both tables, so revenue and expenditure chapters get distinct
    // ids.
    int id = 0;
    // The letter written as the third column is what tells revenue chapters from expenditure
    // chapters.
    for (const auto& [table, app] : {std::pair{"tEntrate", "E"}, std::pair{"tUscite", "S"}}) {
        // DISTINCT inserts each year, chapter and article once, however many residues share it.
        StoreRows q = tables.cnOstrel.exec(QStringLiteral("SELECT DISTINCT Anno, Cap, Art FROM %1").arg(table));
        while (q.next())
            tables.acKestra.execute(
                QStringLiteral("INSERT INTO cfcapitolipeg VALUES (%1, %2, '%3', %4, %5, 'N', 1, '1010100', "
                               "'V', 1, 1, 1, 1, 1, 1, 'G', 100, 100, 0, 0, 0, 100)")
                    .arg(++id)
                    .arg(q.value(0).toInt())
                    .arg(QLatin1String(app))
                    .arg(q.value(1).toInt())
                    .arg(q.value(2).toInt()));
    }
    // The chapters are committed so that they stay after the export's own work is rolled back.
    // They are deleted again at the end.
    tables.acKestra.commit();

    Stopwatch watch;
    DatabaseExport exporter(tables, "Ostrel");
    // Discarded is the only outcome expected: the export ran through to its confirmation and was
    // declined. Any other outcome means it stopped earlier, and the collected texts say where.
    const DatabaseExport::Outcome outcome = exporter.bbExportDbClick(watch);
    if (outcome != DatabaseExport::Outcome::Discarded) {
        fprintf(stderr, "the export did not run: %s\n", qPrintable(watch.texts.join(" / ")));
        return 1;
    }
    const double ours = watch.elapsed;

    // The same statements, the lookup with its values written in.
    QString script = QStringLiteral("\\set ON_ERROR_STOP 1\nBEGIN;\n");
    // ON_ERROR_STOP makes psql stop at the first failing statement and exit non-zero. The BEGIN
    // above and the ROLLBACK below leave the server unchanged.
    for (const ExecutedStatement& s : exporter.log()) {
        QString sql = s.sql;
        if (!s.parameters.isEmpty()) {
            // Placeholders are matched to parameters by position. A missing parameter gives an
            // empty QString, and parameters beyond the fifth are not written in.
            const QStringList names = {":Tipo", ":Anno", ":Capitolo", ":Articolo", ":FlCop"};
            for (int i = 0; i < names.size(); ++i)
                sql.replace(names[i], literal(s.parameters.value(i)));
        }
        script += sql + QStringLiteral(";\n");
    }
    script += QStringLiteral("ROLLBACK;\n");
    const QString file = dir.filePath("statements.sql");
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(script.toUtf8());
    out.close();

    const QStringList psqlArguments = {"-X", "-q", "-h", host.section(':', 0, 0), "-p", host.section(':', 1),
                                       "-U", kUser, "-d", "kestra", "-o", "/dev/null", "-f", file};
    const QStringList psqlEnvironment = {"PGPASSWORD=" + kUser};
    const ToolRun psql = runTool("psql", psqlArguments, {}, psqlEnvironment);
    const double theirs = psql.seconds;
    // A psql failure is reported, but its time is still printed.
    if (psql.exitCode != 0)
        fprintf(stderr, "psql: %s\n", psql.errors.constData());
    // psql runs the whole script a second time to measure its peak memory, and that run also ends
    // in ROLLBACK.
    const double theirPeak = toolPeakMegabytes("psql", psqlArguments, {}, psqlEnvironment);

    // The chapters committed before the export are removed, so the server is left as found.
    tables.acKestra.execute("DELETE FROM cfcapitolipeg");
    tables.acKestra.commit();
    printf("operation\tscale\tstatements\tours_s\treference_s\tratio\n");
    // The ratio is ours over psql's. For example, 1.2 s against 1.0 s gives 1.20, within the 1.30
    // target.
    printf("database export vs psql -f of the same statements\t%zu quotas\t%zu\t%.3f\t%.3f\t%.2f\n",
           exporter.commitments().size(), exporter.log().size(), ours, theirs, ours / theirs);
    printf("# target: ratio <= 1.30\n");
    printResult("database export, vs psql -f of the same statements",
                QStringLiteral("%1 quotas").arg(exporter.commitments().size()), ours, theirs, peakMegabytes(),
                theirPeak, "ratio<=1.3");
    return 0;
}
