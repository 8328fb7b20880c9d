/*
 * Holds the rows of an SQL query in memory, column by column, and lets a caller browse, edit,
 * insert and delete them, with the changes written to the table the query reads from. open runs
 * the query through LocalStore, bindFields maps result columns onto Field slots, and the cells go
 * into typed Column vectors. Calculated fields live apart in m_calc and are refilled through the
 * calcFields handler on each scroll, edit and opening. Editing works on a copy of the row in
 * m_buffer, which post hands to writeThrough; writeThrough builds and caches an INSERT or an
 * UPDATE guarded by the values that were read, and only after it succeeds are the columns updated.
 * Attached DataSource objects hear every change through notify.
 */
#include "DataSet.h"

#include "DataSource.h"
#include "Errors.h"
#include "LocalStore.h"
#include "StoreChange.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>

namespace ostrel {

// Rows are kept column by column in typed vectors: a hundred thousand
// residues take a few tens of megabytes instead of a variant per cell. The
// texts of a column go into a few large blocks: a string each would cost an
// allocation per cell, and one growing buffer its copies; either took most
// of the time of an opening.
struct DataSet::Column {
    // Largest block that several texts share; a single longer text gets a block of its own size.
    static constexpr qsizetype kBlockChars = 1 << 16;

    FieldType type;
    // Cells of Bool and of every type other than Real and Text, one per row. Only the vectors for
    // the column's own type are filled, while nulls has an entry for every row.
    std::vector<qint32> ints;
    std::vector<double> reals;
    // Each block is allocated apart and never resized. A QStringView into one therefore stays
    // valid while the column lives, even when the vector of blocks or the vector of columns moves.
    std::vector<std::unique_ptr<char16_t[]>> blocks;
    qsizetype blockUsed = 0;
    qsizetype blockSize = 0;
    // For a Text column, the characters of row r are lengths[r] units starting at offsets[r] in
    // block blockOf[r].
    std::vector<qint32> blockOf;
    std::vector<qint32> offsets;
    std::vector<qint32> lengths;
    // One char per row, set for a null cell, whose typed entry then holds 0 or an empty text.
    std::vector<char> nulls;

    explicit Column(FieldType t) : type(t) {}

    void reserve(size_t n)
    {
        nulls.reserve(n);
        switch (type) {
        case FieldType::Real:
            reals.reserve(n);
            break;
        case FieldType::Text:
            blockOf.reserve(n);
            offsets.reserve(n);
            lengths.reserve(n);
            break;
        default:
            ints.reserve(n);
        }
    }

    // Room for a text of that length; its first unit.
    char16_t* place(qsizetype length)
    {
        // The first text opens a block of 256 units, later blocks take 512, 1024 and so on up to
        // 65536, and a 100000-unit text gets a block of exactly that size. The unused tail of the
        // block before is left empty.
        if (blocks.empty() || blockUsed + length > blockSize) {
            // Doubling up to the full size keeps the columns of short queries small.
            blockSize = std::max(std::min(kBlockChars, std::max<qsizetype>(256, 2 * blockSize)), length);
            blocks.emplace_back(new char16_t[size_t(blockSize)]);
            blockUsed = 0;
        }
        blockOf.push_back(qint32(blocks.size() - 1));
        offsets.push_back(qint32(blockUsed));
        lengths.push_back(qint32(length));
        char16_t* at = blocks.back().get() + blockUsed;
        blockUsed += length;
        return at;
    }

    void appendText(const QChar* text, qsizetype length)
    {
        std::copy_n(reinterpret_cast<const char16_t*>(text), length, place(length));
    }

    // A text cell straight from SQLite's UTF-8, widened in place when plain ASCII.
    void appendUtf8(const char* text, int bytes)
    {
        int i = 0;
        while (i < bytes && static_cast<unsigned char>(text[i]) < 0x80)
            ++i;
        if (i < bytes) {
            const QString decoded = QString::fromUtf8(text, bytes);
            appendText(decoded.constData(), decoded.size());
            return;
        }
        // Every byte is below 0x80 here, so widening each char to a char16_t gives the same text.
        // A null cell arrives with no bytes and stores an empty text.
        std::copy_n(text, bytes, place(bytes));
    }

    QStringView textView(size_t row) const
    {
        return QStringView(blocks[size_t(blockOf[row])].get() + offsets[row], lengths[row]);
    }

    // A cell of another column of the same type.
    void appendFrom(const Column& other, size_t row)
    {
        nulls.push_back(other.nulls[row]);
        switch (type) {
        case FieldType::Real:
            reals.push_back(other.reals[row]);
            break;
        case FieldType::Text: {
            const QStringView t = other.textView(row);
            std::copy_n(t.utf16(), t.size(), place(t.size()));
            break;
        }
        default:
            ints.push_back(other.ints[row]);
        }
    }

    QString text(size_t row) const
    {
        return QString(reinterpret_cast<const QChar*>(blocks[size_t(blockOf[row])].get() + offsets[row]),
                       lengths[row]);
    }

    void append(const QVariant& v)
    {
        const bool isNull = !v.isValid() || v.isNull();
        nulls.push_back(isNull);
        switch (type) {
        case FieldType::Real:
            reals.push_back(isNull ? 0.0 : v.toDouble());
            break;
        case FieldType::Text: {
            const QString t = isNull ? QString() : v.toString();
            appendText(t.constData(), t.size());
            break;
        }
        case FieldType::Bool:
            // A Bool accepts a nonzero number or the text "true"; other integer types are cut to
            // qint32.
            ints.push_back(isNull ? 0 : (v.toInt() != 0 || v.toString() == u"true"));
            break;
        default:
            ints.push_back(isNull ? 0 : qint32(v.toLongLong()));
        }
    }

