#pragma once

#include <QString>

namespace ostrel {

class DataSet;
class LocalStore;

// The authority's name and the resolution's reference: the one row of
// tEnte, printed in the headers of the attachments and the listings; empty
// while nothing was typed.
struct Authority {
    QString name;
    QString resolution;

    // tEnte is opened when it is closed.
    static Authority read(DataSet& tEnte);
    static Authority read(LocalStore* store);
};

} // namespace ostrel
