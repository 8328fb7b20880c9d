#pragma once

#include <QStringView>

struct sqlite3;

namespace ostrel {

// LIKE with "%" and "_" that ignores case for every letter, accented ones
// included (the store's own LIKE folds ASCII only).
bool likeMatch(QStringView pattern, QStringView text, char32_t escape = 0);

// Replaces the store's like() and upper() with Unicode-aware versions, and
// adds numero_iniziale(), the whole number a text begins with, and
// ostrel_utente() and ostrel_programma(), who writes and with what.
void installStoreFunctions(sqlite3* db);

} // namespace ostrel
