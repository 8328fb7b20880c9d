#pragma once

#include <QString>

namespace ostrel {

// The Qt file the program needs for the toolkit's own texts in Italian
// (standard buttons, the edits' context menu, file and print dialogs).
inline const char* const kQtTranslation = "qtbase_it";

// Installs Qt's Italian translation, looked for in Qt's translations folder,
// else in a "translations" folder beside the executable; returns the file
// loaded, empty when there is none (the toolkit's texts stay English).
QString installItalianTranslations();

} // namespace ostrel
