-- The local store of Ostrel: one SQLite file.
-- Columns keep the types of the original Jet store, enforced by CHECK:
-- SMALLINT is a two-byte integer, INTEGER a four-byte one, VARCHAR(n) a text
-- of at most n characters, DOUBLE a real, BOOLEAN a yes/no flag (0 or 1,
-- never null, 0 by default). Id is given by the store (the rowid): one more
-- than the largest, 1 in an empty table. Each statement ends with a
-- semicolon at the end of a line (a trigger with its END;). The store's
-- format is its PRAGMA user_version (see StoreSchema::kFormat).
-- schema/store-pg.sql is the same store on a PostgreSQL server.
--
-- Versione is the row's version: the store-wide counter of tContatore at its
-- last write, bumped by every write (by the program's own UPDATE, which sets
-- it, else by the triggers below). Creato is the counter when the row was
-- made: a row an import makes again under the same Id has a later one, so a
-- registration read before the import never writes into it.

-- Revenue residues (accertamenti), one row per residue.
CREATE TABLE tEntrate (
    Id INTEGER NOT NULL PRIMARY KEY
        CONSTRAINT "Id: intero da -2147483648 a 2147483647" CHECK (typeof(Id) = 'integer' AND Id BETWEEN -2147483648 AND 2147483647),
    Cap INTEGER
        CONSTRAINT "Cap: intero da -2147483648 a 2147483647" CHECK (Cap IS NULL OR (typeof(Cap) = 'integer' AND Cap BETWEEN -2147483648 AND 2147483647)),
    Art SMALLINT
        CONSTRAINT "Art: intero da -32768 a 32767" CHECK (Art IS NULL OR (typeof(Art) = 'integer' AND Art BETWEEN -32768 AND 32767)),
    Oggetto VARCHAR(255) CONSTRAINT "Oggetto: testo di al massimo 255 caratteri" CHECK (Oggetto IS NULL OR (typeof(Oggetto) = 'text' AND length(Oggetto) <= 255)),
    UEB VARCHAR(7) CONSTRAINT "UEB: testo di al massimo 7 caratteri" CHECK (UEB IS NULL OR (typeof(UEB) = 'text' AND length(UEB) <= 7)),
    Numero VARCHAR(8) CONSTRAINT "Numero: testo di al massimo 8 caratteri" CHECK (Numero IS NULL OR (typeof(Numero) = 'text' AND length(Numero) <= 8)),
    Sub SMALLINT
        CONSTRAINT "Sub: intero da -32768 a 32767" CHECK (Sub IS NULL OR (typeof(Sub) = 'integer' AND Sub BETWEEN -32768 AND 32767)),
    Anno SMALLINT
        CONSTRAINT "Anno: intero da -32768 a 32767" CHECK (Anno IS NULL OR (typeof(Anno) = 'integer' AND Anno BETWEEN -32768 AND 32767)),
    Descrizione VARCHAR(255) CONSTRAINT "Descrizione: testo di al massimo 255 caratteri" CHECK (Descrizione IS NULL OR (typeof(Descrizione) = 'text' AND length(Descrizione) <= 255)),
    Importo DOUBLE CONSTRAINT "Importo: numero" CHECK (Importo IS NULL OR typeof(Importo) = 'real'),
    CodResp SMALLINT
        CONSTRAINT "CodResp: intero da -32768 a 32767" CHECK (CodResp IS NULL OR (typeof(CodResp) = 'integer' AND CodResp BETWEEN -32768 AND 32767)),
    Responsabile VARCHAR(255) CONSTRAINT "Responsabile: testo di al massimo 255 caratteri" CHECK (Responsabile IS NULL OR (typeof(Responsabile) = 'text' AND length(Responsabile) <= 255)),
    ImportoBak DOUBLE CONSTRAINT "ImportoBak: numero" CHECK (ImportoBak IS NULL OR typeof(ImportoBak) = 'real'),
    ResEliminato DOUBLE CONSTRAINT "ResEliminato: numero" CHECK (ResEliminato IS NULL OR typeof(ResEliminato) = 'real'),
    ResAnno1 DOUBLE CONSTRAINT "ResAnno1: numero" CHECK (ResAnno1 IS NULL OR typeof(ResAnno1) = 'real'),
    ResAnno2 DOUBLE CONSTRAINT "ResAnno2: numero" CHECK (ResAnno2 IS NULL OR typeof(ResAnno2) = 'real'),
    ResAnno3 DOUBLE CONSTRAINT "ResAnno3: numero" CHECK (ResAnno3 IS NULL OR typeof(ResAnno3) = 'real'),
    ResOltre DOUBLE CONSTRAINT "ResOltre: numero" CHECK (ResOltre IS NULL OR typeof(ResOltre) = 'real'),
    ResMantenuto DOUBLE CONSTRAINT "ResMantenuto: numero" CHECK (ResMantenuto IS NULL OR typeof(ResMantenuto) = 'real'),
    Causale1 VARCHAR(255) CONSTRAINT "Causale1: testo di al massimo 255 caratteri" CHECK (Causale1 IS NULL OR (typeof(Causale1) = 'text' AND length(Causale1) <= 255)),
    Causale2 VARCHAR(255) CONSTRAINT "Causale2: testo di al massimo 255 caratteri" CHECK (Causale2 IS NULL OR (typeof(Causale2) = 'text' AND length(Causale2) <= 255)),
    Causale3 VARCHAR(255) CONSTRAINT "Causale3: testo di al massimo 255 caratteri" CHECK (Causale3 IS NULL OR (typeof(Causale3) = 'text' AND length(Causale3) <= 255)),
    -- The yearly reassessment (a store of year N, see tArchivio); empty in the
    -- extraordinary one. Classificazione: the seven digits of the harmonised
    -- chart; Causa: the elimination's cause by its code.
    Classificazione VARCHAR(7) CONSTRAINT "Classificazione: testo di al massimo 7 caratteri" CHECK (Classificazione IS NULL OR (typeof(Classificazione) = 'text' AND length(Classificazione) <= 7)),
    PianoConti VARCHAR(30) CONSTRAINT "PianoConti: testo di al massimo 30 caratteri" CHECK (PianoConti IS NULL OR (typeof(PianoConti) = 'text' AND length(PianoConti) <= 30)),
    Soggetto VARCHAR(255) CONSTRAINT "Soggetto: testo di al massimo 255 caratteri" CHECK (Soggetto IS NULL OR (typeof(Soggetto) = 'text' AND length(Soggetto) <= 255)),
    Vincolo VARCHAR(1) CONSTRAINT "Vincolo: L, T, M, E o vuoto" CHECK (Vincolo IS NULL OR Vincolo IN ('L', 'T', 'M', 'E')),
    CIG VARCHAR(10) CONSTRAINT "CIG: testo di al massimo 10 caratteri" CHECK (CIG IS NULL OR (typeof(CIG) = 'text' AND length(CIG) <= 10)),
    CUP VARCHAR(15) CONSTRAINT "CUP: testo di al massimo 15 caratteri" CHECK (CUP IS NULL OR (typeof(CUP) = 'text' AND length(CUP) <= 15)),
    Causa VARCHAR(20) CONSTRAINT "Causa: inesigibile, insussistente, prescritto, stralcio, riclassificazione o vuoto" CHECK (Causa IS NULL OR Causa IN ('inesigibile', 'insussistente', 'prescritto', 'stralcio', 'riclassificazione')),
    Motivazione VARCHAR(1000) CONSTRAINT "Motivazione: testo di al massimo 1000 caratteri" CHECK (Motivazione IS NULL OR (typeof(Motivazione) = 'text' AND length(Motivazione) <= 1000)),
    Dubbio BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT "Dubbio: Sì/No (0 o 1)" CHECK (Dubbio IN (0, 1)),
    Versione INTEGER CONSTRAINT "Versione: intero" CHECK (Versione IS NULL OR typeof(Versione) = 'integer'),
    Creato INTEGER CONSTRAINT "Creato: intero" CHECK (Creato IS NULL OR typeof(Creato) = 'integer')
);

