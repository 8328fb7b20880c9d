#pragma once

#include <QString>

namespace ostrel::WorkFolder {

// The fixed folder of the import files, the default store, the text export
// and the template fallback: the folder in OSTREL_WORKDIR (the tests' and the
// demo's), else "c:\btmp\" on Windows and $HOME/btmp/ elsewhere. Always ends
// with a separator.
QString path();
QString file(const QString& name);

} // namespace ostrel::WorkFolder
