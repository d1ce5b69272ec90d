-- PostgreSQL: after rows were inserted with explicit keys, move every key sequence past the
-- largest key, so that the next key the database assigns is free.

SELECT setval(pg_get_serial_sequence('"Tovary"', 'Код'), (SELECT COALESCE(MAX("Код"), 0) + 1 FROM "Tovary"), false);
SELECT setval(pg_get_serial_sequence('"Type_tovarov"', 'Код'), (SELECT COALESCE(MAX("Код"), 0) + 1 FROM "Type_tovarov"), false);
SELECT setval(pg_get_serial_sequence('"Proizvoditel"', 'Код'), (SELECT COALESCE(MAX("Код"), 0) + 1 FROM "Proizvoditel"), false);
SELECT setval(pg_get_serial_sequence('"Salespeople"', 'Код'), (SELECT COALESCE(MAX("Код"), 0) + 1 FROM "Salespeople"), false);
SELECT setval(pg_get_serial_sequence('"Doljnosti"', 'Код'), (SELECT COALESCE(MAX("Код"), 0) + 1 FROM "Doljnosti"), false);
SELECT setval(pg_get_serial_sequence('"Address"', 'Код'), (SELECT COALESCE(MAX("Код"), 0) + 1 FROM "Address"), false);
SELECT setval(pg_get_serial_sequence('"Otdel"', 'Код'), (SELECT COALESCE(MAX("Код"), 0) + 1 FROM "Otdel"), false);
SELECT setval(pg_get_serial_sequence('"Supplier"', 'Id'), (SELECT COALESCE(MAX("Id"), 0) + 1 FROM "Supplier"), false);
