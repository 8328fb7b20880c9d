#pragma once

#include <QString>

namespace ostrel {

// The folder of the guide's HTML pages: "guida" beside the executable (the
// Windows installation and the build), else where a Linux installation puts
// it ("../share/ostrel/guida").
QString guideFolder();

} // namespace ostrel
