#pragma once

#include <QString>
#include <cstdio>

class QTextStream;

namespace ostrel {

// Whether standard error is a terminal someone watches (not a file or pipe).
bool standardErrorIsTerminal();

// Text for standard output or standard error. On a Windows console it goes
// through the wide console API, so that "€" and accents show whatever the
// console's code page; to a file or a pipe, and elsewhere, it is written as
// UTF-8 bytes, unchanged.
void writeConsole(FILE* stream, const QString& text);
// A stream over standard output / standard error that writes so; one each
// for the whole run. Qt::endl and Qt::flush hand the text on.
QTextStream& consoleOut();
QTextStream& consoleErr();

// From now on Ctrl+C (and a polite request to end) only raise a flag that
// a long run looks at, so that it can stop cleanly instead of dying.
void catchInterrupt();
bool interrupted();

} // namespace ostrel
