#pragma once

#include "Field.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

class DataSource;
class LocalStore;
struct StoreChange;

// A query or table over the local store with a static cursor: the rows are
// read when it opens and scrolled in memory. Edits, inserts and deletes are
// written through to the one table the query reads, by its key (`Id`).
class DataSet {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Event = std::function<void(DataSet&)>;

    DataSet(QString name, LocalStore* store);
    ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    const QString& name() const { return m_name; }
    LocalStore* store() const { return m_store; }

    // The query text, a list of lines joined by line breaks. Changing it
    // closes the data set.
    const QStringList& sql() const { return m_sql; }
    void setSql(const QStringList& lines);
    void setSqlLine(qsizetype index, const QString& line);
    void clearSql() { setSql({}); }
    void addSqlLine(const QString& line);
    QString sqlText() const { return m_sql.join(u'\n'); }

    // Fields declared before the first open are kept, in their order; without
    // declared data fields, they come from the result's columns at each open.
    Field& addField(const QString& name, FieldType type, int size = 0);
    Field& addCalculatedField(const QString& name, FieldType type, int size = 0);
    Field* findField(const QString& name) const;
    Field& fieldByName(const QString& name) const; // throws EDatabaseError
    const std::vector<std::unique_ptr<Field>>& fields() const { return m_fields; }

    // The table written through; taken from the first FROM of the text unless set.
    void setUpdateTable(const QString& table) { m_updateTable = table; }
    QString updateTable() const;
    void setKeyField(const QString& name) { m_keyField = name; }
    // A table of one row, whose key column takes 1 only: a new row is
    // written over the one another copy of the program may have added since
    // this one read the table (an upsert), then read back whole.
    void setSingleRow(const QString& keyField)
    {
        m_keyField = keyField;
        m_singleRow = true;
    }
    const QString& keyField() const { return m_keyField; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    void open();
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    bool isModified() const;

    int recordCount() const { return int(m_rowCount); }
    bool isEmpty() const { return m_rowCount == 0; }
    int recNo() const { return m_current; }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }

    void first();
    void prior();
    void next();
    void last();
    void moveTo(int row);
    bool locate(const QString& fieldName, const QVariant& value);

    void edit();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    // Reads the current row again as the store holds it now (not while
    // editing); false when the row is no longer there.
    bool refreshRecord();
    // Reads again the rows of these keys as the store holds them now, in
    // one statement: another program's writes. The record being edited is
    // left as typed (its post is guarded by its version); a row gone from
    // the store leaves the data set. Returns how many rows changed.
    int refreshRows(const QList<qint64>& keys);
    // Follows another program's write to the store: the rows it names read
    // again, or, for more rows than it lists, the query run again on the
    // same record (not while one is edited). True when anything shown may
    // have changed.
    bool follow(const StoreChange& change);

    // Stored value of a data field in any row, without moving the cursor.
    QVariant valueAt(int row, const Field& field) const;
    // The same as text, as the store compares it (an integer in decimal
    // digits), without a copy where it can; false when null. `scratch`
    // holds the text when it had to be made.
    bool textAt(int row, const Field& field, QStringView* text, QString& scratch) const;

    // Opens with some rows of another open data set whose fields are
    // declared alike, in the order given: a filter applied in memory to
    // rows already read, instead of reading them again from the store.
    void openFrom(const DataSet& source, const std::vector<int>& rows);

    Event beforeOpen;
    Event afterOpen;
    Event afterScroll;
    Event beforePost;
    Event afterPost;
    Event afterCancel;
    Event afterDelete;
    Event calcFields;
    // A post refused because another copy changed the record since it was
    // read: the record, still in editing, now shows what is stored with
    // what was typed. Runs before the refusal is raised.
    Event afterConflict;
    // Who made that change and when ("mrossi il 13/12/2026 alle 19:02:11,
    // con Ostrel"), for the refusal; empty when it is not known.
    std::function<QString(DataSet&)> conflictAuthor;

    // Used by fields and data sources.
    QVariant fieldValue(const Field& field) const;
    // The value as stored, before the record went into editing; null for a
    // record being inserted.
    QVariant storedValue(const Field& field) const;
    void setFieldValue(Field& field, const QVariant& value);
    void attach(DataSource* source);
    void detach(DataSource* source);

private:
    struct Column;

    Field& createField(const QString& name, FieldType type, int size, bool calculated);
    struct ResultColumn {
        QString name;
        FieldType type;
        bool operator==(const ResultColumn&) const = default;
    };
    void bindFields(const std::vector<ResultColumn>& result);
    void computeCalculatedFields();
    // After a refused edit: the row as the store holds it now, keeping what
    // was typed; false when the row is gone.
    bool rereadCurrentRow(const QString& table, const Field& key);
    void findWritableFields(const QString& table);
    // The row's new version after an edit, when the table keeps one.
    QVariant writeThrough();
    void checkBrowseMode();
    void checkActive() const;
    void scrolled(int row);

    enum class Notice { Active, DataSet, Record, State, UpdateData };
    void notify(Notice notice, Field* field = nullptr);

    QString m_name;
    LocalStore* m_store;
    QStringList m_sql;
    QString m_updateTable;
    mutable QString m_sqlTable; // the table after the text's first FROM
    mutable bool m_sqlTableKnown = false;
    std::vector<ResultColumn> m_lastResult;
    std::vector<int> m_resultColumns; // result column of each data field
    QString m_keyField = QStringLiteral("Id");
    bool m_singleRow = false;
    bool m_readOnly = false;

    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, Field*> m_fieldsByName; // lower-case names
    // The names as callers spell them, found before: a calculated field's
    // handler asks for the same few on every row.
    mutable QHash<QString, Field*> m_fieldsAsAsked;
    bool m_declaredDataFields = false;
    int m_dataFieldCount = 0;
    int m_calcFieldCount = 0;

    std::vector<Column> m_columns;
    size_t m_rowCount = 0;
    std::vector<QVariant> m_buffer;
    std::vector<char> m_modified;
    std::vector<QVariant> m_calc;
    bool m_inCalc = false;

    State m_state = State::Inactive;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;

    std::vector<DataSource*> m_sources;
    std::vector<char> m_writable;          // data field is a column of the table
    int m_versionSlot = -1;                // the row version's field, when read
    int m_originSlot = -1;                 // the row's first version's field
    QHash<QByteArray, QString> m_writeSql; // statement per set of changed fields
};

} // namespace ostrel
