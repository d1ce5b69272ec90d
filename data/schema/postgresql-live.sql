-- Other tills' changes shown by themselves: each table tells the programs listening on the
-- channel row_changes which row changed and how. The script runs again safely on a database
-- that has it already.

CREATE OR REPLACE FUNCTION notify_row_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        PERFORM pg_notify('row_changes', json_build_object('table', TG_TABLE_NAME, 'kind', TG_OP,
                                                           'pid', pg_backend_pid())::text);
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        PERFORM pg_notify('row_changes', json_build_object('table', TG_TABLE_NAME, 'kind', TG_OP,
                                                           'key', to_jsonb(OLD) -> TG_ARGV[0],
                                                           'pid', pg_backend_pid())::text);
    END IF;
    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND (to_jsonb(NEW) -> TG_ARGV[0]) IS DISTINCT FROM (to_jsonb(OLD) -> TG_ARGV[0])) THEN
        PERFORM pg_notify('row_changes', json_build_object('table', TG_TABLE_NAME, 'kind', TG_OP,
                                                           'key', to_jsonb(NEW) -> TG_ARGV[0],
                                                           'pid', pg_backend_pid())::text);
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS notify_row_change ON "Tovary";
CREATE TRIGGER notify_row_change AFTER INSERT OR UPDATE OR DELETE ON "Tovary"
    FOR EACH ROW EXECUTE FUNCTION notify_row_change('Код');
DROP TRIGGER IF EXISTS notify_truncate ON "Tovary";
CREATE TRIGGER notify_truncate AFTER TRUNCATE ON "Tovary"
    FOR EACH STATEMENT EXECUTE FUNCTION notify_row_change();

DROP TRIGGER IF EXISTS notify_row_change ON "Type_tovarov";
CREATE TRIGGER notify_row_change AFTER INSERT OR UPDATE OR DELETE ON "Type_tovarov"
    FOR EACH ROW EXECUTE FUNCTION notify_row_change('Код');
DROP TRIGGER IF EXISTS notify_truncate ON "Type_tovarov";
CREATE TRIGGER notify_truncate AFTER TRUNCATE ON "Type_tovarov"
    FOR EACH STATEMENT EXECUTE FUNCTION notify_row_change();

DROP TRIGGER IF EXISTS notify_row_change ON "Proizvoditel";
CREATE TRIGGER notify_row_change AFTER INSERT OR UPDATE OR DELETE ON "Proizvoditel"
    FOR EACH ROW EXECUTE FUNCTION notify_row_change('Код');
DROP TRIGGER IF EXISTS notify_truncate ON "Proizvoditel";
CREATE TRIGGER notify_truncate AFTER TRUNCATE ON "Proizvoditel"
    FOR EACH STATEMENT EXECUTE FUNCTION notify_row_change();

DROP TRIGGER IF EXISTS notify_row_change ON "Salespeople";
CREATE TRIGGER notify_row_change AFTER INSERT OR UPDATE OR DELETE ON "Salespeople"
    FOR EACH ROW EXECUTE FUNCTION notify_row_change('Код');
DROP TRIGGER IF EXISTS notify_truncate ON "Salespeople";
CREATE TRIGGER notify_truncate AFTER TRUNCATE ON "Salespeople"
    FOR EACH STATEMENT EXECUTE FUNCTION notify_row_change();

DROP TRIGGER IF EXISTS notify_row_change ON "Doljnosti";
CREATE TRIGGER notify_row_change AFTER INSERT OR UPDATE OR DELETE ON "Doljnosti"
    FOR EACH ROW EXECUTE FUNCTION notify_row_change('Код');
DROP TRIGGER IF EXISTS notify_truncate ON "Doljnosti";
CREATE TRIGGER notify_truncate AFTER TRUNCATE ON "Doljnosti"
    FOR EACH STATEMENT EXECUTE FUNCTION notify_row_change();

DROP TRIGGER IF EXISTS notify_row_change ON "Address";
CREATE TRIGGER notify_row_change AFTER INSERT OR UPDATE OR DELETE ON "Address"
    FOR EACH ROW EXECUTE FUNCTION notify_row_change('Код');
DROP TRIGGER IF EXISTS notify_truncate ON "Address";
CREATE TRIGGER notify_truncate AFTER TRUNCATE ON "Address"
    FOR EACH STATEMENT EXECUTE FUNCTION notify_row_change();

DROP TRIGGER IF EXISTS notify_row_change ON "Otdel";
CREATE TRIGGER notify_row_change AFTER INSERT OR UPDATE OR DELETE ON "Otdel"
    FOR EACH ROW EXECUTE FUNCTION notify_row_change('Код');
DROP TRIGGER IF EXISTS notify_truncate ON "Otdel";
CREATE TRIGGER notify_truncate AFTER TRUNCATE ON "Otdel"
    FOR EACH STATEMENT EXECUTE FUNCTION notify_row_change();

DROP TRIGGER IF EXISTS notify_row_change ON "Supplier";
CREATE TRIGGER notify_row_change AFTER INSERT OR UPDATE OR DELETE ON "Supplier"
    FOR EACH ROW EXECUTE FUNCTION notify_row_change('Id');
DROP TRIGGER IF EXISTS notify_truncate ON "Supplier";
CREATE TRIGGER notify_truncate AFTER TRUNCATE ON "Supplier"
    FOR EACH STATEMENT EXECUTE FUNCTION notify_row_change();
