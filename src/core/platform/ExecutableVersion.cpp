/*
 * Finds the running program's file version, on Windows from the version resource of its own
 * executable, elsewhere from the version numbers the build wrote in, and turns it into
 * major.minor.release text.
 */
#include "ExecutableVersion.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <vector>
#else
#include "core/platform/Version.h"
#endif

namespace ostrel {

std::optional<FileVersion> executableFileVersion()
{
#ifdef Q_OS_WIN
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A length reaching the buffer's size means the path was cut, so it returns none as for a
    // failed call.
    if (length == 0 || length >= path.size())
        return std::nullopt;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path.data(), 0, size, block.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // The root block holds the VS_FIXEDFILEINFO; a block shorter than that structure is refused.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize)
        || fixedSize < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    return FileVersion{fixed->dwFileVersionMS, fixed->dwFileVersionLS};
#else
    // The patch goes to the high half of the second word, the build part left zero: 1.0.8 gives
    // 0x00010000, 0x00080000.
    return FileVersion{quint32(OSTREL_VERSION_MAJOR) << 16 | quint32(OSTREL_VERSION_MINOR),
                       quint32(OSTREL_VERSION_PATCH) << 16};
#endif
}

QString versionText(const std::optional<FileVersion>& version)
{
    if (!version)
        return QString();
    // Division and remainder by 65536 split each word into its halves: 0x00010000, 0x00080000
    // gives 1.0.8.
    return QStringLiteral("%1.%2.%3")
        .arg(version->mostSignificant / 65536)
        .arg(version->mostSignificant % 65536)
        .arg(version->leastSignificant / 65536);
}

} // namespace ostrel
