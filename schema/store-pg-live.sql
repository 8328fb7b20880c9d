-- The live office: every program open on the store LISTENs on the channel
-- ostrel_residui and re-reads the rows another officer's statement wrote.
-- One notification a statement, not one a row: an import of 200,000 rows
-- says "*" (too many to list). Made by `ostrelctl store init` and made
-- again by every `ostrelctl store upgrade`, so it carries no format of its
-- own. Payload: "<table> <I|U|D|T> <id:version,...>" or "<table> <op> *".

CREATE OR REPLACE FUNCTION avvisa_residui() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    quante BIGINT;
    righe TEXT;
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        righe := '*';
    ELSE
        IF TG_OP = 'DELETE' THEN
            SELECT COUNT(*), string_agg(r.Id || ':0', ',') INTO quante, righe
                FROM (SELECT Id FROM vecchie LIMIT 101) r;
        ELSE
            SELECT COUNT(*), string_agg(r.Id || ':' || COALESCE(r.Versione, 0), ',') INTO quante, righe
                FROM (SELECT Id, Versione FROM nuove LIMIT 101) r;
        END IF;
        IF quante = 0 THEN
            RETURN NULL;
        END IF;
        IF quante > 100 THEN
            righe := '*';
        END IF;
    END IF;
    PERFORM pg_notify('ostrel_residui', lower(TG_TABLE_NAME) || ' ' || left(TG_OP, 1) || ' ' || righe);
    RETURN NULL;
END $$;

DROP TRIGGER IF EXISTS tEntrate_avviso_nuove ON tEntrate;
DROP TRIGGER IF EXISTS tEntrate_avviso_modificate ON tEntrate;
DROP TRIGGER IF EXISTS tEntrate_avviso_eliminate ON tEntrate;
DROP TRIGGER IF EXISTS tEntrate_avviso_svuotata ON tEntrate;
DROP TRIGGER IF EXISTS tUscite_avviso_nuove ON tUscite;
DROP TRIGGER IF EXISTS tUscite_avviso_modificate ON tUscite;
DROP TRIGGER IF EXISTS tUscite_avviso_eliminate ON tUscite;
DROP TRIGGER IF EXISTS tUscite_avviso_svuotata ON tUscite;

CREATE TRIGGER tEntrate_avviso_nuove AFTER INSERT ON tEntrate REFERENCING NEW TABLE AS nuove
    FOR EACH STATEMENT EXECUTE FUNCTION avvisa_residui();
CREATE TRIGGER tEntrate_avviso_modificate AFTER UPDATE ON tEntrate REFERENCING NEW TABLE AS nuove
    FOR EACH STATEMENT EXECUTE FUNCTION avvisa_residui();
CREATE TRIGGER tEntrate_avviso_eliminate AFTER DELETE ON tEntrate REFERENCING OLD TABLE AS vecchie
    FOR EACH STATEMENT EXECUTE FUNCTION avvisa_residui();
CREATE TRIGGER tEntrate_avviso_svuotata AFTER TRUNCATE ON tEntrate
    FOR EACH STATEMENT EXECUTE FUNCTION avvisa_residui();
CREATE TRIGGER tUscite_avviso_nuove AFTER INSERT ON tUscite REFERENCING NEW TABLE AS nuove
    FOR EACH STATEMENT EXECUTE FUNCTION avvisa_residui();
CREATE TRIGGER tUscite_avviso_modificate AFTER UPDATE ON tUscite REFERENCING NEW TABLE AS nuove
    FOR EACH STATEMENT EXECUTE FUNCTION avvisa_residui();
CREATE TRIGGER tUscite_avviso_eliminate AFTER DELETE ON tUscite REFERENCING OLD TABLE AS vecchie
    FOR EACH STATEMENT EXECUTE FUNCTION avvisa_residui();
CREATE TRIGGER tUscite_avviso_svuotata AFTER TRUNCATE ON tUscite
    FOR EACH STATEMENT EXECUTE FUNCTION avvisa_residui();