-- Expenditure residues (impegni), one row per residue.
CREATE TABLE tUscite (
    Id INTEGER NOT NULL PRIMARY KEY
        CONSTRAINT "Id: intero da -2147483648 a 2147483647" CHECK (typeof(Id) = 'integer' AND Id BETWEEN -2147483648 AND 2147483647),
    Cap INTEGER
        CONSTRAINT "Cap: intero da -2147483648 a 2147483647" CHECK (Cap IS NULL OR (typeof(Cap) = 'integer' AND Cap BETWEEN -2147483648 AND 2147483647)),
    Art SMALLINT
        CONSTRAINT "Art: intero da -32768 a 32767" CHECK (Art IS NULL OR (typeof(Art) = 'integer' AND Art BETWEEN -32768 AND 32767)),
    Oggetto VARCHAR(255) CONSTRAINT "Oggetto: testo di al massimo 255 caratteri" CHECK (Oggetto IS NULL OR (typeof(Oggetto) = 'text' AND length(Oggetto) <= 255)),
    UEB VARCHAR(7) CONSTRAINT "UEB: testo di al massimo 7 caratteri" CHECK (UEB IS NULL OR (typeof(UEB) = 'text' AND length(UEB) <= 7)),
    Numero VARCHAR(8) CONSTRAINT "Numero: testo di al massimo 8 caratteri" CHECK (Numero IS NULL OR (typeof(Numero) = 'text' AND length(Numero) <= 8)),
    Sub SMALLINT
        CONSTRAINT "Sub: intero da -32768 a 32767" CHECK (Sub IS NULL OR (typeof(Sub) = 'integer' AND Sub BETWEEN -32768 AND 32767)),
    Anno SMALLINT
        CONSTRAINT "Anno: intero da -32768 a 32767" CHECK (Anno IS NULL OR (typeof(Anno) = 'integer' AND Anno BETWEEN -32768 AND 32767)),
    Descrizione VARCHAR(255) CONSTRAINT "Descrizione: testo di al massimo 255 caratteri" CHECK (Descrizione IS NULL OR (typeof(Descrizione) = 'text' AND length(Descrizione) <= 255)),
    Importo DOUBLE CONSTRAINT "Importo: numero" CHECK (Importo IS NULL OR typeof(Importo) = 'real'),
    CodResp SMALLINT
        CONSTRAINT "CodResp: intero da -32768 a 32767" CHECK (CodResp IS NULL OR (typeof(CodResp) = 'integer' AND CodResp BETWEEN -32768 AND 32767)),
    Responsabile VARCHAR(255) CONSTRAINT "Responsabile: testo di al massimo 255 caratteri" CHECK (Responsabile IS NULL OR (typeof(Responsabile) = 'text' AND length(Responsabile) <= 255)),
    ImportoBak DOUBLE CONSTRAINT "ImportoBak: numero" CHECK (ImportoBak IS NULL OR typeof(ImportoBak) = 'real'),
    AvLibero DOUBLE CONSTRAINT "AvLibero: numero" CHECK (AvLibero IS NULL OR typeof(AvLibero) = 'real'),
    AvAccantonato DOUBLE CONSTRAINT "AvAccantonato: numero" CHECK (AvAccantonato IS NULL OR typeof(AvAccantonato) = 'real'),
    AvVincolato DOUBLE CONSTRAINT "AvVincolato: numero" CHECK (AvVincolato IS NULL OR typeof(AvVincolato) = 'real'),
    AvDestinato DOUBLE CONSTRAINT "AvDestinato: numero" CHECK (AvDestinato IS NULL OR typeof(AvDestinato) = 'real'),
    ResAnno1 DOUBLE CONSTRAINT "ResAnno1: numero" CHECK (ResAnno1 IS NULL OR typeof(ResAnno1) = 'real'),
    ResAnno2 DOUBLE CONSTRAINT "ResAnno2: numero" CHECK (ResAnno2 IS NULL OR typeof(ResAnno2) = 'real'),
    ResAnno3 DOUBLE CONSTRAINT "ResAnno3: numero" CHECK (ResAnno3 IS NULL OR typeof(ResAnno3) = 'real'),
    ResOltre DOUBLE CONSTRAINT "ResOltre: numero" CHECK (ResOltre IS NULL OR typeof(ResOltre) = 'real'),
    FlCop1 BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT "FlCop1: Sì/No (0 o 1)" CHECK (FlCop1 IN (0, 1)),
    FlCop2 BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT "FlCop2: Sì/No (0 o 1)" CHECK (FlCop2 IN (0, 1)),
    FlCop3 BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT "FlCop3: Sì/No (0 o 1)" CHECK (FlCop3 IN (0, 1)),
    FlCopOltre BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT "FlCopOltre: Sì/No (0 o 1)" CHECK (FlCopOltre IN (0, 1)),
    ResMantenuto DOUBLE CONSTRAINT "ResMantenuto: numero" CHECK (ResMantenuto IS NULL OR typeof(ResMantenuto) = 'real'),
    Causale1 VARCHAR(255) CONSTRAINT "Causale1: testo di al massimo 255 caratteri" CHECK (Causale1 IS NULL OR (typeof(Causale1) = 'text' AND length(Causale1) <= 255)),
    Causale2 VARCHAR(255) CONSTRAINT "Causale2: testo di al massimo 255 caratteri" CHECK (Causale2 IS NULL OR (typeof(Causale2) = 'text' AND length(Causale2) <= 255)),
    Causale3 VARCHAR(255) CONSTRAINT "Causale3: testo di al massimo 255 caratteri" CHECK (Causale3 IS NULL OR (typeof(Causale3) = 'text' AND length(Causale3) <= 255)),
    Gara BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT "Gara: Sì/No (0 o 1)" CHECK (Gara IN (0, 1)),
    -- The yearly reassessment, as on tEntrate. ResEliminato: the eliminated
    -- part, one amount with its cause; the Av* quotas of the surplus are the
    -- extraordinary reassessment's.
    Classificazione VARCHAR(7) CONSTRAINT "Classificazione: testo di al massimo 7 caratteri" CHECK (Classificazione IS NULL OR (typeof(Classificazione) = 'text' AND length(Classificazione) <= 7)),
    PianoConti VARCHAR(30) CONSTRAINT "PianoConti: testo di al massimo 30 caratteri" CHECK (PianoConti IS NULL OR (typeof(PianoConti) = 'text' AND length(PianoConti) <= 30)),
    Soggetto VARCHAR(255) CONSTRAINT "Soggetto: testo di al massimo 255 caratteri" CHECK (Soggetto IS NULL OR (typeof(Soggetto) = 'text' AND length(Soggetto) <= 255)),
    Vincolo VARCHAR(1) CONSTRAINT "Vincolo: L, T, M, E o vuoto" CHECK (Vincolo IS NULL OR Vincolo IN ('L', 'T', 'M', 'E')),
    CIG VARCHAR(10) CONSTRAINT "CIG: testo di al massimo 10 caratteri" CHECK (CIG IS NULL OR (typeof(CIG) = 'text' AND length(CIG) <= 10)),
    CUP VARCHAR(15) CONSTRAINT "CUP: testo di al massimo 15 caratteri" CHECK (CUP IS NULL OR (typeof(CUP) = 'text' AND length(CUP) <= 15)),
    ResEliminato DOUBLE CONSTRAINT "ResEliminato: numero" CHECK (ResEliminato IS NULL OR typeof(ResEliminato) = 'real'),
    Causa VARCHAR(20) CONSTRAINT "Causa: economia, prescritto, riclassificazione o vuoto" CHECK (Causa IS NULL OR Causa IN ('economia', 'prescritto', 'riclassificazione')),
    Motivazione VARCHAR(1000) CONSTRAINT "Motivazione: testo di al massimo 1000 caratteri" CHECK (Motivazione IS NULL OR (typeof(Motivazione) = 'text' AND length(Motivazione) <= 1000)),
    Versione INTEGER CONSTRAINT "Versione: intero" CHECK (Versione IS NULL OR typeof(Versione) = 'integer'),
    Creato INTEGER CONSTRAINT "Creato: intero" CHECK (Creato IS NULL OR typeof(Creato) = 'integer')
);

