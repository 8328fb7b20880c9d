/*
 * Parses the text a change notice carries into a StoreChange, or returns nullopt for anything not
 * in the expected form, never a partial change.
 */
#include "StoreChange.h"

namespace ostrel {

std::optional<StoreChange> StoreChange::parse(const QString& payload)
{
    // Runs of spaces are tolerated, but there must be exactly a table, a one-letter kind and a row
    // list.
    const QStringList parts = payload.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 3 || parts[1].size() != 1)
        return std::nullopt;
    StoreChange change;
    change.table = parts[0].toLower();
    switch (parts[1][0].unicode()) {
    case 'I':
        change.kind = Kind::Inserted;
        break;
    case 'U':
        change.kind = Kind::Updated;
        break;
    case 'D':
        change.kind = Kind::Deleted;
        break;
    case 'T':
        change.kind = Kind::Emptied;
        break;
    default:
        return std::nullopt;
    }
    // "*" sets many and leaves ids and versions empty.
    if (parts[2] == u"*") {
        change.many = true;
        return change;
    }
    // "tResidui U 12:3,15" gives ids [12, 15] and versions [3, 0]: a row without a colon gets
    // version 0; an empty row, as in "12,", fails the number and rejects the whole text.
    for (const QString& row : parts[2].split(u',')) {
        const qsizetype colon = row.indexOf(u':');
        bool idOk = false, versionOk = false;
        const qint64 id = row.left(colon).toLongLong(&idOk);
        const qint64 version = colon < 0 ? 0 : row.mid(colon + 1).toLongLong(&versionOk);
        if (!idOk || (colon >= 0 && !versionOk))
            return std::nullopt;
        change.ids.append(id);
        change.versions.append(version);
    }
    return change;
}

} // namespace ostrel
