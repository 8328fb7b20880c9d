#pragma once

#include "core/app/ResidueKind.h"
#include "core/ordinary/Classification.h"
#include "core/platform/Money.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace ostrel {

// A residue's key: kind, year of origin, number and sub-number.
struct ResidueKey {
    ResidueKind kind = ResidueKind::Revenue;
    int anno = 0;
    QString numero;
    int sub = 0;

    // "entrata 2023 / 45", "uscita 2023 / 45 - 2".
    QString label() const;
    friend bool operator==(const ResidueKey&, const ResidueKey&) = default;
};
size_t qHash(const ResidueKey& key, size_t seed = 0);

// The constraint (vincolo) on a residue's resources.
enum class Constraint { None, Law, Transfers, Loans, Authority };
// "L", "T", "M", "E", "" for None.
QString constraintCode(Constraint constraint);
// "Vincolo da legge", …, "" for None.
QString constraintLabel(Constraint constraint);
// A code of the list above, case and blanks ignored; nullopt otherwise.
std::optional<Constraint> constraintFromCode(const QString& code);

// One residue at 31/12/N as the accounting system hands it over, with the
// columns of the residue CSV.
struct ResidueRecord {
    ResidueKind tipo = ResidueKind::Revenue;
    int anno = 0;
    QString numero;
    int sub = 0;
    int capitolo = 0;
    int articolo = 0;
    QString descrizione;
    Amount importo;
    // The sector's number, kept where the text files keep it (CodResp).
    int settore = 0;
    QString responsabile;
    // Always set on a record the CSV reader returns.
    std::optional<Classification> classificazione;
    QString pianoConti;
    QString soggetto;
    Constraint vincolo = Constraint::None;
    QString cig;
    QString cup;
    // The line of the file it was read from (0 when not read from a file).
    int line = 0;

    ResidueKey key() const { return {tipo, anno, numero, sub}; }
};

// A wrong value in a file: the line (as numbered in the file, the header
// being 1; a sheet's row number), the column's name and why, in Italian.
struct LineError {
    int line = 0;
    QString column;
    QString message;

    // "riga 12, colonna importo: …"
    QString text() const;
};

// The message for a file with wrong lines: how many, then the first `shown`
// of them one to a line, and that nothing was changed.
QString lineErrorsMessage(const QString& path, const QList<LineError>& errors, int shown = 50);

} // namespace ostrel