-- Fund and constraint amounts of attachment 5/2: one row at most, Riga 1.
CREATE TABLE tFondiVincoli (
    Riga SMALLINT NOT NULL DEFAULT 1 PRIMARY KEY CONSTRAINT "Riga: la tabella ha una riga sola (1)" CHECK (Riga = 1),
    Punto_a DOUBLE CONSTRAINT "Punto_a: numero" CHECK (Punto_a IS NULL OR typeof(Punto_a) = 'real'),
    FondoCredito DOUBLE CONSTRAINT "FondoCredito: numero" CHECK (FondoCredito IS NULL OR typeof(FondoCredito) = 'real'),
    FondoAl DOUBLE CONSTRAINT "FondoAl: numero" CHECK (FondoAl IS NULL OR typeof(FondoAl) = 'real'),
    VincoloLeggi DOUBLE CONSTRAINT "VincoloLeggi: numero" CHECK (VincoloLeggi IS NULL OR typeof(VincoloLeggi) = 'real'),
    VincoloTrasf DOUBLE CONSTRAINT "VincoloTrasf: numero" CHECK (VincoloTrasf IS NULL OR typeof(VincoloTrasf) = 'real'),
    VincoloMutui DOUBLE CONSTRAINT "VincoloMutui: numero" CHECK (VincoloMutui IS NULL OR typeof(VincoloMutui) = 'real'),
    VincoloEnte DOUBLE CONSTRAINT "VincoloEnte: numero" CHECK (VincoloEnte IS NULL OR typeof(VincoloEnte) = 'real'),
    VincoloAltro DOUBLE CONSTRAINT "VincoloAltro: numero" CHECK (VincoloAltro IS NULL OR typeof(VincoloAltro) = 'real'),
    Punto_m DOUBLE CONSTRAINT "Punto_m: numero" CHECK (Punto_m IS NULL OR typeof(Punto_m) = 'real')
);

