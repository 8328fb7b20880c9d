// A whole residue file through the import into one scratch store, imported
// again and again: the table ends up holding exactly the file's residues,
// numbered from 1, or keeps its previous rows and the error says so; a file
// that is no residue text (UTF-8, a NUL byte, an overlong line) is refused
// before the store is touched. Lines end with LF or CR LF; a lone CR is
// text of its line.

#include "FuzzSupport.h"
#include "ResidueFields.h"
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/import/ResidueImport.h"
#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"


using namespace ostrel;
using namespace ostrel::fuzz;

namespace {

TestStore* g_store = nullptr;

QString contents(TdTabelle& tables, const QString& table)
{
    QStringList columns;
    for (const ColumnDef& c : tables.cnOstrel.tableColumns(table))
        columns.append(QStringLiteral("quote(%1)").arg(c.name));
    StoreRows q = tables.cnOstrel.exec(
        QStringLiteral("SELECT count(*) || ':' || ifnull(group_concat(%1, ';'), '') FROM (SELECT * FROM %2 ORDER BY Id)")
            .arg(columns.join(QStringLiteral(" || ',' || ")), table));
    return q.next() ? q.value(0).toString() : QString();
}

// The lines as the import reads them: each ends with LF, a CR before the LF
// is no part of it, a CR elsewhere is.
QList<QByteArray> referenceLines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    const QByteArray last = lines.takeLast(); // after the last LF
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (!last.isEmpty())
        lines.append(last);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startQt();
    g_store = new TestStore;
    TdTabelle& tables = g_store->tables();
    // A scratch store: no need to wait for the disk at every commit.
    tables.cnOstrel.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    tables.cnOstrel.exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    tables.cnOstrel.exec(QStringLiteral("INSERT INTO tEntrate (Id, Numero) VALUES (1, 'OLD1'), (2, 'OLD2')"));
    tables.cnOstrel.exec(QStringLiteral("INSERT INTO tUscite (Id, Numero) VALUES (1, 'OLDU')"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> rawLines = referenceLines(bytes);
    QStringList lines;
    qsizetype longestLine = 0;
    for (const QByteArray& line : rawLines) {
        lines.append(Ansi::decode(line));
        longestLine = std::max(longestLine, line.size());
    }
    TdTabelle& tables = g_store->tables();
    // The kind field of the first line picks the file, as it would be in it.
    const ResidueKind kind =
        TdTabelle::LeggeCampo(lines.value(0), 1) == u"U" ? ResidueKind::Expenditure : ResidueKind::Revenue;
    DataSet& table = tables.table(kind);
    g_store->writeFile(kind.importFileName(), bytes);
    QStringList residues;
    for (const QString& line : lines)
        if (!referenceEmptyLine(line))
            residues.append(line);

    const QString before = contents(tables, table.name());
    g_store->boxes().clear();
    int imported = -1;
    QString error;
    try {
        imported = ResidueImport(tables, g_store->feedback()).Importa(kind);
    } catch (const EAbort&) {
        fail("import aborted", show(Ansi::decode(bytes)));
    } catch (const Error& e) {
        error = e.message();
    }
    const QString detail = show(Ansi::decode(bytes)) + u'\n' + error;
    FUZZ_CHECK(g_store->boxes().shown().isEmpty(), detail + g_store->boxes().texts().join(u'\n'));
    FUZZ_CHECK(table.state() == DataSet::State::Browse, detail);
    const bool notText = bytes.contains('\0') || Ansi::looksLikeUtf8(bytes) || longestLine > 4096;
    if (imported < 0) {
        if (notText)
            FUZZ_CHECK(error.contains(QStringLiteral("non è un file di residui valido"))
                           && error.contains(QStringLiteral("Nessun dato è stato modificato")),
                       detail);
        else
            FUZZ_CHECK(error.contains(QStringLiteral("annullata alla riga"))
                           && error.contains(QStringLiteral("nessun dato è stato modificato")),
                       detail);
        FUZZ_CHECK(contents(tables, table.name()) == before, detail);
        return 0;
    }
    FUZZ_CHECK(!notText, detail);
    FUZZ_CHECK(imported == residues.size(), detail);
    StoreRows q = tables.cnOstrel.exec(
        QStringLiteral("SELECT Id, Oggetto, UEB, Numero, Descrizione, Responsabile FROM %1 ORDER BY Id")
            .arg(table.name()));
    int row = 0;
    while (q.next()) {
        const QString& line = residues.value(row);
        const QStringList fields = referenceFields(line);
        ++row;
        const QString where = detail + QStringLiteral("\nrow %1").arg(row);
        FUZZ_CHECK(q.value(0).toInt() == row, where);
        FUZZ_CHECK(q.value(1).toString() == fields.value(4), where);
        FUZZ_CHECK(q.value(2).toString() == fields.value(5), where);
        FUZZ_CHECK(q.value(3).toString() == fields.value(7), where);
        const QString description = fields.value(10).isEmpty() ? fields.value(4) : fields.value(10);
        FUZZ_CHECK(q.value(4).toString() == description, where);
        FUZZ_CHECK(q.value(5).toString() == fields.value(13), where);
    }
    FUZZ_CHECK(row == imported, detail);
    return 0;
}
