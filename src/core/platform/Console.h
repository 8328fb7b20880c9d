#pragma once

namespace ostrel {

// Whether standard error is a terminal someone watches (not a file or pipe).
bool standardErrorIsTerminal();

// From now on Ctrl+C (and a polite request to end) only raise a flag that
// a long run looks at, so that it can stop cleanly instead of dying.
void catchInterrupt();
bool interrupted();

} // namespace ostrel