    QVariant get(size_t row) const
    {
        if (nulls[row])
            return QVariant();
        switch (type) {
        case FieldType::Real:
            return QVariant(reals[row]);
        case FieldType::Text:
            return QVariant(text(row));
        case FieldType::Bool:
            return QVariant(ints[row] != 0);
        default:
            return QVariant(ints[row]);
        }
    }

    void set(size_t row, const QVariant& v)
    {
        const bool isNull = !v.isValid() || v.isNull();
        nulls[row] = isNull;
        switch (type) {
        case FieldType::Real:
            reals[row] = isNull ? 0.0 : v.toDouble();
            break;
        case FieldType::Text: {
            // The old text stays in its block until the next opening.
            const QString t = isNull ? QString() : v.toString();
            appendText(t.constData(), t.size());
            // The new text is placed at the end of the per-row vectors and then moved into the
            // row's entries. With ten rows, setting row 3 pushes entry 10, copies it over entry 3
            // and pops it, leaving ten entries.
            for (auto* cells : {&blockOf, &offsets, &lengths}) {
                (*cells)[row] = cells->back();
                cells->pop_back();
            }
            break;
        }
        case FieldType::Bool:
            ints[row] = isNull ? 0 : v.toBool();
            break;
        default:
            ints[row] = isNull ? 0 : qint32(v.toLongLong());
        }
    }

    // Removes only the row's entries; the text's characters stay in their block.
    void erase(size_t row)
    {
        nulls.erase(nulls.begin() + row);
        switch (type) {
        case FieldType::Real:
            reals.erase(reals.begin() + row);
            break;
        case FieldType::Text:
            for (auto* cells : {&blockOf, &offsets, &lengths})
                cells->erase(cells->begin() + qsizetype(row));
            break;
        default:
            ints.erase(ints.begin() + row);
        }
    }
};

namespace {

// An absent value becomes a null QVariant typed like the field, with Bool counting as int, so the
// store binds a typed null. A Bool value is bound as 1 or 0.
QVariant bindable(const Field& field, const QVariant& v)
{
    if (!v.isValid()) {
        switch (field.type()) {
        case FieldType::Real:
            return QVariant(QMetaType::fromType<double>());
        case FieldType::Text:
            return QVariant(QMetaType::fromType<QString>());
        default:
            return QVariant(QMetaType::fromType<int>());
        }
    }
    if (field.type() == FieldType::Bool)
        return QVariant(v.toBool() ? 1 : 0);
    return v;
}

// The row version and the row's first version (see the schema): a write
// bumps the one and is refused when the other shows the row was made again.
const QString kVersion = QStringLiteral("Versione");
const QString kOrigin = QStringLiteral("Creato");

} // namespace

DataSet::DataSet(QString name, LocalStore* store) : m_name(std::move(name)), m_store(store) {}

DataSet::~DataSet()
{
    // Iterates a copy of m_sources, so the loop does not depend on the list staying the same while
    // each source is told.
    for (DataSource* source : std::vector<DataSource*>(m_sources))
        source->setDataSet(nullptr);
}

void DataSet::setSql(const QStringList& lines)
{
    // Unchanged text keeps the query open. Any change closes it and forgets the table name derived
    // from the old text.
    if (lines == m_sql)
        return;
    close();
    m_sql = lines;
    m_sqlTableKnown = false;
}

void DataSet::setSqlLine(qsizetype index, const QString& line)
{
    if (index < 0 || index >= m_sql.size())
        throw EDatabaseError(QStringLiteral("La riga %1 del testo della query %2 non esiste")
                                 .arg(index)
                                 .arg(m_name));
    if (m_sql[index] == line)
        return;
    close();
    m_sql[index] = line;
    m_sqlTableKnown = false;
}

void DataSet::addSqlLine(const QString& line)
{
    close();
    m_sql.append(line);
    m_sqlTableKnown = false;
}

Field& DataSet::createField(const QString& name, FieldType type, int size, bool calculated)
{
    auto field = std::make_unique<Field>(*this, name, type, size, calculated);
    Field& ref = *field;
    // Lookup is by lower-cased name. The cache of exact spellings is emptied so that no cached
    // spelling outlives a change to the field list.
    m_fieldsByName.insert(name.toLower(), &ref);
    m_fieldsAsAsked.clear();
    m_fields.push_back(std::move(field));
    return ref;
}

Field& DataSet::addField(const QString& name, FieldType type, int size)
{
    if (isActive())
        throw EDatabaseError(QStringLiteral("Impossibile aggiungere il campo %1 alla query %2 aperta")
                                 .arg(name, m_name));
    // Once a data field is declared, bindFields keeps the declared fields instead of rebuilding
    // them from each result.
    m_declaredDataFields = true;
    return createField(name, type, size, false);
}

Field& DataSet::addCalculatedField(const QString& name, FieldType type, int size)
{
    if (isActive())
        throw EDatabaseError(QStringLiteral("Impossibile aggiungere il campo %1 alla query %2 aperta")
                                 .arg(name, m_name));
    return createField(name, type, size, true);
}

Field* DataSet::findField(const QString& name) const
{
    // Spellings already asked for are answered from m_fieldsAsAsked. A miss is not cached, so a
    // field added later under that name is still found.
    if (Field* field = m_fieldsAsAsked.value(name, nullptr))
        return field;
    Field* field = m_fieldsByName.value(name.toLower(), nullptr);
    if (field)
        m_fieldsAsAsked.insert(name, field);
    return field;
}

Field& DataSet::fieldByName(const QString& name) const
{
    if (Field* field = findField(name))
        return *field;
    throw EDatabaseError(QStringLiteral("%1: campo '%2' non trovato").arg(m_name, name));
}

QString DataSet::updateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    if (m_sqlTableKnown)
        return m_sqlTable;
    // Without an explicit update table, the first word after the first FROM is taken, with or
    // without an opening double quote: select * from "Conti" where ... gives Conti. The result,
    // even an empty one, is kept until the SQL text changes.
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+\"?(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = from.match(sqlText());
    m_sqlTable = match.hasMatch() ? match.captured(1) : QString();
    m_sqlTableKnown = true;
    return m_sqlTable;
}

