/*
 * Shows a "Stampa su:" group box with two radios, of which sheetChosen reads the second. write
 * takes the document's title as the suggested file name and gets a path from askPath. It stops on
 * an empty path and otherwise makes sure the name ends in ".xlsx". It then runs the caller's
 * writer under a progress dialog and, once the writer returns, reports the native path.
 */
#include "SheetOutput.h"

#include "core/platform/MessageBoxes.h"
#include "gui/platform/ReportProgressDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QRadioButton>

namespace ostrel {

SheetOutput::SheetOutput(QWidget* parent) : QGroupBox(QStringLiteral("Stampa su:"), parent)
{
    setObjectName(QStringLiteral("StampaSu"));
    preview = new QRadioButton(QStringLiteral("Anteprima"), this);
    preview->setObjectName(QStringLiteral("rbAnteprima"));
    preview->setGeometry(10, 18, 210, 20);
    preview->setChecked(true);
    sheet = new QRadioButton(QStringLiteral("Foglio di calcolo (XLSX)"), this);
    sheet->setObjectName(QStringLiteral("rbFoglio"));
    sheet->setGeometry(10, 38, 210, 20);
    askPath = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(window(), QStringLiteral("Salva il foglio di calcolo"), suggested,
                                            QStringLiteral("Foglio di calcolo XLSX (*.xlsx)"));
    };
}

bool SheetOutput::sheetChosen() const
{
    return sheet->isChecked();
}

// Example: "  A/B:x " is trimmed and becomes "A-B-x.xlsx", and a blank title gives "Stampa.xlsx".
QString SheetOutput::fileName(const QString& title)
{
    QString name = title.trimmed();
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'-';
    return (name.isEmpty() ? QStringLiteral("Stampa") : name) + QStringLiteral(".xlsx");
}

void SheetOutput::write(const QString& title,
                        const std::function<void(const QString& path, ReportProgress* progress)>& write)
{
    QString path = askPath(fileName(title));
    if (path.isEmpty())
        return;
    // The check ignores case, so "Foo.XLSX" keeps its name.
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    {
        // The inner block closes the progress dialog before the message appears.
        ReportProgressDialog progress(window());
        write(path, &progress);
    }
    messages().information(QStringLiteral("Foglio di calcolo scritto: %1").arg(QDir::toNativeSeparators(path)));
}

} // namespace ostrel
