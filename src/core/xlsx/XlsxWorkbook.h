#pragma once

// The workbook behind XlsxWriter, shared by its kinds of sheet; only the
// writer's own sources include it.

#include "XlsxDocument.h"
#include "XlsxWriter.h"

#include "core/platform/Errors.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ostrel {

namespace xlsx {

constexpr const char* kAmountFormat = "#,##0.00";
constexpr const char* kDateFormat = "dd/mm/yyyy";
// libxlsxwriter's A4.
constexpr uint8_t kPaperA4 = 9;

inline QString failure(const QString& path, const QString& detail)
{
    return QStringLiteral("Il file '%1' non si può scrivere (%2).").arg(path, detail);
}

// Characters "#,##0.00" shows for an amount.
int amountWidth(Amount a);
// A column reference: 0 -> "A", 27 -> "AB".
QByteArray columnName(int column);

} // namespace xlsx

struct XlsxWriter::Workbook {
    QString path;
    QByteArray tempName; // in the system's encoding of file names, as libxlsxwriter opens it
    QByteArray tmpdir;
    std::unique_ptr<QTemporaryFile> temp;
    lxw_workbook* book = nullptr;
    std::vector<std::unique_ptr<TableSheet>> tables;
    std::vector<std::unique_ptr<XlsxDocument>> documents;
    std::map<QString, lxw_format*> formats;
    bool closed = false;

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw EInOutError(xlsx::failure(path, QString::fromUtf8(lxw_strerror(error))));
    }
    lxw_worksheet* sheet(const QString& name);
    // A format made once under its key, set up by `setUp` the first time.
    lxw_format* format(const QString& key, const std::function<void(lxw_format*)>& setUp);
    // The format of a table sheet's cell: kind ("text", "integer",
    // "amount", "date", "title", "header"), bold, unlocked.
    lxw_format* format(const QString& kind, bool bold, bool unlocked);
    ~Workbook();
};

} // namespace ostrel
