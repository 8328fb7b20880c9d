#pragma once

#include "FieldType.h"
#include "StoreDialect.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace ostrel {

// Declared type of a table column, as the data layer needs it.
struct ColumnDef {
    QString name;
    QString declaredType;
    FieldType type = FieldType::Text;
    int size = 0;
};

ColumnDef columnFromDeclaration(const QString& name, const QString& declaredType);

// The rows of one statement, read forward with typed cells. The statement
// has run when the result exists; next() moves to the first row, then on.
class StoreResult {
public:
    virtual ~StoreResult() = default;
    virtual bool next() = 0;
    virtual int columnCount() const = 0;
    // In the schema's spelling.
    virtual QString columnName(int column) const = 0;
    // The declared type of the column, else that of its first value.
    virtual FieldType columnType(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    // UTF-8, valid until the next row.
    virtual QByteArrayView utf8(int column) const = 0;
    // Rows written by an INSERT, UPDATE or DELETE.
    virtual int rowsAffected() const = 0;

    // As the cell holds it: an integer as a qint64.
    virtual QVariant value(int column) const;
};

// Many rows into one table, each value given from its C++ type. Columns
// are numbered from 0 in the order given.
class StoreBulkWriter {
public:
    virtual ~StoreBulkWriter() = default;
    virtual void setNull(int column) = 0;
    virtual void setInteger(int column, qint64 value) = 0;
    virtual void setReal(int column, double value) = 0;
    // The text must live until the row is written.
    virtual void setText(int column, QStringView text) = 0;
    virtual void setUtf8(int column, const char* text, int bytes) = 0;
    // Writes the row; the values not set again stay for the next one.
    virtual void writeRow() = 0;
    // Every row in the store; a writer left unfinished writes none.
    virtual void finish() = 0;
    // The row (from 1) the store refused at finish(); 0 when unknown.
    virtual int failedRow() const { return 0; }
};

// A hold on the store that its holder ends, or the end of its process or
// connection: the program's while it runs, an export's while it works.
class StoreLockHold {
public:
    virtual ~StoreLockHold() = default;
};

enum class StoreLock {
    Program, // the program has the store open (a restore, an import wait for none)
    Export,  // an export between its check of what is on record and its record
};

// One kind of store: the local SQLite file or a PostgreSQL database. Only
// the backends call SQLite's or libpq's functions. Errors are thrown as
// EDatabaseError with the Italian message first.
class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    virtual const StoreDialect& dialect() const = 0;
    // Opens the store named; throws when it cannot.
    virtual void open() = 0;

    virtual std::unique_ptr<StoreResult> execute(const QString& sql, const QVariantList& values,
                                                 const QString& what) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() = 0;

    // Empty when the table is missing.
    virtual QList<ColumnDef> tableColumns(const QString& table) = 0;
    virtual std::unique_ptr<StoreBulkWriter> bulkWriter(const QString& table, const QStringList& columns,
                                                        const QString& what) = 0;
    // One statement with `?` placeholders (an UPDATE, a DELETE) run once per
    // row, its values numbered from 0; each row is run when written. By
    // default through execute().
    virtual std::unique_ptr<StoreBulkWriter> repeated(const QString& sql, const QString& what);
    // Taken at once or not at all: null when another holder prevents it.
    virtual std::unique_ptr<StoreLockHold> tryLock(StoreLock lock, bool exclusive) = 0;

    // Message of a refused statement: `what` first, the store's text after.
    virtual QString describe(const QString& what, const QString& storeText) const = 0;

    std::function<void(const QString& text)> onWaitForLock;

    // From now on, calls `onChange` from the event loop with what the store
    // tells of other programs' writes to the residues (see StoreChange).
    // Nothing on a store that cannot tell.
    virtual void watchChanges(std::function<void(const QString& payload)> onChange) { (void)onChange; }
};

} // namespace ostrel
