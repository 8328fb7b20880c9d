#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace ostrel {

// A progress window with "Annulla" for work run in the window's own thread:
// it shows only once the work lasts, is brought up to date at most every
// few hundredths of a second, and lets the events through so that
// "Annulla" is seen.
class ProgressWindow {
public:
    ProgressWindow(QWidget* parent, QString objectName, QString title, int minimumDurationMs);
    ~ProgressWindow();

    void show(const QString& what, qint64 done, qint64 total);
    bool wasCancelled() const;
    // Gone from the screen; the next show() opens it again.
    void close();

private:
    QWidget* m_parent;
    QString m_objectName;
    QString m_title;
    int m_minimumDurationMs;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_shown;
};

} // namespace ostrel
