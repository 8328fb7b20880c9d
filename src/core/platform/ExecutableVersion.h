#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace ostrel {

// The fixed file version of a version resource: two words, most significant
// first, each holding two 16-bit parts (1.0.8.0 is 0x00010000, 0x00080000).
struct FileVersion {
    quint32 mostSignificant = 0;
    quint32 leastSignificant = 0;
};

// The file version of the running program's own executable, none when the
// file has no version resource. Elsewhere than on Windows: the version the
// build wrote into the program.
std::optional<FileVersion> executableFileVersion();

// "major.minor.release" of a file version (the build number left out); empty
// for none.
QString versionText(const std::optional<FileVersion>& version);

} // namespace ostrel
