// A second copy of the program for the fault tests: registers splits, adds
// rows or reads the residues through the same data layer as the windows, and
// prints one line per step so that the test can kill it at a chosen point.
//
//   store_worker INI register COUNT FIRST STEP   splits on Id FIRST, FIRST+STEP, ...
//   store_worker INI append COUNT                new revenue rows
//   store_worker INI read COUNT                  reopens the revenues COUNT times
//   store_worker INI correct COUNT [pause]       corrects the amounts of Id 1..COUNT, each
//                                                to ImportoBak + 1; "pause" stops for good
//                                                between the two writes of the first one

#include "core/app/DataModule.h"
#include "core/platform/Errors.h"
#include "core/workspace/Reassessment.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>
#include <algorithm>

using namespace ostrel;

namespace {

QTextStream out(stdout);

void registerSplits(TdTabelle& tables, int count, int first, int step)
{
    DataSet q(QStringLiteral("qEntrate"), &tables.cnOstrel);
    Reassessment::defineQuery(q, ResidueKind::Revenue);
    q.open();
    const int rows = q.recordCount();
    for (int i = 0; i < count; ++i) {
        const int id = first + (i * step) % rows;
        if (!q.locate(QStringLiteral("Id"), id))
            throw EDatabaseError(QStringLiteral("Id %1 non trovato").arg(id));
        // Every column of one registration carries the same step number, so
        // that a row mixing two registrations would show.
        const double importo = q.fieldByName(QStringLiteral("Importo")).asFloat();
        const double eliminated = double(i % std::max(1, int(importo)));
        q.edit();
        q.fieldByName(QStringLiteral("ResEliminato")).setValue(eliminated);
        q.fieldByName(QStringLiteral("ResMantenuto")).setValue(importo - eliminated);
        q.fieldByName(QStringLiteral("Causale1")).setValue(QStringLiteral("R%1").arg(eliminated));
        q.post();
        out << "registered " << id << ' ' << i << Qt::endl;
    }
}

void appendRows(TdTabelle& tables, int count)
{
    DataSet& t = tables.tEntrate;
    for (int i = 0; i < count; ++i) {
        t.append();
        t.fieldByName(QStringLiteral("Numero")).setValue(QStringLiteral("W%1").arg(i));
        t.post();
        out << "appended " << t.fieldByName(QStringLiteral("Id")).asInteger() << Qt::endl;
    }
}

void readRows(TdTabelle& tables, int count)
{
    DataSet t(QStringLiteral("qEntrate"), &tables.cnOstrel);
    t.setSql({QStringLiteral("SELECT * FROM tEntrate")});
    for (int i = 0; i < count; ++i) {
        t.close();
        t.open();
        out << "rows " << t.recordCount() << Qt::endl;
    }
}

void correctAmounts(TdTabelle& tables, int count, bool pause)
{
    DataSet q(QStringLiteral("qEntrate"), &tables.cnOstrel);
    Reassessment::defineQuery(q, ResidueKind::Revenue);
    q.open();
    int id = 0;
    int posts = 0;
    // The first of each correction's two writes has just been made.
    q.afterPost = [&](DataSet&) {
        if (++posts % 2 == 0)
            return;
        out << "between " << id << Qt::endl;
        if (pause)
            QThread::sleep(600);
    };
    for (id = 1; id <= count; ++id) {
        if (!q.locate(QStringLiteral("Id"), id))
            throw EDatabaseError(QStringLiteral("Id %1 non trovato").arg(id));
        q.edit();
        q.fieldByName(QStringLiteral("Importo"))
            .setValue(q.fieldByName(QStringLiteral("ImportoBak")).asFloat() + 1);
        Reassessment::registerCorrection(q, ResidueKind::Revenue);
        out << "corrected " << id << Qt::endl;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return 2;
    int status = 0;
    try {
        TdTabelle tables(args[0]);
        tables.DataModuleCreate();
        const int count = args[2].toInt();
        if (args[1] == u"register" && args.size() == 5)
            registerSplits(tables, count, args[3].toInt(), args[4].toInt());
        else if (args[1] == u"append")
            appendRows(tables, count);
        else if (args[1] == u"read")
            readRows(tables, count);
        else if (args[1] == u"correct")
            correctAmounts(tables, count, args.value(3) == u"pause");
        else
            status = 2;
    } catch (const std::exception& e) {
        QTextStream(stderr) << e.what() << Qt::endl;
        status = 1;
    }
    return status;
}
