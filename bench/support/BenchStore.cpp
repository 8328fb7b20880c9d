/*
 * Builds a benchmark folder with a store of demo residues, and times sqlite3 statements on such a
 * store. prepareStore first points the working directory and OSTREL_WORKDIR at the folder, so the
 * relative "Ostrel.ini" written and then opened by TdTabelle lands inside it.
 */
#include "BenchStore.h"
#include "Measure.h"

#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreSchema.h"
#include "core/demo/DemoResidues.h"
#include "core/import/ResidueImport.h"
#include "core/platform/OperationFeedback.h"

#include <QDir>

namespace ostrel::bench {

// With import false the store is created but no residues are imported into it; the store's path is
// returned either way.
QString prepareStore(const QString& folder, int lines, bool import)
{
    qputenv("OSTREL_WORKDIR", folder.toUtf8());
    QDir::setCurrent(folder);
    DemoResidues::write(folder, lines);
    const QString store = QDir(folder).filePath("dbOstrel.db");
    StoreSchema::createStore(store);
    SettingsFile::write("Ostrel.ini", store, "LOCALHOST:1521", "KESTRA481307");
    if (import) {
        TdTabelle tables("Ostrel.ini");
        tables.DataModuleCreate();
        OperationFeedback feedback;
        ResidueImport residues(tables, feedback);
        for (const ResidueKind kind : ResidueKind::both())
            residues.Importa(kind);
    }
    return store;
}

double sqliteMs(const QString& store, const QString& statements)
{
    // The time includes starting sqlite3, and its output is discarded unread; the result is in
    // milliseconds.
    return runTool("sqlite3", {store, statements}, {}, {}, false).seconds * 1e3;
}

} // namespace ostrel::bench