-- The authority and the resolution that approves the attachments, printed in
-- their header: one row at most, Riga 1.
CREATE TABLE tEnte (
    Riga SMALLINT NOT NULL DEFAULT 1 PRIMARY KEY CONSTRAINT "Riga: la tabella ha una riga sola (1)" CHECK (Riga = 1),
    Ente VARCHAR(255) CONSTRAINT "Ente: testo di al massimo 255 caratteri" CHECK (Ente IS NULL OR (typeof(Ente) = 'text' AND length(Ente) <= 255)),
    Deliberazione VARCHAR(255) CONSTRAINT "Deliberazione: testo di al massimo 255 caratteri" CHECK (Deliberazione IS NULL OR (typeof(Deliberazione) = 'text' AND length(Deliberazione) <= 255))
);

-- Each export on record: a database export when confirmed (Tipo 'DB': the
-- server, the schema, what it created) and each text export (Tipo 'TESTO':
-- the files and their lines). Data is local time, AAAA-MM-GG HH:MM:SS.
CREATE TABLE tEsportazioni (
    Id INTEGER NOT NULL PRIMARY KEY,
    Tipo VARCHAR(5) NOT NULL CONSTRAINT "Tipo: DB o TESTO" CHECK (Tipo IN ('DB', 'TESTO')),
    Data VARCHAR(19) NOT NULL CONSTRAINT "Data: AAAA-MM-GG HH:MM:SS" CHECK (typeof(Data) = 'text' AND length(Data) = 19),
    Server VARCHAR(255) CONSTRAINT "Server: testo di al massimo 255 caratteri" CHECK (Server IS NULL OR (typeof(Server) = 'text' AND length(Server) <= 255)),
    Schema VARCHAR(255) CONSTRAINT "Schema: testo di al massimo 255 caratteri" CHECK (Schema IS NULL OR (typeof(Schema) = 'text' AND length(Schema) <= 255)),
    File TEXT CONSTRAINT "File: testo" CHECK (File IS NULL OR typeof(File) = 'text'),
    RigheEntrate INTEGER CONSTRAINT "RigheEntrate: intero" CHECK (RigheEntrate IS NULL OR typeof(RigheEntrate) = 'integer'),
    RigheUscite INTEGER CONSTRAINT "RigheUscite: intero" CHECK (RigheUscite IS NULL OR typeof(RigheUscite) = 'integer'),
    CapitoliCreati INTEGER CONSTRAINT "CapitoliCreati: intero" CHECK (CapitoliCreati IS NULL OR typeof(CapitoliCreati) = 'integer'),
    CapitoliAumentati INTEGER CONSTRAINT "CapitoliAumentati: intero" CHECK (CapitoliAumentati IS NULL OR typeof(CapitoliAumentati) = 'integer'),
    Accertamenti INTEGER CONSTRAINT "Accertamenti: intero" CHECK (Accertamenti IS NULL OR typeof(Accertamenti) = 'integer'),
    Impegni INTEGER CONSTRAINT "Impegni: intero" CHECK (Impegni IS NULL OR typeof(Impegni) = 'integer'),
    Importo DOUBLE CONSTRAINT "Importo: numero" CHECK (Importo IS NULL OR typeof(Importo) = 'real'),
    IdCreati TEXT CONSTRAINT "IdCreati: testo" CHECK (IdCreati IS NULL OR typeof(IdCreati) = 'text')
);

