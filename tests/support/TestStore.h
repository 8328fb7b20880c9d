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

class TdTabelle;

// A throwaway work folder with a new store, a settings file naming it and
// scripted message boxes; the current directory moves into the folder.
class TestStore {
public:
    TestStore();
    ~TestStore();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString storePath() const { return path(QStringLiteral("dbOstrel.db")); }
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

} // namespace ostrel
