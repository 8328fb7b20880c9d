#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace ostrel {

// The two kinds of store: a local SQLite file, or a PostgreSQL database
// shared by the office.
enum class StoreKind { Sqlite, Postgres };

// A statement as one kind of store runs it.
struct StoreStatement {
    QString text;
    // The values given, with the patterns of LIKE lifted out of the text
    // among them, in the order of their placeholders.
    QVariantList values;
    // Lower-case name to its spelling, for every identifier the text names
    // (PostgreSQL gives result columns back folded to lower case).
    QHash<QString, QString> spellings;
};

// Where the two stores' SQL differs, written once. The program's SQL is
// written in the forms both accept (COALESCE, CASE, CAST, positive substr
// offsets, `?` placeholders, unquoted names); what remains is done here:
//
// - a LIKE's pattern written as a literal is bound as a value, so that what
//   is typed never becomes statement text on either store;
// - LIKE ignores the case of every letter, accented ones too: SQLite's own
//   like() is the program's (StoreFunctions), PostgreSQL's is ILIKE under a
//   collation that folds à è ì ò ù, with no escape character, as SQLite's;
// - placeholders become $1, $2... on PostgreSQL;
// - quoted names are folded to lower case on PostgreSQL, where the tables
//   are made unquoted, and result columns get their spelling back;
// - an ORDER BY puts nulls first (last when descending), as SQLite does.
class StoreDialect {
public:
    explicit StoreDialect(StoreKind kind, QString caseFoldingCollation = QString());

    StoreKind kind() const { return m_kind; }
    bool isPostgres() const { return m_kind == StoreKind::Postgres; }

    StoreStatement translate(const QString& sql, const QVariantList& values = {}) const;

    // An identifier of the schema, quoted for this store.
    QString quote(const QString& identifier) const;
    // `expression` equal to the next placeholder, a null equal to a null.
    QString nullSafeEqual(const QString& expression) const;
    // The value a write gives the row version it sets itself: the next of
    // the store-wide counter. Empty where the store's trigger sets it.
    QString nextVersion() const;
    // The statement that takes the counter's next value and gives it back.
    QString takeVersion() const;
    // The statements that empty a residue table and number its next rows
    // from 1 again. On a server the sequence's restart is a setval: an
    // officer of the finance office does not own the table.
    QStringList emptyTable(const QString& table) const;

    // A result column's name in the schema's spelling: the statement's own
    // spelling, else the schema's, else as the store gave it.
    static QString spelling(const QString& name, const QHash<QString, QString>& statement);

private:
    StoreKind m_kind;
    QString m_collation;
};

} // namespace ostrel
