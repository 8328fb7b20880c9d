#pragma once

#include "core/app/ResidueKind.h"
#include "core/platform/DataSet.h"
#include "core/platform/FieldType.h"

#include <QString>
#include <functional>

class QIODevice;

namespace ostrel {

class LocalStore;
class OperationFeedback;

// The export of the whole reassessment into the two fixed-width files of the
// second accounting product: one line per residue, Windows-1252, CR LF.
class TextExport {
public:
    explicit TextExport(LocalStore& cnOstrel);

    // The export button's run: the question, the hourglass, both files put
    // on record and the closing message; after an error only the error, in
    // the standard error box (a full disk said so). Returns true when both
    // files were written and recorded.
    bool bbExportFileClick(OperationFeedback& feedback);

    // Room left on the disk of a folder, in bytes: a failed write is a full
    // disk when little is left.
    std::function<qint64(const QString& folder)> freeBytes;

    // Writes the file of a kind in the work folder and returns its lines.
    // The file is written beside its name and moved over it only when
    // complete. Throws EInOutError, EConvertError.
    int Esporta(ResidueKind kind);
    // Writes the lines to a device already open and returns how many. On an
    // error the device may hold part of the output.
    int Esporta(ResidueKind kind, QIODevice& fTesto);

    // A value's text in a column of `width` characters. `fits` is set to
    // false when the value needs more room than the column has; the text
    // returned is then cut (integers) or wider than the column (amounts).
    static QString ScriviFixDim(const QString& value, FieldType type, int width,
                                bool* fits = nullptr);

    // "entrate.txt" or "uscite.txt" in the work folder.
    static QString fileFor(ResidueKind kind);

    DataSet& query(ResidueKind kind) { return kind.isRevenue() ? qEntrate : qUscite; }

    DataSet qEntrate;
    DataSet qUscite;

private:
    LocalStore& m_store;
};

} // namespace ostrel