bool DataSet::isModified() const
{
    return isEditing() && std::any_of(m_modified.begin(), m_modified.end(), [](char c) { return c; });
}

void DataSet::checkActive() const
{
    if (!isActive())
        throw EDatabaseError(QStringLiteral("%1: operazione non ammessa su una query chiusa").arg(m_name));
}

void DataSet::bindFields(const std::vector<ResultColumn>& result)
{
    // Reopened on a result of the same shape (the id query runs once per
    // imported row): the fields stay as they are.
    if (!m_declaredDataFields && result == m_lastResult && !m_fields.empty()) {
        m_columns.clear();
        for (auto& f : m_fields)
            if (!f->isCalculated())
                m_columns.emplace_back(f->type());
        return;
    }
    m_lastResult = result;
    if (!m_declaredDataFields) {
        // Rebuild the data fields from the result, keeping those whose name
        // and type did not change so that handlers bound to them survive.
        QList<ColumnDef> tableColumns;
        const QString table = updateTable();
        if (!table.isEmpty() && m_store)
            tableColumns = m_store->tableColumns(table);
        std::vector<std::unique_ptr<Field>> oldData;
        std::vector<std::unique_ptr<Field>> calculated;
        for (auto& f : m_fields)
            (f->isCalculated() ? calculated : oldData).push_back(std::move(f));
        m_fields.clear();
        m_fieldsByName.clear();
        m_fieldsAsAsked.clear();
        for (const ResultColumn& column : result) {
            const QString& name = column.name;
            FieldType type = column.type;
            int size = 0;
            // When the column exists in the table, its declared type and size take precedence over
            // what the result reports.
            for (const ColumnDef& def : tableColumns) {
                if (def.name.compare(name, Qt::CaseInsensitive) == 0) {
                    type = def.type;
                    size = def.size;
                    break;
                }
            }
            auto reuse = std::find_if(oldData.begin(), oldData.end(), [&](const auto& f) {
                // A field is reused only when its name (case-sensitive), type and size all match.
                // The move takes it out of oldData, and later searches skip the null pointer it
                // leaves behind.
                return f && f->name() == name && f->type() == type && f->size() == size;
            });
            if (reuse != oldData.end()) {
                m_fieldsByName.insert(name.toLower(), reuse->get());
                m_fields.push_back(std::move(*reuse));
            } else {
                createField(name, type, size, false);
            }
        }
        // Calculated fields follow the data fields, in their old order.
        for (auto& f : calculated) {
            m_fieldsByName.insert(f->name().toLower(), f.get());
            m_fields.push_back(std::move(f));
        }
    }
    m_resultColumns.clear();
    m_columns.clear();
    // Writable flags and cached write statements depend on the slots, so they are rebuilt after
    // this binding.
    m_writable.clear();
    m_writeSql.clear();
    int dataSlot = 0;
    int calcSlot = 0;
    for (auto& f : m_fields) {
        if (f->isCalculated()) {
            f->m_slot = calcSlot++;
            continue;
        }
        const auto found = std::find_if(result.begin(), result.end(), [&](const ResultColumn& c) {
            return c.name.compare(f->name(), Qt::CaseInsensitive) == 0;
        });
        // Result columns are matched case-insensitively. A data field with no column in the result
        // is an error, which is how declared fields missing from the query show up.
        const int column = found == result.end() ? -1 : int(found - result.begin());
        if (column < 0)
            throw EDatabaseError(QStringLiteral("%1: la colonna '%2' manca nel risultato della query")
                                     .arg(m_name, f->name()));
        m_resultColumns.push_back(column);
        m_columns.emplace_back(f->type());
        f->m_slot = dataSlot++;
    }
    m_dataFieldCount = dataSlot;
    m_calcFieldCount = calcSlot;
}

void DataSet::open()
{
    if (isActive())
        return;
    if (!m_store)
        throw EDatabaseError(QStringLiteral("%1: nessuna connessione").arg(m_name));
    if (beforeOpen)
        beforeOpen(*this);
    // Typed cells straight into the columns: a variant per cell was
    // several times slower for a hundred thousand rows.
    std::unique_ptr<StoreResult> result =
        m_store->query(sqlText(), {}, QStringLiteral("Impossibile aprire la query %1").arg(m_name));
    std::vector<ResultColumn> columns;
    for (int i = 0, n = result->columnCount(); i < n; ++i)
        columns.push_back({result->columnName(i), result->columnType(i)});
    bindFields(columns);
    size_t rows = 0;
    // Cells are read by type straight from the result: a Bool is any integer not zero, other
    // integers are cut to qint32, and texts arrive as UTF-8 bytes.
    try {
        while (result->next()) {
            for (int i = 0; i < m_dataFieldCount; ++i) {
                Column& column = m_columns[i];
                const int c = m_resultColumns[i];
                const bool isNull = result->isNull(c);
                column.nulls.push_back(isNull);
                switch (column.type) {
                case FieldType::Real:
                    column.reals.push_back(isNull ? 0.0 : result->real(c));
                    break;
                case FieldType::Text: {
                    const QByteArrayView text = isNull ? QByteArrayView() : result->utf8(c);
                    column.appendUtf8(text.data(), int(text.size()));
                    break;
                }
                case FieldType::Bool:
                    column.ints.push_back(isNull ? 0 : result->integer(c) != 0);
                    break;
                default:
                    column.ints.push_back(isNull ? 0 : qint32(result->integer(c)));
                }
            }
            ++rows;
        }
    } catch (...) {
        // On a failure partway through, the partly filled columns are dropped and the state is
        // never set, so the set stays closed.
        m_columns.clear();
        throw;
    }
    m_rowCount = rows;
    m_calc.assign(m_calcFieldCount, QVariant());
    m_buffer.clear();
    m_modified.clear();
    m_state = State::Browse;
    m_current = rows ? 0 : -1;
    m_bof = true;
    m_eof = rows == 0;
    // Calculated fields are filled before the sources hear of the opening and before afterOpen and
    // afterScroll run, so all of them see the values.
    computeCalculatedFields();
    notify(Notice::Active);
    if (afterOpen)
        afterOpen(*this);
    if (rows && afterScroll)
        afterScroll(*this);
}