-- The store-wide counter of the rows' versions: one row, Riga 1.
CREATE TABLE tContatore (
    Riga SMALLINT NOT NULL DEFAULT 1 PRIMARY KEY CONSTRAINT "Riga: la tabella ha una riga sola (1)" CHECK (Riga = 1),
    Valore INTEGER NOT NULL DEFAULT 0 CONSTRAINT "Valore: intero" CHECK (typeof(Valore) = 'integer')
);

INSERT INTO tContatore (Riga, Valore) VALUES (1, 0);

-- A row written without its versions (by hand, by an earlier version of the
-- program) gets them from the counter.
CREATE TRIGGER tEntrate_nuova AFTER INSERT ON tEntrate WHEN NEW.Versione IS NULL
BEGIN
    UPDATE tContatore SET Valore = Valore + 1;
    UPDATE tEntrate SET Versione = (SELECT Valore FROM tContatore), Creato = (SELECT Valore FROM tContatore) WHERE Id = NEW.Id;
END;

CREATE TRIGGER tEntrate_modificata AFTER UPDATE ON tEntrate WHEN NEW.Versione IS OLD.Versione
BEGIN
    UPDATE tContatore SET Valore = Valore + 1;
    UPDATE tEntrate SET Versione = (SELECT Valore FROM tContatore), Creato = OLD.Creato WHERE Id = NEW.Id;
END;

-- A version the write set itself moves the counter on.
CREATE TRIGGER tEntrate_versione AFTER UPDATE OF Versione ON tEntrate WHEN NEW.Versione > (SELECT Valore FROM tContatore)
BEGIN
    UPDATE tContatore SET Valore = NEW.Versione;
END;

-- A row written without its versions (by hand, by an earlier version of the
-- program) gets them from the counter.
CREATE TRIGGER tUscite_nuova AFTER INSERT ON tUscite WHEN NEW.Versione IS NULL
BEGIN
    UPDATE tContatore SET Valore = Valore + 1;
    UPDATE tUscite SET Versione = (SELECT Valore FROM tContatore), Creato = (SELECT Valore FROM tContatore) WHERE Id = NEW.Id;
END;

CREATE TRIGGER tUscite_modificata AFTER UPDATE ON tUscite WHEN NEW.Versione IS OLD.Versione
BEGIN
    UPDATE tContatore SET Valore = Valore + 1;
    UPDATE tUscite SET Versione = (SELECT Valore FROM tContatore), Creato = OLD.Creato WHERE Id = NEW.Id;
