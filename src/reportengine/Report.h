#pragma once

#include "ReportData.h"
#include "core/platform/Errors.h"

#include <QDate>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;
class QPagedPaintDevice;
class QPainter;

namespace ostrel {

// What preparing, writing and printing a report tell while they run. The
// engine calls advance for every row or page and asks cancelled as often;
// a true answer ends the run with EAbort, and a file being written is not
// left behind.
class ReportProgress {
public:
    // Writing and Searching count pages, the others rows.
    enum class Stage { Reading, Measuring, Paging, Writing, WritingRows, Searching };
    virtual ~ReportProgress() = default;
    virtual void advance(Stage stage, qint64 done, qint64 total) = 0;
    virtual bool cancelled() { return false; }
    // "Impaginazione: riga 1.200 di 10.000", the same words everywhere.
    static QString describe(Stage stage, qint64 done, qint64 total);
};

// A report laid out into pages. Only where each page starts is kept: a
// page is laid out again from the rows whenever it is drawn, so the data
// sets bound to the report must stay open and unchanged while it is used.
// Every page is drawn by the same code, so the preview, the printer, the
// PDF and find see the same thing.
class PreparedReport {
public:
    ~PreparedReport();
    PreparedReport(const PreparedReport&) = delete;
    PreparedReport& operator=(const PreparedReport&) = delete;

    const QString& title() const;
    QDate date() const;
    const QPageLayout& pageLayout() const;
    int pageCount() const;
    // The painter's unit is the point, its origin the page's top left corner.
    void paintPage(QPainter& painter, int index) const;
    // The page that holds text (case-insensitive) at or after page `from`, or -1.
    int findPage(const QString& text, int from = 0, ReportProgress* progress = nullptr) const;
    // Where text is on a page, in the page's points.
    QList<QRectF> findOnPage(int index, const QString& text) const;
    // The lines of text drawn on a page, top to bottom, each cell apart.
    QStringList pageText(int index) const;
    // The page's footer: "Pagina N di M" (index from 0).
    QString footerText(int index) const;
    // The title as a file name with this extension: characters a file name
    // cannot hold become "-".
    QString fileName(const QString& extension) const;

    // Pages fromPage..toPage (all by default) on a printer or PDF writer,
    // which takes the report's page layout.
    void paintAll(QPagedPaintDevice& device, int fromPage = 0, int toPage = -1,
                  ReportProgress* progress = nullptr) const;
    // Real text, one PDF page per page; title = the report's title.
    void writePdf(QIODevice& device, ReportProgress* progress = nullptr) const;
    void writePdf(const QString& fileName, ReportProgress* progress = nullptr) const; // throws EInOutError
    void writeRtf(QIODevice& device, ReportProgress* progress = nullptr) const;
    void writeRtf(const QString& fileName, ReportProgress* progress = nullptr) const; // throws EInOutError

    struct Data; // the engine's own

private:
    friend class Report;
    explicit PreparedReport(std::unique_ptr<Data> data);
    std::unique_ptr<Data> d;
};

// A report: a template, the data sets bound to it and the callback that
// answers its variables. Templates are HTML with Mustache tags; the README
// describes what they see.
class Report {
public:
    // Empties the report, then reads the file if it exists; no error when it
    // does not. Returns whether a template was read.
    bool loadFromFile(const QString& fileName);
    void clear();
    const QString& fileName() const { return m_fileName; }
    const QString& templateText() const { return m_template; }
    void setTemplateText(const QString& text) { m_template = text; }
    void saveToFile(const QString& fileName) const; // throws EInOutError

    void addDataSet(const ReportDataSet& dataSet);
    void clearDataSets() { m_dataSets.clear(); }
    const QList<ReportDataSet>& dataSets() const { return m_dataSets; }

    // Asked while preparing, for every declared variable and every
    // "var.NAME" of the template; value starts empty and may be set.
    std::function<void(const QString& name, QVariant& value)> getValue;
    void declareVariable(const QString& name);
    QStringList variableNames() const;
    QVariantMap variables() const;

    void setDate(QDate date) { m_date = date; }
    QDate date() const { return m_date.isValid() ? m_date : QDate::currentDate(); }

    // The HTML of the template with all its data at once (for tests and
    // small reports); throws EReportError when the template's tags do not
    // match.
    QString renderHtml() const;
    // Lays the report out into pages; throws EReportError for a bad
    // template, EAbort when cancelled.
    std::shared_ptr<PreparedReport> prepare(ReportProgress* progress = nullptr) const;

    // {"variables": {NAME: text}, "datasets": {NAME: [{FIELD: value}]}}.
    QByteArray toJson() const;

private:
    QString m_fileName;
    QString m_template;
    QList<ReportDataSet> m_dataSets;
    QStringList m_declared;
    QDate m_date;
};

class EReportError : public Error {
public:
    explicit EReportError(const QString& message) : Error("EReportError", message) {}
};

} // namespace ostrel
