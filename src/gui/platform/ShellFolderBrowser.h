#pragma once

#include <QString>

class QWidget;

namespace ostrel {

#ifdef Q_OS_WIN
// The Windows shell's folder browser (SHBrowseForFolderW) owned by owner's
// window, opening on initialFolder ("\\" is the network); flags are the
// BROWSEINFO flags. The chosen item's file-system path, "\" when it has none,
// empty when cancelled.
QString shellBrowseForFolder(QWidget* owner, const QString& title, const QString& initialFolder,
                             unsigned flags);
#endif

} // namespace ostrel
