/*
 * Runs tools as child processes and reports their wall time, output, exit and peak memory, and
 * also this process's own peak. runTool does every launch; runMeasured and toolPeakMegabytes wrap
 * the tool in /usr/bin/time -f %M -o FILE and read the peak resident size, in kilobytes, from that
 * file. Each peak is NaN where /usr/bin/time is missing, the report file cannot be opened, or its
 * last line is not a number. printResult writes NaN figures as empty fields.
 */
#include "Measure.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <cmath>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace ostrel::bench {

// On Windows this is the peak working set, NaN when the query fails; elsewhere it is ru_maxrss.
double peakMegabytes()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return NAN;
    return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux counts ru_maxrss in kilobytes.
    return double(usage.ru_maxrss) / 1024.0;
#endif
}

ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input,
                const QStringList& environment, bool keepOutput)
{
    QProcess process;
    // Output sent to the null device is not held in this process's memory.
    if (!keepOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& setting : environment)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        process.setProcessEnvironment(env);
    }
    ToolRun result;
    QElapsedTimer timer;
    // The clock starts before the launch, so the time includes process start and writing the
    // input.
    timer.start();
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    // Closed even with no input, so a tool that reads standard input sees its end instead of
    // waiting.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    // A crash gives -1, so it is told apart from any code the tool returns on its own.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (process.error() == QProcess::FailedToStart)
        fprintf(stderr, "%s: cannot start\n", qPrintable(program));
    return result;
}

MeasuredRun runMeasured(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    MeasuredRun run;
    const QString time = QStringLiteral("/usr/bin/time");
    QTemporaryFile report;
    if (!QFile::exists(time) || !report.open()) {
        // The cast fills the ToolRun part of run; peakMegabytes is then set on its own.
        static_cast<ToolRun&>(run) = runTool(program, arguments, {}, environment, false);
        run.peakMegabytes = NAN;
        return run;
    }
    static_cast<ToolRun&>(run) =
        runTool(time, QStringList{"-f", "%M", "-o", report.fileName(), program} + arguments, {}, environment, false);
    bool ok = false;
    const QList<QByteArray> lines = report.readAll().trimmed().split('\n');
    // %M is in kilobytes: a last line of 204800 gives 200 MB.
    const double kilobytes = lines.last().trimmed().toDouble(&ok);
    run.peakMegabytes = ok ? kilobytes / 1024.0 : NAN;
    return run;
}

double toolPeakMegabytes(const QString& program, const QStringList& arguments, const QByteArray& input,
                         const QStringList& environment)
{
    const QString time = QStringLiteral("/usr/bin/time");
    if (!QFile::exists(time))
        return NAN;
    QTemporaryFile report;
    if (!report.open())
        return NAN;
    // Only the peak is kept; this run's time and exit are dropped.
    runTool(time, QStringList{"-f", "%M", "-o", report.fileName(), program} + arguments, input, environment, false);
    bool ok = false;
    // The last line: earlier ones carry the tool's exit status when it failed.
    const QList<QByteArray> lines = report.readAll().trimmed().split('\n');
    const double kilobytes = lines.last().trimmed().toDouble(&ok);
    return ok ? kilobytes / 1024.0 : NAN;
}

void printResult(const QString& operation, const QString& scale, double ours, double reference,
                 double peak, double referencePeak, const QString& target)
{
    auto figure = [](double value, int decimals) {
        // NaN becomes an empty field; otherwise 1.5 with 6 decimals gives "1.500000" and 12.345
        // with 1 gives "12.3".
        return std::isnan(value) ? QString() : QString::number(value, 'f', decimals);
    };
    printf("RESULT\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", qPrintable(operation), qPrintable(scale),
           qPrintable(figure(ours, 6)), qPrintable(figure(reference, 6)), qPrintable(figure(peak, 1)),
           qPrintable(figure(referencePeak, 1)), qPrintable(target));
    // Flushed at once, so the line is not left in a buffer when stdout is a pipe.
    fflush(stdout);
}

} // namespace ostrel::bench
