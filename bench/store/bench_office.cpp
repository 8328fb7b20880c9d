// The office at work on one store on a PostgreSQL server: OFFICERS officer
// processes at once, each registering REGISTRATIONS splits of residues of
// its own sector, one in ten on residues its neighbour registers too. No
// update may be lost: every refusal is the conflict message, and the store
// ends holding exactly the registrations accepted, and its history one row
// for each of them. Each officer connects as a sector officer of its own,
// granted its sector and its neighbour's, so that Row Level Security is in
// the way as in an office. Prints the registration round trip (p50, p95)
// beside psql's for the same conditional update.
//
//   bench_office --store URI [RESIDUES] [OFFICERS] [REGISTRATIONS]
//                (defaults 100000 per table, 20, 500)
//
// URI names an empty database the benchmark may fill (its owner's login,
// which may create roles); its tables and the roles it made are dropped at
// the end.

#include "Measure.h"

#include "core/app/StoreRights.h"
#include "core/app/StoreSchema.h"
#include "core/platform/DataSet.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

// Residues of a sector that two officers both register: the first ones of it.
constexpr int kShared = 10;

// A registration as the history keeps it: who, the residue, the eliminated
// amount it left. The amount grows by one at each registration of a
// residue, so no two accepted ones share a key, and a refused one that
// left a row would repeat an accepted one's.
QString historyKey(const QString& user, const QString& kind, int year, const QString& number, int sub,
                   double eliminated)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(user, kind)
        .arg(year)
        .arg(number)
        .arg(sub)
        .arg(std::llround(eliminated));
}