void DataSet::openFrom(const DataSet& source, const std::vector<int>& rows)
{
    close();
    if (!source.isActive() || m_fields.size() != source.m_fields.size())
        throw EDatabaseError(QStringLiteral("%1: i campi non corrispondono a quelli di %2").arg(m_name, source.m_name));
    // The fields take their places as from the source's own result.
    bindFields(source.m_lastResult);
    m_columns.clear();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& mine = *m_fields[i];
        const Field& theirs = *source.m_fields[i];
        if (mine.name() != theirs.name() || mine.type() != theirs.type() || mine.isCalculated() != theirs.isCalculated())
            throw EDatabaseError(
                QStringLiteral("%1: i campi non corrispondono a quelli di %2").arg(m_name, source.m_name));
    }
    for (int i = 0; i < m_dataFieldCount; ++i) {
        m_columns.emplace_back(source.m_columns[i].type);
        Column& column = m_columns.back();
        const Column& from = source.m_columns[i];
        column.reserve(rows.size());
        // Rows are copied in the order given, and a row listed twice is copied twice. Each must be
        // a valid row of the source.
        for (const int row : rows)
            column.appendFrom(from, size_t(row));
    }
    m_rowCount = rows.size();
    m_calc.assign(m_calcFieldCount, QVariant());
    m_buffer.clear();
    m_modified.clear();
    m_state = State::Browse;
    m_current = m_rowCount ? 0 : -1;
    m_bof = true;
    m_eof = m_rowCount == 0;
    computeCalculatedFields();
    notify(Notice::Active);
    if (afterOpen)
        afterOpen(*this);
    if (m_rowCount && afterScroll)
        afterScroll(*this);
}

bool DataSet::textAt(int row, const Field& field, QStringView* text, QString& scratch) const
{
    if (field.isCalculated() || field.m_slot < 0 || row < 0 || size_t(row) >= m_rowCount)
        return false;
    const Column& column = m_columns[field.m_slot];
    if (column.nulls[size_t(row)])
        return false;
    switch (column.type) {
    case FieldType::Text:
        *text = column.textView(size_t(row));
        return true;
    case FieldType::Real:
        // Reals are written with 17 significant digits, enough to give back the same double. The
        // text sits in scratch, so the view lasts only while scratch is left alone.
        scratch = QString::number(column.reals[size_t(row)], 'g', 17);
        break;
    default:
        scratch = QString::number(column.ints[size_t(row)]);
    }
    *text = scratch;
    return true;
}

void DataSet::close()
{
    if (!isActive())
        return;
    // Fields and their slots survive closing; only the rows, the edit buffer and the calculated
    // values go.
    m_state = State::Inactive;
    m_columns.clear();
    m_rowCount = 0;
    m_buffer.clear();
    m_modified.clear();
    m_calc.assign(m_calcFieldCount, QVariant());
    m_current = -1;
    m_bof = m_eof = true;
    notify(Notice::Active);
}

QVariant DataSet::fieldValue(const Field& field) const
{
    if (field.m_slot < 0)
        return QVariant();
    if (field.isCalculated())
        return size_t(field.m_slot) < m_calc.size() ? m_calc[field.m_slot] : QVariant();
    // While editing or inserting, the buffer answers, so a value that was set but not posted is
    // already seen.
    if (isEditing())
        return m_buffer[field.m_slot];
    if (m_current < 0 || !isActive())
        return QVariant();
    return m_columns[field.m_slot].get(size_t(m_current));
}

QVariant DataSet::storedValue(const Field& field) const
{
    // Gives the value as read from the store for the current row, ignoring the buffer. It gives
    // nothing during an insert, whose row is not stored yet.
    if (field.isCalculated() || field.m_slot < 0 || m_state == State::Insert || m_current < 0 || !isActive())
        return QVariant();
    return m_columns[field.m_slot].get(size_t(m_current));
}

QVariant DataSet::valueAt(int row, const Field& field) const
{
    if (field.isCalculated() || field.m_slot < 0 || row < 0 || size_t(row) >= m_rowCount)
        return QVariant();
    if (isEditing() && row == m_current)
        return m_buffer[field.m_slot];
    return m_columns[field.m_slot].get(size_t(row));
}

void DataSet::setFieldValue(Field& field, const QVariant& value)
{
    if (field.isCalculated()) {
        if (size_t(field.m_slot) < m_calc.size())
            m_calc[field.m_slot] = value;
        // Assignments made while calcFields runs are not notified one by one.
        if (!m_inCalc)
            notify(Notice::Record, &field);
        return;
    }
    if (!isEditing())
        throw EDatabaseError(
            QStringLiteral("%1: il record non è in modifica, impossibile cambiare il campo %2")
                .arg(m_name, field.name()));
    if (field.isReadOnly())
        throw EDatabaseError(
            QStringLiteral("%1: il campo %2 è di sola lettura").arg(m_name, field.name()));
    m_buffer[field.m_slot] = value;
    // This flag decides which columns writeThrough writes and whether checkBrowseMode posts or
    // cancels.
    m_modified[field.m_slot] = 1;
    computeCalculatedFields();
    notify(Notice::Record, &field);
    // Every calculated field is notified, since the recomputation above may have changed any of
    // them. onChange runs last, after the sources.
    for (auto& f : m_fields)
        if (f->isCalculated())
            notify(Notice::Record, f.get());
    if (field.onChange)
        field.onChange(field);
}

