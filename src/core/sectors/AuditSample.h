#pragma once

#include "core/history/ResidueHistory.h"
#include "core/ordinary/ReassessmentYear.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class LocalStore;

// The auditor's sample of residues: the largest ones, then a draw weighted
// by amount, from a seed that anyone can give again to redraw the same
// sample from the same store (the residues' hash says it is the same).
// Integer arithmetic only, so that every build draws alike.
namespace AuditSample {

struct Item {
    QString tipo; // "E" or "U"
    int anno = 0;
    QString numero;
    int sub = 0;
    int cap = 0;
    int art = 0;
    QString descrizione;
    int settore = 0;
    QString responsabile;
    qint64 importoCents = 0;
    qint64 eliminatoCents = 0;
    QString causa;
    qint64 reimputatoCents[4] = {0, 0, 0, 0};
    qint64 mantenutoCents = 0;
    QString motivazione;
    QString selezione; // "tra i maggiori" or "estratto"
    QStringList storia; // the sector's acts: signed, reopened
    QList<ResidueHistory::Entry> modifiche; // the residue's changes, newest first
    bool controllato = false; // ticked by the auditor, in a sample of the same seed

    ResidueHistory::Key key() const;

    // Each change as one line: "AAAA-MM-GG HH:MM:SS utente (programma): ...".
    QStringList changeLines() const;
};

struct Sample {
    quint64 seed = 0;
    int size = 0;
    QString residuesHash;
    int population = 0;
    QList<Item> items;
    QByteArray toJson(const ReassessmentYear& year) const;
};

// Half the sample (rounded up) the largest residues, the rest drawn with a
// probability proportional to the amount, without repetition; residues of
// amount zero are not drawn. Throws EDatabaseError when size < 1.
Sample draw(LocalStore& store, int size, quint64 seed);

// Ticks (or unticks) a residue of the sample drawn with `seed`, on record
// with who and when, so that the ticks outlive the window and the program.
void setChecked(LocalStore& store, quint64 seed, const Item& item, bool checked);

} // namespace AuditSample
} // namespace ostrel
