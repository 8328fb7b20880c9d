// A report template as anyone may write it in the designer: the band's own
// renderer gives the text kainjow gives for the same rows (white space aside),
// or both refuse the template; what renders is laid out into pages whose text
// can be read back, a PDF and an RTF with balanced groups.

#include "FuzzSupport.h"

#include "core/platform/Errors.h"
#include "reportengine/Report.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QRegularExpression>

using namespace ostrel;
using namespace ostrel::fuzz;

namespace {

Report report(const QString& text)
{
    using K = ReportKind;
    Report r;
    ReportDataSet rows("Righe", {{"Cap", K::Integer}, {"Nome", K::Text}, {"Importo", K::Amount}, {"Flag", K::Flag}},
                       {{10, "uno <b>&amp;</b>", 1234.5, true},
                        {10, QVariant(), QVariant(), false},
                        {20, "tre", -0.25, QVariant()}});
    rows.setGroupBy({"Cap"});
    r.addDataSet(rows);
    r.getValue = [](const QString& name, QVariant& value) {
        if (name == "titolo")
            value = "Titolo";
    };
    r.setTemplateText(text);
    return r;
}

// The text as the engine renders it, or nothing when the template is refused.
std::optional<QString> rendered(const QString& text)
{
    try {
        return report(text).renderHtml();
    } catch (const EReportError&) {
        return std::nullopt;
    }
}

QString spaced(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.replace(space, QStringLiteral(" ")).trimmed();
}

bool balanced(const QByteArray& rtf)
{
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

} // namespace

// Qt's font database keeps fontconfig's patterns for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "ostrel-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    if (size > 4000)
        return 0;
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString band = "{{#Righe}}" + body + "{{/Righe}}";
    const std::optional<QString> own = rendered(band);
    const std::optional<QString> kainjow = rendered("{{^nessuno}}{{#Righe}}" + body + "{{/Righe}}{{/nessuno}}");
    FUZZ_CHECK(own.has_value() == kainjow.has_value(), show(body));
    if (own)
        FUZZ_CHECK(spaced(*own) == spaced(*kainjow), show(body) + "\n" + show(*own) + "\n" + show(*kainjow));

    try {
        const auto prepared = report(band).prepare();
        FUZZ_CHECK(prepared->pageCount() >= 1, show(body));
        for (int page = 0; page < prepared->pageCount() && page < 50; ++page)
            prepared->pageText(page);
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        prepared->writePdf(pdf);
        FUZZ_CHECK(pdf.data().startsWith("%PDF-") && pdf.data().trimmed().endsWith("%%EOF"), show(body));
        QBuffer rtf;
        rtf.open(QIODevice::WriteOnly);
        prepared->writeRtf(rtf);
        FUZZ_CHECK(balanced(rtf.data()), show(body));
    } catch (const EReportError& e) {
        // A font the system lacks is refused when the text is laid out.
        FUZZ_CHECK(!own || e.message().contains(QStringLiteral("che il modello chiede non è installato")),
                   show(body));
    }
    return 0;
}