void DataSet::computeCalculatedFields()
{
    if (m_calcFieldCount == 0)
        return;
    m_calc.assign(m_calcFieldCount, QVariant());
    // Calculated values are reset to null first. The handler runs only with a current row or an
    // edit buffer, and m_inCalc is cleared again even if the handler throws.
    if (!calcFields || (m_current < 0 && !isEditing()))
        return;
    m_inCalc = true;
    try {
        calcFields(*this);
    } catch (...) {
        m_inCalc = false;
        throw;
    }
    m_inCalc = false;
}

void DataSet::notify(Notice notice, Field* field)
{
    for (DataSource* source : std::vector<DataSource*>(m_sources)) {
        switch (notice) {
        case Notice::Active:
            source->activeChanged();
            break;
        case Notice::DataSet:
            source->dataSetChanged();
            break;
        case Notice::Record:
            source->recordChanged(field);
            break;
        case Notice::State:
            source->editingChanged();
            break;
        case Notice::UpdateData:
            source->updateData();
            break;
        }
    }
}

void DataSet::attach(DataSource* source)
{
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void DataSet::detach(DataSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

void DataSet::checkBrowseMode()
{
    checkActive();
    if (!isEditing())
        return;
    // Leaving a record posts its changes if any field was set, and otherwise just ends the edit. A
    // post that throws stops the move.
    if (isModified())
        post();
    else
        cancel();
}

void DataSet::scrolled(int row)
{
    m_current = row;
    computeCalculatedFields();
    notify(Notice::Record, nullptr);
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::moveTo(int row)
{
    checkBrowseMode();
    if (m_rowCount == 0)
        return;
    // Out-of-range rows are clamped: with five rows, moveTo(9) goes to row 4 and moveTo(-2) to row
    // 0. An empty set does not move and leaves bof and eof as they were.
    row = std::clamp(row, 0, int(m_rowCount) - 1);
    m_bof = m_eof = false;
    if (row != m_current)
        scrolled(row);
}

void DataSet::first()
{
    moveTo(0);
    // moveTo clears both flags, so first and last set theirs afterwards.
    m_bof = true;
    notify(Notice::State);
}

void DataSet::last()
{
    moveTo(int(m_rowCount) - 1);
    m_eof = true;
    notify(Notice::State);
}

void DataSet::next()
{
    checkBrowseMode();
    // At the last row, next only sets eof, without moving or running afterScroll.
    if (m_current + 1 >= int(m_rowCount)) {
        m_eof = true;
    } else {
        m_bof = false;
        m_eof = false;
        scrolled(m_current + 1);
    }
    notify(Notice::State);
}

void DataSet::prior()
{
    checkBrowseMode();
    if (m_current <= 0) {
        m_bof = true;
    } else {
        m_bof = false;
        m_eof = false;
        scrolled(m_current - 1);
    }
    notify(Notice::State);
}

bool DataSet::locate(const QString& fieldName, const QVariant& value)
{
    checkBrowseMode();
    const Field& field = fieldByName(fieldName);
    if (field.isCalculated())
        return false;
    // The value is turned into the field's type by checked. An invalid value finds a null cell,
    // since get gives an invalid QVariant for null. The first matching row wins; when none
    // matches, the position stays.
    const QVariant wanted = value.isValid() ? field.checked(value) : QVariant();
    const Column& column = m_columns[field.m_slot];
    for (size_t row = 0; row < m_rowCount; ++row) {
        if (column.get(row) == wanted) {
            m_bof = m_eof = false;
            if (int(row) != m_current)
                scrolled(int(row));
            notify(Notice::State);
            return true;
        }
    }
    return false;
}

void DataSet::edit()
{
    checkActive();
    if (isEditing())
        return;
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("%1: la query è di sola lettura").arg(m_name));
    if (m_current < 0)
        throw EDatabaseError(QStringLiteral("%1: nessun record da modificare").arg(m_name));
    // The current row is copied into the buffer with every modified flag cleared; from now on
    // fieldValue reads from the buffer.
    m_buffer.resize(m_dataFieldCount);
    for (int i = 0; i < m_dataFieldCount; ++i)
        m_buffer[i] = m_columns[i].get(size_t(m_current));
    m_modified.assign(m_dataFieldCount, 0);
    m_state = State::Edit;
    notify(Notice::State);
}

void DataSet::append()
{
    checkBrowseMode();
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("%1: la query è di sola lettura").arg(m_name));
    // An insert starts from an all-null buffer, while m_current keeps pointing at the row that was
    // current.
    m_buffer.assign(m_dataFieldCount, QVariant());
    m_modified.assign(m_dataFieldCount, 0);
    m_state = State::Insert;
    computeCalculatedFields();
    notify(Notice::State);
    notify(Notice::Record, nullptr);
}

void DataSet::cancel()
{
    if (!isEditing())
        return;
    m_state = State::Browse;
    m_buffer.clear();
    m_modified.clear();
    computeCalculatedFields();
    notify(Notice::State);
    notify(Notice::Record, nullptr);
    if (afterCancel)
        afterCancel(*this);
}

void DataSet::post()
{
    if (!isEditing())
        return;
    // Sources get the UpdateData notice before beforePost runs and before anything is written.
    notify(Notice::UpdateData);
    // A key that beforePost derives from the rows already there must be read
    // and used under one write lock, or another copy could take it between.
    std::optional<StoreTransaction> transaction;
    if (m_state == State::Insert && beforePost && !m_store->inTransaction())
        transaction.emplace(*m_store);
    if (beforePost)
        beforePost(*this);
    // For a single-row table an insert always uses key 1, and writeThrough turns it into an upsert
    // on that key.
    Field* singleKey = m_singleRow && m_state == State::Insert ? findField(m_keyField) : nullptr;
    if (singleKey) {
        m_buffer[singleKey->m_slot] = QVariant(qint32(1));
        m_modified[singleKey->m_slot] = 1;
    }
    // writeThrough throws on a refusal or a conflict before any column changes, so a failed post
    // leaves the set in its edit state with the buffer intact.
    const QVariant version = writeThrough();
    if (transaction)
        transaction->commit();
    // An inserted row goes to the end whatever the query's order, and becomes current.
    if (m_state == State::Insert) {
        for (int i = 0; i < m_dataFieldCount; ++i)
            m_columns[i].append(m_buffer[i]);
        ++m_rowCount;
        m_current = int(m_rowCount) - 1;
        // What another copy stored in the row's other columns shows too,
        // and the versions the store gave the new row.
        if (singleKey)
            rereadCurrentRow(updateTable(), *singleKey);
        else if (m_versionSlot >= 0)
            if (const Field* key = findField(m_keyField))
                rereadCurrentRow(updateTable(), *key);
    } else {
        for (int i = 0; i < m_dataFieldCount; ++i)
            if (m_modified[i])
                m_columns[i].set(size_t(m_current), m_buffer[i]);
        // Only the columns flagged modified are overwritten. The version the store returned
        // replaces the one that was read, so a later delete's version check matches.
        if (m_versionSlot >= 0 && version.isValid())
            m_columns[m_versionSlot].set(size_t(m_current), version);
    }
    m_bof = m_eof = false;
    m_state = State::Browse;
    m_buffer.clear();
    m_modified.clear();
    computeCalculatedFields();
    notify(Notice::State);
    notify(Notice::Record, nullptr);
    if (afterPost)
        afterPost(*this);
}

QVariant DataSet::writeThrough()
{
    const QString table = updateTable();
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: la query non indica la tabella da aggiornare").arg(m_name));
    findWritableFields(table);
    const StoreDialect& dialect = m_store->dialect();
    // The cache key is 'I' or 'U' followed by one byte per written slot, so edits that write the
    // same fields reuse one statement: writing slots 2 and 5 gives 'U', 2, 5.
    QByteArray shape(1, m_state == State::Insert ? 'I' : 'U');
    QStringList names;
    QVariantList values;
    for (auto& f : m_fields) {
        if (f->isCalculated() || !m_modified[f->m_slot] || !m_writable[f->m_slot])
            continue;
        const QVariant& v = m_buffer[f->m_slot];
        if (f->type() == FieldType::Text && v.isValid())
            f->checkLength(v.toString());
        shape.append(char(f->m_slot));
        names.append(f->name());
        values.append(bindable(*f, v));
    }
    Field* key = findField(m_keyField);
    // An edit overwrites a column only while it still holds what was read,
    // on the same row: what another copy registered there meanwhile is not
    // lost unseen, and a row an import made again under the same key (a
    // later first version) is never written over. Other columns are not
    // written, so their changes stay anyway.
    QStringList condition;
    if (m_state == State::Edit) {
        if (names.isEmpty())
            return QVariant();
        if (!key)
            throw EDatabaseError(QStringLiteral("%1: manca il campo chiave %2").arg(m_name, m_keyField));
        // Values follow the placeholders: first the SET values above, then the key as read, then
        // the first version when the table has that column, then the old value of each written
        // column.
        values.append(m_columns[key->m_slot].get(size_t(m_current)));
        condition.append(dialect.quote(m_keyField) + QStringLiteral(" = ?"));
        if (m_originSlot >= 0) {
            values.append(m_columns[m_originSlot].get(size_t(m_current)));
            condition.append(dialect.nullSafeEqual(dialect.quote(kOrigin)));
        }
        for (auto& f : m_fields) {
            if (f.get() == key || f->isCalculated() || !m_modified[f->m_slot] || !m_writable[f->m_slot])
                continue;
            condition.append(dialect.nullSafeEqual(dialect.quote(f->name())));
            values.append(bindable(*f, m_columns[f->m_slot].get(size_t(m_current))));
        }
    }
    // A new key is asked back only when the buffer left the key empty. An edit asks back the
    // version when the table has a version column.
    const bool returnKey = m_state == State::Insert && key && !m_buffer[key->m_slot].isValid();
    const bool returnVersion = m_state == State::Edit && m_versionSlot >= 0;
    QString& sql = m_writeSql[shape];
    if (sql.isEmpty()) {
        QStringList columns;
        for (const QString& n : names)
            columns.append(dialect.quote(n));
        if (m_state == State::Insert && names.isEmpty())
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(dialect.quote(table));
        else if (m_state == State::Insert)
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(dialect.quote(table), columns.join(u", "),
                           QStringList(names.size(), QStringLiteral("?")).join(u", "));
        else {
            // For two written columns A and B, this reads A = ?, B = ?, with the dialect's
            // next-version expression added for the version column when the dialect has one.
            QString set = columns.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ?");
            if (returnVersion && !dialect.nextVersion().isEmpty())
                set += QStringLiteral(", %1 = %2").arg(dialect.quote(kVersion), dialect.nextVersion());
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(dialect.quote(table), set, condition.join(QStringLiteral(" AND ")));
        }
        // On a single-row table the insert becomes an upsert on the key: an existing row gets the
        // written columns, or is left alone when only the key is written.
        if (m_state == State::Insert && m_singleRow) {
            QStringList set;
            for (const QString& column : columns)
                if (column != dialect.quote(m_keyField))
                    set.append(column + QStringLiteral(" = excluded.") + column);
            sql += QStringLiteral(" ON CONFLICT (%1) DO ").arg(dialect.quote(m_keyField))
                + (set.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + set.join(u", "));
        }
        if (returnKey)
            sql += QStringLiteral(" RETURNING ") + dialect.quote(m_keyField);
        else if (returnVersion)
            sql += QStringLiteral(" RETURNING ") + dialect.quote(kVersion);
    }
    std::unique_ptr<StoreResult> result =
        m_store->query(sql, values, QStringLiteral("L'archivio non ha accettato la registrazione"));
    QVariant returned;
    int changed = 0;
    // With RETURNING, a returned row shows that the write happened; otherwise the store's count of
    // affected rows does.
    if (returnKey || returnVersion) {
        if (result->next()) {
            changed = 1;
            returned = result->value(0);
        }
    } else {
        changed = result->rowsAffected();
    }
    result.reset();
    // No row updated means the guard failed. The row is read again, keeping what was typed, and
    // the error asks for a new post; if the row is gone, the error says so instead.
    if (m_state == State::Edit && changed == 0) {
        if (!rereadCurrentRow(table, *key))
            throw EDatabaseError(QStringLiteral(
                "Il record da registrare non è più nell'archivio: forse è stato eliminato da "
                "un'altra copia del programma."));
        if (afterConflict)
            afterConflict(*this);
        const QString author = conflictAuthor ? conflictAuthor(*this) : QString();
        const QString rest = QStringLiteral(
            "dopo che era stato letto: ora sono mostrati i suoi valori attuali, con quelli appena scritti. "
            "Controllarli e registrare di nuovo.");
        throw EDatabaseError(author.isEmpty()
                                 ? QStringLiteral("Un'altra copia del programma ha modificato questo record ") + rest
                                 : QStringLiteral("Questo record è stato modificato da %1, ").arg(author) + rest);
    }
    if (returnKey)
        m_buffer[key->m_slot] = QVariant(qint32(returned.toLongLong()));
    return returnVersion ? returned : QVariant();
}

void DataSet::findWritableFields(const QString& table)
{
    // Computed once per binding, since bindFields empties m_writable. The version and
    // first-version slots are found only among columns the table really has, and otherwise stay
    // -1.
    if (!m_writable.empty())
        return;
    // Which fields are columns of the table: computed once per opening.
    const QList<ColumnDef> tableColumns = m_store->tableColumns(table);
    m_writable.assign(m_dataFieldCount, 0);
    m_versionSlot = -1;
    m_originSlot = -1;
    for (auto& f : m_fields) {
        if (f->isCalculated())
            continue;
        const bool writable = std::any_of(tableColumns.begin(), tableColumns.end(), [&](const ColumnDef& c) {
            return c.name.compare(f->name(), Qt::CaseInsensitive) == 0;
        });
        m_writable[f->m_slot] = writable;
        if (writable && f->name().compare(kVersion, Qt::CaseInsensitive) == 0)
            m_versionSlot = f->m_slot;
        if (writable && f->name().compare(kOrigin, Qt::CaseInsensitive) == 0)
            m_originSlot = f->m_slot;
    }
}

bool DataSet::refreshRecord()
{
    checkActive();
    if (isEditing())
        throw EDatabaseError(QStringLiteral("%1: il record è in modifica").arg(m_name));
    const Field* key = findField(m_keyField);
    // Returns false without reading when there is no current row or no key field.
    if (m_current < 0 || !key)
        return false;
    const QString table = updateTable();
    findWritableFields(table);
    return rereadCurrentRow(table, *key);
}

int DataSet::refreshRows(const QList<qint64>& keys)
{
    const Field* key = findField(m_keyField);
    if (!isActive() || !key || keys.isEmpty() || m_rowCount == 0)
        return 0;
    const QString table = updateTable();
    findWritableFields(table);
    QHash<qint64, int> rowOf;
    // Each key starts without a row. Keys of rows this set does not hold keep -1 and are left out
    // of the query.
    for (const qint64 k : keys)
        rowOf.insert(k, -1);
    for (size_t row = 0; row < m_rowCount; ++row) {
        const QVariant k = m_columns[key->m_slot].get(row);
        if (auto it = rowOf.find(k.toLongLong()); it != rowOf.end() && !k.isNull())
            *it = int(row);
    }
    const StoreDialect& dialect = m_store->dialect();
    QStringList columns;
    std::vector<Field*> read;
    for (auto& f : m_fields)
        if (!f->isCalculated() && m_writable[f->m_slot]) {
            columns.append(dialect.quote(f->name()));
            read.push_back(f.get());
        }
    // The key must be among the columns read, since result rows are matched to rows by it;
    // otherwise nothing is refreshed.
    const int keyColumn = int(std::find(read.begin(), read.end(), key) - read.begin());
    if (keyColumn == int(read.size()))
        return 0;
    QStringList marks;
    QVariantList values;
    for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it)
        if (it.value() >= 0) {
            marks.append(QStringLiteral("?"));
            values.append(it.key());
        }
    if (values.isEmpty())
        return 0;
    const bool editingOne = isEditing();
    std::vector<int> gone;
    QSet<int> found;
    int changed = 0;
    {
        std::unique_ptr<StoreResult> rows = m_store->query(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                .arg(columns.join(u", "), dialect.quote(table), dialect.quote(key->name()), marks.join(u", ")),
            values, QStringLiteral("Impossibile leggere di nuovo i record di %1").arg(m_name));
        while (rows->next()) {
            const int row = rowOf.value(rows->value(keyColumn).toLongLong(), -1);
            if (row < 0)
                continue;
            found.insert(row);
            // The row being edited is neither overwritten nor removed, so the edit in progress is
            // not disturbed.
            if (editingOne && row == m_current)
                continue;
            for (size_t i = 0; i < read.size(); ++i)
                m_columns[read[i]->m_slot].set(size_t(row), rows->value(int(i)));
            ++changed;
        }
    }
    for (const QVariant& k : values) {
        const int row = rowOf.value(k.toLongLong());
        if (!found.contains(row) && !(editingOne && row == m_current))
            gone.push_back(row);
    }
    // Rows are removed highest first, so the indexes still to remove stay valid, and the current
    // index follows its record. With current row 2 and rows 4 and 1 gone, removing 4 keeps it at 2
    // and removing 1 moves it to 1. If the current row was the last one and is removed, the row
    // before it becomes current.
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    for (const int row : gone) {
        for (Column& column : m_columns)
            column.erase(size_t(row));
        --m_rowCount;
        if (row < m_current || m_current >= int(m_rowCount))
            --m_current;
        ++changed;
    }
    // The count covers rows refreshed and rows removed; nothing is notified when it is zero.
    if (changed == 0)
        return 0;
    m_bof = m_current <= 0;
    m_eof = m_rowCount == 0;
    if (!editingOne)
        computeCalculatedFields();
    notify(Notice::DataSet);
    if (!editingOne)
        notify(Notice::Record, nullptr);
    return changed;
}

