/*
 * Reads the authority name and the resolution reference from tEnte, either from a data set the
 * caller holds or through a temporary read-only one on the store; an empty table yields two empty
 * strings.
 */
#include "Authority.h"

#include "core/platform/DataSet.h"

namespace ostrel {

Authority Authority::read(DataSet& tEnte)
{
    if (!tEnte.isActive())
        tEnte.open();
    if (tEnte.isEmpty())
        return {};
    // Its one row, where the cursor is.
    return {tEnte.fieldByName(QStringLiteral("Ente")).asString(),
            tEnte.fieldByName(QStringLiteral("Deliberazione")).asString()};
}

Authority Authority::read(LocalStore* store)
{
    DataSet tEnte(QStringLiteral("tEnte"), store);
    tEnte.setSql({QStringLiteral("SELECT Ente, Deliberazione FROM tEnte")});
    tEnte.setReadOnly(true);
    return read(tEnte);
}

} // namespace ostrel
