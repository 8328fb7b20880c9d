#pragma once

#include <QString>

namespace ostrel {

class LocalStore;

// A whole store moved between a local file and a server: the residues with
// their splits, the funds, the authority and the exports on record.
namespace StoreTransfer {

// What was moved, by table.
struct Moved {
    int revenues = 0;
    int expenditures = 0;
    int exports = 0;
};

// Writes the content of the local store `file` into the store on a server
// `server`, in one transaction that the officers see whole: refused when the
// server holds residues, unless `replace`. Both must be of this program's
// format. The rows keep their keys and get one new version. Throws.
Moved push(LocalStore& file, LocalStore& server, bool replace);

// Writes a new local store at `path` (refused when it exists) holding what
// the store on `server` holds, read in one snapshot. Throws.
Moved pull(LocalStore& server, const QString& path);

} // namespace StoreTransfer
} // namespace ostrel