bool DataSet::follow(const StoreChange& change)
{
    if (!isActive() || !change.isTable(updateTable()))
        return false;
    // A change naming single rows is followed row by row. A change touching many rows reopens the
    // query, except while editing, and goes back to the row with the same key if it is still
    // there.
    if (!change.many)
        return refreshRows(change.ids) > 0;
    if (isEditing())
        return false;
    const Field* key = findField(m_keyField);
    const QVariant current = key && m_current >= 0 ? m_columns[key->m_slot].get(size_t(m_current)) : QVariant();
    close();
    open();
    if (current.isValid())
        locate(m_keyField, current);
    return true;
}

// The caller must first fill m_writable through findWritableFields. Only table columns are read
// back, looked up by the current row's key as stored.
bool DataSet::rereadCurrentRow(const QString& table, const Field& key)
{
    const StoreDialect& dialect = m_store->dialect();
    QStringList columns;
    std::vector<Field*> read;
    for (auto& f : m_fields)
        if (!f->isCalculated() && m_writable[f->m_slot]) {
            columns.append(dialect.quote(f->name()));
            read.push_back(f.get());
        }
    std::unique_ptr<StoreResult> row =
        m_store->query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                           .arg(columns.join(u", "), dialect.quote(table), dialect.quote(key.name())),
                       {m_columns[key.m_slot].get(size_t(m_current))},
                       QStringLiteral("Impossibile leggere di nuovo il record di %1").arg(m_name));
    if (!row->next())
        return false;
    for (size_t i = 0; i < read.size(); ++i) {
        const int slot = read[i]->m_slot;
        m_columns[slot].set(size_t(m_current), row->value(int(i)));
        // What was typed stays; the rest shows the row as it is now.
        if (isEditing() && !m_modified[slot])
            m_buffer[slot] = m_columns[slot].get(size_t(m_current));
    }
    row.reset();
    computeCalculatedFields();
    notify(Notice::Record, nullptr);
    return true;
}

