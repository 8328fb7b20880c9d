#pragma once

#include "core/app/ResidueKind.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace ostrel {

class DataSet;
class LocalStore;

namespace ResidueHistory {

// A residue as the history names it, since its Id changes at each import:
// kind, year, number and sub, written "E/2025/123/0".
struct Key {
    ResidueKind kind = ResidueKind::Revenue;
    int year = 0;
    QString number;
    int sub = 0;

    QString text() const;
};

// Reads "E/2025/123/0" (kind E or U); nullopt with `why` in Italian otherwise.
std::optional<Key> parseKey(const QString& text, QString* why = nullptr);

// One column that a change altered, as it was and as it became (null when
// empty).
struct Change {
    QString column;
    QVariant before;
    QVariant after;

    // "ResAnno1: 1.000,00 -> 800,00", texts in quotes, flags sì/no.
    QString text() const;
};

// One change of the residue: when (AAAA-MM-GG HH:MM:SS), by whom, with which
// program, and the columns it altered.
struct Entry {
    qint64 id = 0;
    QString when;
    QString who;
    QString program;
    QList<Change> changes;

    // "13/12/2026 alle 19:02:11".
    QString whenText() const;
};

// The store keeps a history (an older store of before it does not).
bool isKept(LocalStore& store);

// The residue's changes, newest first.
QList<Entry> entries(LocalStore& store, const Key& key);

// Its latest change, if there is one on record.
std::optional<Entry> latest(LocalStore& store, const Key& key);

// The residue whose Id is `id` in the kind's table, when it is there.
std::optional<Key> keyOf(LocalStore& store, ResidueKind kind, const QVariant& id);

// For the refusal of a registration another copy overtook: who made the
// residue's latest change and when ("mrossi il 13/12/2026 alle 19:02:11, con
// Ostrel"), from the record the data set shows; empty when not on record.
QString latestAuthor(DataSet& query, ResidueKind kind);

// Makes a data set of a residue table say that in its refusals.
void nameAuthorOfConflicts(DataSet& query, ResidueKind kind);

// As text, one change a block, and as JSON (a list of objects with quando,
// utente, programma and modifiche: campo, prima, dopo).
QString text(const Key& key, const QList<Entry>& entries);
QJsonArray json(const QList<Entry>& entries);

} // namespace ResidueHistory
} // namespace ostrel
