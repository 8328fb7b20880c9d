#pragma once

#include "ResidueKind.h"
#include "StoreRights.h"

#include "core/ordinary/ReassessmentYear.h"
#include "core/platform/AccountingSession.h"
#include "core/platform/DataSet.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/SqlStatement.h"

#include <QString>
#include <QStringList>

namespace ostrel {

// The data module: the local store, its three tables, the sessions to the
// accounting database and the three settings, shared by every window.
class TdTabelle {
public:
    // iniFileName: the settings file, a bare name resolved in the current
    // directory (see SettingsFile::fileName).
    explicit TdTabelle(QString iniFileName);
    ~TdTabelle();
    TdTabelle(const TdTabelle&) = delete;
    TdTabelle& operator=(const TdTabelle&) = delete;

    // Reads or creates the settings file, points the store at the configured
    // file, upgrades Cap and opens the tables. An error skips the remaining
    // steps and is raised; the program shows it in the standard error box
    // and goes on.
    void DataModuleCreate();
    // The settings step of DataModuleCreate alone: reads or creates the
    // settings file and sets the three settings. A bare name that cannot be
    // created in the current directory is looked for, or created, in the work
    // folder instead; iniFileName() then names that file. Throws EInOutError.
    void readSettings();
    void Aggiorna();

    qint32 LastId(DataSet& T);
    void tTableBeforePost(DataSet& DataSet);
    // Opens acKestra on Host with CodIstat as user and password; false when
    // it cannot, with the reason in *reason. Shows nothing.
    bool ApriKestra(const QString& Host, QString* reason = nullptr);

    // Field Num (from 1) of a "|"-separated line; runs of "|" separate fields.
    static QString LeggeCampo(const QString& S, int Num);
    // The query-text lookups of QueryText, under the data module's names.
    static int Cerca(const QString& Sub, const QStringList& S);
    static int CercaRiga(const QString& Line, const QStringList& S);

    const QString& iniFileName() const { return m_iniFileName; }

    // tEntrate or tUscite.
    DataSet& table(ResidueKind kind) { return kind.isRevenue() ? tEntrate : tUscite; }

    // The reassessment the store holds, read at start and by readReassessment
    // (after a restore, which may bring a store of another year).
    const ReassessmentYear& reassessment() const { return m_reassessment; }
    void readReassessment();

    // Who works on the store, learnt at start: on a server the role's kind
    // and sectors, on a file the system user, of the finance office.
    Officer officer;

    LocalStore cnOstrel;
    DataSet tEntrate;
    DataSet tUscite;
    DataSet qLastId;
    SqlStatement qCancella;
    DataSet tFondiVincoli;
    SqlStatement qAggiorna;
    AccountingSession acKestra;
    AccountingSession acZarn;
    QString DataSource;
    QString Host;
    QString CodIstat;

    static const QString DefaultHost;
    static const QString DefaultCodIstat;
    static QString defaultDataSource();

private:
    bool useWorkFolderSettings(const EInOutError& failure);

    QString m_iniFileName;
    ReassessmentYear m_reassessment = ReassessmentYear::extraordinary();
};

// The one data module of the running program.
extern TdTabelle* dTabelle;

} // namespace ostrel
