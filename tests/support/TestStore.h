#pragma once

#include "core/platform/OperationFeedback.h"
#include "core/platform/ScriptedMessageBoxes.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace ostrel {

class LocalStore;
class TdTabelle;

// A throwaway work folder with a new store, a settings file naming it and
// scripted message boxes; the current directory moves into the folder.
//
// The store is a SQLite file in the folder, or, when OSTREL_TEST_STORE is
// "postgres", a database of its own on the test server named by
// OSTREL_TEST_STORE_URI (scripts/store-server), made from a template that
// holds the schema and dropped at the end: one test source, two stores.
class TestStore {
public:
    TestStore();
    ~TestStore();

    // The tests run against a store on the PostgreSQL test server.
    static bool onServer();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The local store's file: in the folder, whatever the store is.
    QString storePath() const { return path(QStringLiteral("dbOstrel.db")); }
    // The store as the settings file names it: the file or the server's URI.
    const QString& storeSource() const { return m_source; }
    // A database of its own on the test server, made from the template,
    // empty when `schema` is false; dropped with the fixture.
    QString newServerDatabase(bool schema = true);
    QString iniPath() const { return path(QStringLiteral("Ostrel.ini")); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    // Lines in Windows-1252 with CR LF.
    void writeLines(const QString& name, const QStringList& lines) const;

    // A data module started on this folder (DataModuleCreate already run).
    TdTabelle& tables();
    void restart();
    ScriptedMessageBoxes& boxes() { return m_boxes; }
    // Questions and messages of the core's operations, in the same boxes.
    OperationFeedback& feedback() { return m_feedback; }

    // A value read straight from the store file.
    QVariant scalar(const QString& sql) const;

private:
    QTemporaryDir m_dir;
    QString m_source;
    QStringList m_databases;
    std::unique_ptr<LocalStore> m_reader;
    QString m_oldCurrent;
    QByteArray m_oldWorkDir;
    ScriptedMessageBoxes m_boxes;
    BoxFeedback m_feedback{m_boxes};
    std::unique_ptr<TdTabelle> m_tables;
};

// Read and written by its owner, nobody else (Unix modes: not on Windows).
inline bool isOwnerOnly(const QString& path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner) && !(p & others);
}

// Skips a test that is about the store on a server by nature.
#define SKIP_UNLESS_ON_SERVER(reason)                                                                         \
    do {                                                                                                   \
        if (!::ostrel::TestStore::onServer())                                                              \
            QSKIP("on the local store: " reason);                                                          \
    } while (false)

// Skips a test that is about the local SQLite file by nature.
#define SKIP_ON_SERVER(reason)                                                                             \
    do {                                                                                                   \
        if (::ostrel::TestStore::onServer())                                                               \
            QSKIP("on the PostgreSQL store: " reason);                                                     \
    } while (false)

} // namespace ostrel