// One officer: prints "ACCEPTED n", "REFUSED n", "WRONG n" (refusals with
// another message), one "MS x" per registration and one "OK key" per
// accepted one (see historyKey).
int officer(const QString& uri, int sector, int next, int registrations)
{
    LocalStore store(QStringLiteral("officer"));
    store.setDataSource(uri);
    DataSet own(QStringLiteral("qEntrate"), &store);
    own.setSql({QStringLiteral("SELECT * FROM tEntrate"), QStringLiteral("WHERE CodResp = %1").arg(sector),
                QStringLiteral("ORDER BY Id")});
    own.open();
    DataSet neighbour(QStringLiteral("qEntrate"), &store);
    neighbour.setSql({QStringLiteral("SELECT * FROM tEntrate"), QStringLiteral("WHERE CodResp = %1").arg(next),
                      QStringLiteral("ORDER BY Id LIMIT %1").arg(kShared)});
    neighbour.open();
    QRandomGenerator random(quint32(sector) * 7919u + 1u);
    int accepted = 0, refused = 0, wrong = 0;
    for (int i = 0; i < registrations; ++i) {
        // One in ten on the shared residues: half the neighbour's, half its own.
        const bool shared = i % 10 == 9;
        DataSet& ds = shared && (i / 10) % 2 == 0 ? neighbour : own;
        const int row = shared ? int(random.bounded(kShared)) : kShared + int(random.bounded(ds.recordCount() - kShared));
        ds.moveTo(row);
        QElapsedTimer timer;
        timer.start();
        try {
            ds.edit();
            Field& eliminated = ds.fieldByName(QStringLiteral("ResEliminato"));
            Field& remainder = ds.fieldByName(QStringLiteral("Importo"));
            eliminated.setValue(eliminated.asFloat() + 1);
            remainder.setValue(remainder.asFloat() - 1);
            ds.post();
            ++accepted;
            const QString key = historyKey(QUrl(uri).userName(), QStringLiteral("E"),
                                           ds.fieldByName(QStringLiteral("Anno")).asInteger(),
                                           ds.fieldByName(QStringLiteral("Numero")).asString(),
                                           ds.fieldByName(QStringLiteral("Sub")).asInteger(), eliminated.asFloat());
            std::printf("OK %s\n", qPrintable(key));
        } catch (const EDatabaseError& e) {
            ds.cancel();
            if (e.message().contains(QStringLiteral("ha modificato questo record")))
                ++refused;
            else {
                ++wrong;
                std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            }
        }
        std::printf("MS %.3f\n", double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("ACCEPTED %d\nREFUSED %d\nWRONG %d\n", accepted, refused, wrong);
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Leaves the database as it was given: no tables, and none of the roles
// made for it, the store's own group roles and the officers' logins.
void dropAll(LocalStore& store, const QStringList& logins)
{
    QStringList roles = logins;
    if (!store.tableColumns(QStringLiteral("tRuoli")).isEmpty()) {
        StoreRows groups = store.exec(QStringLiteral("SELECT Ruolo FROM tRuoli"));
        while (groups.next())
            roles.append(groups.value(0).toString());
    }
    store.exec(QStringLiteral("DROP SCHEMA public CASCADE"));
    store.exec(QStringLiteral("CREATE SCHEMA public"));
    for (const QString& role : roles) {
        StoreRows drop = store.exec(QStringLiteral("SELECT format('REVOKE ALL ON DATABASE %I FROM %I', "
                                                   "current_database(), CAST(? AS TEXT)), "
                                                   "format('DROP ROLE %I', CAST(? AS TEXT)) "
                                                   "FROM pg_roles WHERE rolname = ?"),
                                    {role, role, role});
        if (drop.next()) {
            store.exec(drop.value(0).toString());
            store.exec(drop.value(1).toString());
        }
    }
    StoreRows grant = store.exec(QStringLiteral("SELECT format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO PUBLIC', "
                                                "current_database())"));
    grant.next();
    store.exec(grant.value(0).toString());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 5 && args[0] == u"--officer")
        return officer(args[1], args[2].toInt(), args[3].toInt(), args[4].toInt());
    if (args.size() < 2 || args[0] != u"--store") {
        std::fprintf(stderr, "usage: bench_office --store URI [RESIDUES] [OFFICERS] [REGISTRATIONS]\n");
        return 2;
    }
    const QString uri = args[1];
    const int residues = args.size() > 2 ? args[2].toInt() : 100000;
    const int officers = args.size() > 3 ? args[3].toInt() : 20;
    const int registrations = args.size() > 4 ? args[4].toInt() : 500;
    QStringList roles; // the officers' logins made, to drop at the end
    try {
        LocalStore store(QStringLiteral("bench"));
        store.setDataSource(uri);
        StoreSchema::initServer(store);
        for (const QString& table : {QStringLiteral("tEntrate"), QStringLiteral("tUscite")})
            store.exec(QStringLiteral("INSERT INTO %1 (Anno, Numero, Sub, Cap, Art, Oggetto, UEB, Importo, ImportoBak, "
                                      "ResEliminato, CodResp) SELECT 2012, 'N' || g, 0, 100 + g % 50, 1, "
                                      "'CAPITOLO ' || g, '1010100', 1000, 1000, 0, g % ? FROM generate_series(1, ?) g")
                           .arg(table),
                       {officers, residues});
        store.exec(QStringLiteral("ANALYZE"));

        // Officer k's own login, granted sectors k and k + 1 (the residues it
        // shares with its neighbour).
        StoreRows database = store.exec(QStringLiteral("SELECT left(current_database(), 40)"));
        database.next();
        const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);
        QStringList logins;
        for (int k = 0; k < officers; ++k) {
            const QString role = database.value(0).toString() + QStringLiteral("_funz") + QString::number(k);
            roles.append(role);
            // A login left by a run that stopped half way is made again.
            StoreRows made = store.exec(QStringLiteral("SELECT format('DROP ROLE IF EXISTS %1$I', CAST(? AS TEXT)), "
                                                       "format('CREATE ROLE %1$I LOGIN PASSWORD %2$L', "
                                                       "CAST(? AS TEXT), CAST(? AS TEXT))"),
                                        {role, role, password});
            made.next();
            store.exec(made.value(0).toString());
            store.exec(made.value(1).toString());
            StoreRights::grant(store, role, OfficerKind::Sector, {k, (k + 1) % officers}, false);
            QUrl login(uri);
            login.setUserName(role);
            login.setPassword(password);
            logins.append(login.toString());
        }

        QElapsedTimer wall;
        wall.start();
        std::vector<std::unique_ptr<QProcess>> running;
        for (int k = 0; k < officers; ++k) {
            auto p = std::make_unique<QProcess>();
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--officer"), logins[k], QString::number(k), QString::number((k + 1) % officers),
                      QString::number(registrations)});
            running.push_back(std::move(p));
        }
        std::vector<double> ms;
        QHash<QString, int> registered; // by historyKey
        long accepted = 0, refused = 0, wrong = 0;
        for (auto& p : running) {
            p->waitForFinished(-1);
            for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
                if (line.startsWith("MS "))
                    ms.push_back(line.mid(3).toDouble());
                else if (line.startsWith("OK "))
                    ++registered[QString::fromUtf8(line.mid(3))];
                else if (line.startsWith("ACCEPTED "))
                    accepted += line.mid(9).toLong();
                else if (line.startsWith("REFUSED "))
                    refused += line.mid(8).toLong();
                else if (line.startsWith("WRONG "))
                    wrong += line.mid(6).toLong();
            }
            const QByteArray errors = p->readAllStandardError();
            if (!errors.isEmpty())
                std::fprintf(stderr, "%s", errors.constData());
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        StoreRows sums = store.exec(QStringLiteral(
            "SELECT COALESCE(SUM(ResEliminato), 0), COUNT(*) FILTER (WHERE ResEliminato + Importo <> ImportoBak) "
            "FROM tEntrate"));
        sums.next();
        const long stored = long(std::llround(sums.value(0).toDouble()));
        const long torn = sums.value(1).toLongLong();
        // The history, written by the server's trigger: one row for each
        // accepted registration, by whom and with the split it left; none
        // for a refused one.
        long historyRows = 0, historyMatched = 0;
        StoreRows history = store.exec(QStringLiteral("SELECT Utente, Tipo, Anno, Numero, Sub, Dopo FROM tStoria"));
        while (history.next()) {
            ++historyRows;
            const QJsonObject after = QJsonDocument::fromJson(history.value(5).toString().toUtf8()).object();
            const QString key = historyKey(history.value(0).toString(), history.value(1).toString(),
                                           history.value(2).toInt(), history.value(3).toString(),
                                           history.value(4).toInt(),
                                           after.value(QStringLiteral("ResEliminato")).toDouble());
            auto found = registered.find(key);
            if (found != registered.end() && found.value() > 0) {
                --found.value();
                ++historyMatched;
            }
        }
        const bool historySound = historyRows == accepted && historyMatched == accepted;
        const bool sound = stored == accepted && torn == 0 && wrong == 0
            && accepted + refused == long(officers) * registrations && historySound;

        // The same conditional update through psql, one session, for reference.
        QTemporaryFile script;
        script.open();
        for (int i = 1; i <= registrations; ++i)
            script.write(QStringLiteral("UPDATE tUscite SET ResEliminato = ResEliminato + 1, Importo = Importo - 1 "
                                        "WHERE Id = %1 AND Creato IS NOT NULL;\n")
                             .arg(i * 7 % residues + 1)
                             .toUtf8());
        script.close();
        const ToolRun psql = runTool(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"),
                                                             QStringLiteral("-f"), script.fileName(), uri});
        const double psqlEach = psql.seconds / registrations;

        const double p50 = percentile(ms, 0.50), p95 = percentile(ms, 0.95);
        std::printf("%d officers x %d registrations on 2 x %d residues in %.2f s\n", officers, registrations,
                    residues, seconds);
        std::printf("accepted %ld, refused with the conflict message %ld, refused otherwise %ld\n", accepted,
                    refused, wrong);
        std::printf("store: %ld registrations summed, %ld rows torn: %s\n", stored, torn,
                    sound ? "no update lost" : "UPDATES LOST OR WRONG");
        std::printf("history: %ld rows, %ld of them an accepted registration's: %s\n", historyRows, historyMatched,
                    historySound ? "one for each accepted, none for a refused one" : "HISTORY WRONG");
        std::printf("registration round trip p50 %.2f ms, p95 %.2f ms; psql's same update %.2f ms\n", p50, p95,
                    psqlEach * 1e3);
        printResult(QStringLiteral("registration p95, %1 officers at once on PostgreSQL, vs psql's update").arg(officers),
                    QStringLiteral("%1 residues x2, %2 each").arg(residues).arg(registrations), p95 / 1e3, psqlEach,
                    NAN, NAN, QStringLiteral("time<0.05"));
        dropAll(store, roles);
        return sound ? 0 : 1;
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        try {
            LocalStore store(QStringLiteral("cleanup"));
            store.setDataSource(uri);
            dropAll(store, roles);
        } catch (const Error&) {
        }
        return 1;
    }
}