END;

-- A version the write set itself moves the counter on.
CREATE TRIGGER tUscite_versione AFTER UPDATE OF Versione ON tUscite WHEN NEW.Versione > (SELECT Valore FROM tContatore)
BEGIN
    UPDATE tContatore SET Valore = NEW.Versione;
END;

-- Which reassessment the store holds, one row, Riga 1: the extraordinary one
-- of the residues at 31/12/2014, or the ordinary one of those at 31/12 of
-- Esercizio. A store without the row is an extraordinary one.
CREATE TABLE tArchivio (
    Riga SMALLINT NOT NULL DEFAULT 1 PRIMARY KEY CONSTRAINT "Riga: la tabella ha una riga sola (1)" CHECK (Riga = 1),
    Riaccertamento VARCHAR(13) NOT NULL CONSTRAINT "Riaccertamento: STRAORDINARIO o ORDINARIO" CHECK (Riaccertamento IN ('STRAORDINARIO', 'ORDINARIO')),
    Esercizio SMALLINT NOT NULL CONSTRAINT "Esercizio: 2014 per lo straordinario, da 2015 a 2099 per l'ordinario" CHECK ((Riaccertamento = 'STRAORDINARIO' AND Esercizio = 2014) OR (Riaccertamento = 'ORDINARIO' AND Esercizio BETWEEN 2015 AND 2099))
);

-- The sectors (settori) that review their residues: the CodResp of the
-- residues, filled at each import, the name and the head kept as the
-- finance office typed them.
CREATE TABLE tSettori (
    Codice SMALLINT NOT NULL PRIMARY KEY
        CONSTRAINT "Codice: intero da -32768 a 32767" CHECK (typeof(Codice) = 'integer' AND Codice BETWEEN -32768 AND 32767),
    Nome VARCHAR(255) CONSTRAINT "Nome: testo di al massimo 255 caratteri" CHECK (Nome IS NULL OR (typeof(Nome) = 'text' AND length(Nome) <= 255)),
    Responsabile VARCHAR(255) CONSTRAINT "Responsabile: testo di al massimo 255 caratteri" CHECK (Responsabile IS NULL OR (typeof(Responsabile) = 'text' AND length(Responsabile) <= 255))
);

-- Each act by which a sector signed the review of its residues: the act's
-- SHA-256 (Impronta) and that of the residues' splits it listed
-- (ImprontaResidui), who recorded it and when; Sostituisce the act it
-- replaces. A reopening is written on the act it ends (Riaperto, by whom,
-- why); the sector is closed while its last act is not reopened. Dates are
-- local time, AAAA-MM-GG HH:MM:SS; DataAtto AAAA-MM-GG.
CREATE TABLE tFirmeSettori (
    Id INTEGER NOT NULL PRIMARY KEY,
    Settore SMALLINT NOT NULL CONSTRAINT "Settore: intero da -32768 a 32767" CHECK (typeof(Settore) = 'integer' AND Settore BETWEEN -32768 AND 32767),
    NumeroAtto VARCHAR(30) NOT NULL CONSTRAINT "NumeroAtto: testo da 1 a 30 caratteri" CHECK (typeof(NumeroAtto) = 'text' AND length(NumeroAtto) BETWEEN 1 AND 30),
    DataAtto VARCHAR(10) NOT NULL CONSTRAINT "DataAtto: AAAA-MM-GG" CHECK (typeof(DataAtto) = 'text' AND length(DataAtto) = 10),
    Impronta VARCHAR(64) NOT NULL CONSTRAINT "Impronta: 64 cifre esadecimali" CHECK (typeof(Impronta) = 'text' AND length(Impronta) = 64),
    ImprontaResidui VARCHAR(64) NOT NULL CONSTRAINT "ImprontaResidui: 64 cifre esadecimali" CHECK (typeof(ImprontaResidui) = 'text' AND length(ImprontaResidui) = 64),
    Utente VARCHAR(255) NOT NULL CONSTRAINT "Utente: testo di al massimo 255 caratteri" CHECK (typeof(Utente) = 'text' AND length(Utente) <= 255),
    Data VARCHAR(19) NOT NULL CONSTRAINT "Data: AAAA-MM-GG HH:MM:SS" CHECK (typeof(Data) = 'text' AND length(Data) = 19),
    Sostituisce INTEGER CONSTRAINT "Sostituisce: intero" CHECK (Sostituisce IS NULL OR typeof(Sostituisce) = 'integer'),
    Riaperto VARCHAR(19) CONSTRAINT "Riaperto: AAAA-MM-GG HH:MM:SS" CHECK (Riaperto IS NULL OR (typeof(Riaperto) = 'text' AND length(Riaperto) = 19)),
    RiapertoDa VARCHAR(255) CONSTRAINT "RiapertoDa: testo di al massimo 255 caratteri" CHECK (RiapertoDa IS NULL OR (typeof(RiapertoDa) = 'text' AND length(RiapertoDa) <= 255)),
    MotivoRiapertura VARCHAR(1000) CONSTRAINT "MotivoRiapertura: testo di al massimo 1000 caratteri" CHECK (MotivoRiapertura IS NULL OR (typeof(MotivoRiapertura) = 'text' AND length(MotivoRiapertura) <= 1000))
);

