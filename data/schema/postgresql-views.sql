-- PostgreSQL: the query datasets name their tables without quotes ("SELECT * FROM Tovary"), as
-- SQL Server takes them, and PostgreSQL folds such names to lower case. These views answer to
-- the folded names; the query datasets write to the tables themselves.

CREATE VIEW tovary AS SELECT * FROM "Tovary";
CREATE VIEW type_tovarov AS SELECT * FROM "Type_tovarov";
CREATE VIEW proizvoditel AS SELECT * FROM "Proizvoditel";
