#pragma once

#include <QGroupBox>
#include <QString>
#include <functional>

class QRadioButton;

namespace ostrel {

class ReportProgress;

// "Stampa su:": whether a print window's buttons show the preview or write
// the document as a spreadsheet (XLSX), and the writing itself: the file
// asked for under the document's title, the rows written under a progress
// dialog with "Annulla", the file named to the user once it is whole.
class SheetOutput : public QGroupBox {
    Q_OBJECT
public:
    explicit SheetOutput(QWidget* parent);

    QRadioButton* preview = nullptr; // "Anteprima"
    QRadioButton* sheet = nullptr;   // "Foglio di calcolo (XLSX)"
    bool sheetChosen() const;

    // The file to write, suggested as `suggested`; empty when the user
    // gives none. A save dialog unless a test replaces it.
    std::function<QString(const QString& suggested)> askPath;

    // Asks for the file and writes it with `write`, then says where it is.
    // A failure or a cancelled run leaves any earlier file as it was.
    void write(const QString& title, const std::function<void(const QString& path, ReportProgress* progress)>& write);

    // A title as a file name: characters a file name cannot hold become "-".
    static QString fileName(const QString& title);
};

} // namespace ostrel