-- Every change of a residue's amount, split, cause or motivation, one row
-- each, written by the triggers below and never changed: when (local time),
-- by whom and with which program (the functions ostrel_utente() and
-- ostrel_programma() the program registers on its connection), the residue
-- by its kind and key (its Id changes at each import), and the columns as
-- they were and as they became, as JSON objects.
CREATE TABLE tStoria (
    Id INTEGER NOT NULL PRIMARY KEY,
    Quando VARCHAR(19) NOT NULL CONSTRAINT "Quando: AAAA-MM-GG HH:MM:SS" CHECK (typeof(Quando) = 'text' AND length(Quando) = 19),
    Utente VARCHAR(255) NOT NULL CONSTRAINT "Utente: testo di al massimo 255 caratteri" CHECK (typeof(Utente) = 'text' AND length(Utente) <= 255),
    Programma VARCHAR(255) NOT NULL CONSTRAINT "Programma: testo di al massimo 255 caratteri" CHECK (typeof(Programma) = 'text' AND length(Programma) <= 255),
    Tipo VARCHAR(1) NOT NULL CONSTRAINT "Tipo: E o U" CHECK (Tipo IN ('E', 'U')),
    Anno SMALLINT,
    Numero VARCHAR(8),
    Sub SMALLINT,
    Prima TEXT NOT NULL,
    Dopo TEXT NOT NULL
);

CREATE INDEX tStoria_residuo ON tStoria (Tipo, Anno, Numero, Sub);

-- The auditor's ticks on the residues of a sample, by the sample's seed (the
-- same seed draws the same residues again): who ticked and when.
CREATE TABLE tCampione (
    Seme VARCHAR(20) NOT NULL CONSTRAINT "Seme: intero da 0 a 18446744073709551615" CHECK (typeof(Seme) = 'text' AND length(Seme) BETWEEN 1 AND 20),
    Tipo VARCHAR(1) NOT NULL CONSTRAINT "Tipo: E o U" CHECK (Tipo IN ('E', 'U')),
    Anno SMALLINT NOT NULL,
    Numero VARCHAR(8) NOT NULL,
    Sub SMALLINT NOT NULL,
    Controllato BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT "Controllato: Sì/No (0 o 1)" CHECK (Controllato IN (0, 1)),
    Quando VARCHAR(19) NOT NULL CONSTRAINT "Quando: AAAA-MM-GG HH:MM:SS" CHECK (typeof(Quando) = 'text' AND length(Quando) = 19),
    Utente VARCHAR(255) NOT NULL CONSTRAINT "Utente: testo di al massimo 255 caratteri" CHECK (typeof(Utente) = 'text' AND length(Utente) <= 255),
    PRIMARY KEY (Seme, Tipo, Anno, Numero, Sub)
);

CREATE TRIGGER tEntrate_storia AFTER UPDATE ON tEntrate
    WHEN NEW.ImportoBak IS NOT OLD.ImportoBak
    OR NEW.ResEliminato IS NOT OLD.ResEliminato
    OR NEW.ResAnno1 IS NOT OLD.ResAnno1
    OR NEW.ResAnno2 IS NOT OLD.ResAnno2
    OR NEW.ResAnno3 IS NOT OLD.ResAnno3
    OR NEW.ResOltre IS NOT OLD.ResOltre
    OR NEW.ResMantenuto IS NOT OLD.ResMantenuto
    OR NEW.Causale1 IS NOT OLD.Causale1
    OR NEW.Causale2 IS NOT OLD.Causale2
    OR NEW.Causale3 IS NOT OLD.Causale3
    OR NEW.Causa IS NOT OLD.Causa
    OR NEW.Motivazione IS NOT OLD.Motivazione
    OR NEW.Dubbio IS NOT OLD.Dubbio
