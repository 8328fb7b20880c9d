#pragma once

#include "core/ordinary/ReassessmentYear.h"

#include <QString>
#include <QStringList>

namespace ostrel {

class LocalStore;

// The store's tables as written once in schema/store.sql.
namespace StoreSchema {

// The store's format, kept in its PRAGMA user_version (on a server, in
// tArchivio.Formato): 0 for the stores made before it was kept, 2 since
// tFondiVincoli and tEnte have their key, 3 since a store says which
// reassessment it holds (tArchivio) and the residue tables have the yearly
// reassessment's columns, 4 since the sectors and their signed acts are
// kept (tSettori, tFirmeSettori), 5 since every change of a residue is
// on record (tStoria), 6 since a store on a server keeps its officers'
// rights (nothing new on a file). The row versions came without a new
// format: a program of format 2 works on a store that has them.
constexpr int kFormat = 6;

// The format of a store; throws EDatabaseError when it cannot be read.
int format(LocalStore& store);
// Refuses a store made by a newer version of the program, which this one
// could misread or damage, before anything is written into it.
void checkFormat(LocalStore& store);
// Brings a store of an earlier format to this one, in one transaction:
// tFondiVincoli and tEnte get their key (Riga 1), their rows merged into
// one (the first row's values, the others' where it has none); the residue
// tables get the columns they lack, empty, and the store is said to hold
// the extraordinary reassessment, the only one there was; the sectors'
// tables are added, tSettori filled from the residues.
void upgrade(LocalStore& store);

// Gives the residue tables of a store of before them their row versions
// (Versione, Creato), the counter and its triggers, in one transaction;
// nothing when it has them. Older programs keep working on it.
void addRowVersions(LocalStore& store);

// Creates the store's schema on an empty PostgreSQL database, in one
// transaction: run by the database's owner. Refuses a database that holds
// a store already. Throws EDatabaseError.
void initServer(LocalStore& store, const ReassessmentYear& year = ReassessmentYear::extraordinary());
// Brings a store on a server to this format; returns the format it had.
// Run by the owner: the officers' programs change no table there.
int upgradeServer(LocalStore& store);
// The schema of the store on a server (schema/store-pg.sql).
QString serverSchema();
// Its section of the officers' rights, run by an upgrade to format 6.
QString rightsSection();

// The statements of the local store's schema, in file order: its tables,
// the counter's row and the triggers.
QStringList statements();
// The CREATE TABLE statement of one table; empty when unknown.
QString createStatement(const QString& table);

// Creates a new store file with every table of the schema, of this format,
// readable by its owner only, for the reassessment `year`; refuses an
// existing file. Throws EDatabaseError or EInOutError.
void createStore(const QString& path, const ReassessmentYear& year = ReassessmentYear::extraordinary());

// The reassessment a store holds: its tArchivio's row, the extraordinary
// one when the store has none (a store of an earlier format, not yet
// upgraded). Throws EDatabaseError.
ReassessmentYear reassessment(LocalStore& store);

// The statements that rebuild a residue table whose Cap column is not an
// INTEGER, rows unchanged; empty when Cap already is one. Throws
// EDatabaseError when the table or the column is missing.
QList<QStringList> capUpgrade(LocalStore& store, const QString& table);

// Creates, in one transaction, the tables of the schema that the store
// lacks, but for the three every store has (tEntrate, tUscite,
// tFondiVincoli: one of those missing is refused by checkColumns): a store
// made by an earlier version gets the tables this version added.
void addMissingTables(LocalStore& store, const QStringList& schema = statements());

// Throws EDatabaseError naming the table or the columns of the schema that
// the store lacks, before any window binds to them.
void checkColumns(LocalStore& store, const QString& table);

} // namespace StoreSchema
} // namespace ostrel