void DataSet::deleteRecord()
{
    checkActive();
    // A row being inserted is not stored yet, so deleting it only abandons the insert. An edit in
    // progress is cancelled before the row is deleted.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_current < 0)
        throw EDatabaseError(QStringLiteral("%1: nessun record da eliminare").arg(m_name));
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("%1: la query è di sola lettura").arg(m_name));
    Field* key = findField(m_keyField);
    if (!key)
        throw EDatabaseError(QStringLiteral("%1: manca il campo chiave %2").arg(m_name, m_keyField));
    const QString table = updateTable();
    findWritableFields(table);
    const StoreDialect& dialect = m_store->dialect();
    QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(dialect.quote(table), dialect.quote(m_keyField));
    QVariantList values{m_columns[key->m_slot].get(size_t(m_current))};
    // Only the row as it was read: one another copy changed meanwhile is
    // shown as it is now instead.
    if (m_versionSlot >= 0) {
        sql += QStringLiteral(" AND ") + dialect.nullSafeEqual(dialect.quote(kVersion));
        values.append(m_columns[m_versionSlot].get(size_t(m_current)));
    }
    const int deleted = m_store->exec(sql, values, QStringLiteral("L'archivio non ha accettato l'eliminazione"))
                            .numRowsAffected();
    // With a version column, a delete that removes nothing while the row still exists means
    // another copy changed it: its current values are shown, and the error asks to delete again.
    // If the row is gone, or the table has no version column, the row is just removed here.
    if (deleted == 0 && m_versionSlot >= 0 && rereadCurrentRow(table, *key)) {
        const QString author = conflictAuthor ? conflictAuthor(*this) : QString();
        const QString rest = QStringLiteral(
            "dopo che era stato letto: ora sono mostrati i suoi valori attuali. Controllarli ed eliminarlo di nuovo.");
        throw EDatabaseError(author.isEmpty()
                                 ? QStringLiteral("Un'altra copia del programma ha modificato questo record ") + rest
                                 : QStringLiteral("Questo record è stato modificato da %1, ").arg(author) + rest);
    }
    for (Column& column : m_columns)
        column.erase(size_t(m_current));
    --m_rowCount;
    // The next row takes the deleted row's index. Deleting the last row makes the one before it
    // current, and an emptied set is left at -1.
    if (m_current >= int(m_rowCount))
        m_current = int(m_rowCount) - 1;
    m_bof = m_current <= 0;
    m_eof = m_rowCount == 0;
    computeCalculatedFields();
    notify(Notice::DataSet);
    notify(Notice::Record, nullptr);
    if (afterDelete)
        afterDelete(*this);
    if (m_current >= 0 && afterScroll)
        afterScroll(*this);
}

} // namespace ostrel