BEGIN
    INSERT INTO tStoria (Quando, Utente, Programma, Tipo, Anno, Numero, Sub, Prima, Dopo)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), ostrel_utente(), ostrel_programma(), 'E',
            NEW.Anno, NEW.Numero, NEW.Sub,
            json_object('ImportoBak', OLD.ImportoBak, 'ResEliminato', OLD.ResEliminato, 'ResAnno1', OLD.ResAnno1, 'ResAnno2', OLD.ResAnno2, 'ResAnno3', OLD.ResAnno3, 'ResOltre', OLD.ResOltre, 'ResMantenuto', OLD.ResMantenuto, 'Causale1', OLD.Causale1, 'Causale2', OLD.Causale2, 'Causale3', OLD.Causale3, 'Causa', OLD.Causa, 'Motivazione', OLD.Motivazione, 'Dubbio', OLD.Dubbio),
            json_object('ImportoBak', NEW.ImportoBak, 'ResEliminato', NEW.ResEliminato, 'ResAnno1', NEW.ResAnno1, 'ResAnno2', NEW.ResAnno2, 'ResAnno3', NEW.ResAnno3, 'ResOltre', NEW.ResOltre, 'ResMantenuto', NEW.ResMantenuto, 'Causale1', NEW.Causale1, 'Causale2', NEW.Causale2, 'Causale3', NEW.Causale3, 'Causa', NEW.Causa, 'Motivazione', NEW.Motivazione, 'Dubbio', NEW.Dubbio));
END;

CREATE TRIGGER tUscite_storia AFTER UPDATE ON tUscite
    WHEN NEW.ImportoBak IS NOT OLD.ImportoBak
    OR NEW.AvLibero IS NOT OLD.AvLibero
    OR NEW.AvAccantonato IS NOT OLD.AvAccantonato
    OR NEW.AvVincolato IS NOT OLD.AvVincolato
    OR NEW.AvDestinato IS NOT OLD.AvDestinato
    OR NEW.ResEliminato IS NOT OLD.ResEliminato
    OR NEW.ResAnno1 IS NOT OLD.ResAnno1
    OR NEW.ResAnno2 IS NOT OLD.ResAnno2
    OR NEW.ResAnno3 IS NOT OLD.ResAnno3
    OR NEW.ResOltre IS NOT OLD.ResOltre
    OR NEW.ResMantenuto IS NOT OLD.ResMantenuto
    OR NEW.Gara IS NOT OLD.Gara
    OR NEW.FlCop1 IS NOT OLD.FlCop1
    OR NEW.FlCop2 IS NOT OLD.FlCop2
    OR NEW.FlCop3 IS NOT OLD.FlCop3
    OR NEW.FlCopOltre IS NOT OLD.FlCopOltre
    OR NEW.Causale1 IS NOT OLD.Causale1
    OR NEW.Causale2 IS NOT OLD.Causale2
    OR NEW.Causale3 IS NOT OLD.Causale3
    OR NEW.Causa IS NOT OLD.Causa
    OR NEW.Motivazione IS NOT OLD.Motivazione
BEGIN
    INSERT INTO tStoria (Quando, Utente, Programma, Tipo, Anno, Numero, Sub, Prima, Dopo)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), ostrel_utente(), ostrel_programma(), 'U',
            NEW.Anno, NEW.Numero, NEW.Sub,
            json_object('ImportoBak', OLD.ImportoBak, 'AvLibero', OLD.AvLibero, 'AvAccantonato', OLD.AvAccantonato, 'AvVincolato', OLD.AvVincolato, 'AvDestinato', OLD.AvDestinato, 'ResEliminato', OLD.ResEliminato, 'ResAnno1', OLD.ResAnno1, 'ResAnno2', OLD.ResAnno2, 'ResAnno3', OLD.ResAnno3, 'ResOltre', OLD.ResOltre, 'ResMantenuto', OLD.ResMantenuto, 'Gara', OLD.Gara, 'FlCop1', OLD.FlCop1, 'FlCop2', OLD.FlCop2, 'FlCop3', OLD.FlCop3, 'FlCopOltre', OLD.FlCopOltre, 'Causale1', OLD.Causale1, 'Causale2', OLD.Causale2, 'Causale3', OLD.Causale3, 'Causa', OLD.Causa, 'Motivazione', OLD.Motivazione),
            json_object('ImportoBak', NEW.ImportoBak, 'AvLibero', NEW.AvLibero, 'AvAccantonato', NEW.AvAccantonato, 'AvVincolato', NEW.AvVincolato, 'AvDestinato', NEW.AvDestinato, 'ResEliminato', NEW.ResEliminato, 'ResAnno1', NEW.ResAnno1, 'ResAnno2', NEW.ResAnno2, 'ResAnno3', NEW.ResAnno3, 'ResOltre', NEW.ResOltre, 'ResMantenuto', NEW.ResMantenuto, 'Gara', NEW.Gara, 'FlCop1', NEW.FlCop1, 'FlCop2', NEW.FlCop2, 'FlCop3', NEW.FlCop3, 'FlCopOltre', NEW.FlCopOltre, 'Causale1', NEW.Causale1, 'Causale2', NEW.Causale2, 'Causale3', NEW.Causale3, 'Causa', NEW.Causa, 'Motivazione', NEW.Motivazione));
END;
