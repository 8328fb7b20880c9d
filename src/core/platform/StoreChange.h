#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ostrel {

// Rows of a residue table another officer changed, as the server's trigger
// tells every program open on the store: "<table> <I|U|D|T> <id:version,...>",
// or "*" in place of the rows when they are too many to list (an import).
struct StoreChange {
    enum class Kind { Inserted, Updated, Deleted, Emptied };

    QString table; // lower case
    Kind kind = Kind::Updated;
    QList<qint64> ids;
    QList<qint64> versions;
    // Too many rows to list: whatever is shown of the table may have changed.
    bool many = false;

    bool isTable(const QString& name) const { return table.compare(name, Qt::CaseInsensitive) == 0; }
    // Empty for a text not in that form.
    static std::optional<StoreChange> parse(const QString& payload);
};

} // namespace ostrel
