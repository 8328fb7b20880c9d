/*
 * Writes text to standard output and standard error. On a Windows console it goes through the wide
 * console API; otherwise it goes out as UTF-8 bytes. It also turns Ctrl+C and termination requests
 * into a flag. writeConsole serves one-off texts, while consoleOut and consoleErr wrap a
 * ConsoleDevice in a QTextStream that is created on first use and kept for the run.
 */
#include "Console.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QTextStream>
#include <QtGlobal>
#include <atomic>
#include <csignal>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace ostrel {

namespace {

std::atomic<bool> g_interrupted{false};

// Only sets the flag. interrupted() reads it, and nothing here clears it.
void onInterrupt(int)
{
    g_interrupted = true;
}

#ifdef Q_OS_WIN
// The console behind the stream, or null when it goes to a file or a pipe.
HANDLE consoleOf(FILE* stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a redirected stream yields null and
    // takes the byte path.
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

bool writeWide(HANDLE console, const QString& text)
{
    const auto* data = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        // The console API takes a limited amount at a time.
        const DWORD chunk = DWORD(qMin<qsizetype>(left, 8192));
        DWORD written = 0;
        // A call that writes nothing counts as failure, which ends the loop instead of repeating
        // it; the caller then writes UTF-8 bytes.
        if (!WriteConsoleW(console, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}
#endif

void writeBytes(FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// QTextStream writes UTF-8 into it; a character cut between two writes is
// joined again before it reaches the console.
class ConsoleDevice : public QIODevice {
public:
    explicit ConsoleDevice(FILE* stream) : m_stream(stream) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
#ifdef Q_OS_WIN
        if (HANDLE console = consoleOf(m_stream)) {
            // Flushing first sends out whatever the C stream already buffered before the wide
            // text, which keeps the output in order.
            std::fflush(m_stream);
            if (writeWide(console, m_decoder.decode(QByteArrayView(data, length))))
                return length;
        }
#endif
        writeBytes(m_stream, QByteArray::fromRawData(data, length));
        std::fflush(m_stream);
        return length;
    }

private:
    FILE* m_stream;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

} // namespace

bool standardErrorIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void writeConsole(FILE* stream, const QString& text)
{
#ifdef Q_OS_WIN
    if (HANDLE console = consoleOf(stream)) {
        std::fflush(stream);
        if (writeWide(console, text))
            return;
    }
#endif
    writeBytes(stream, text.toUtf8());
    std::fflush(stream);
}

QTextStream& consoleOut()
{
    static ConsoleDevice device(stdout);
    static QTextStream stream(&device);
    return stream;
}

QTextStream& consoleErr()
{
    static ConsoleDevice device(stderr);
    static QTextStream stream(&device);
    return stream;
}

void catchInterrupt()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted()
{
    return g_interrupted;
}

} // namespace ostrel
