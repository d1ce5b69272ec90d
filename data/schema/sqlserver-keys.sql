-- The key generators of the "Magazin" database for SQL Server: a new goods row and its type and
-- manufacturer rows take one key from [Tovary_keys], a new employee and his position, department
-- and address rows one from [Salespeople_keys]. A sequence only moves forward, so no key is ever
-- handed out twice, not after its rows were deleted either; the program moves it past the keys
-- the tables hold each time it takes one.
-- Run it after sqlserver.sql, and once on a database made before these sequences existed (it
-- leaves a sequence that exists as it is), inside the "Magazin" database, as UTF-8:
--   sqlcmd -S HOST -U USER -d Magazin -f 65001 -i data/schema/sqlserver-keys.sql
-- The program makes a missing sequence itself where its login may (CREATE SEQUENCE). The tills'
-- login needs to take values from them:
--   GRANT UPDATE ON [Tovary_keys] TO kassa; GRANT UPDATE ON [Salespeople_keys] TO kassa;

IF OBJECT_ID(N'[Tovary_keys]', N'SO') IS NULL
    EXEC(N'CREATE SEQUENCE [Tovary_keys] AS bigint START WITH 1');

IF OBJECT_ID(N'[Salespeople_keys]', N'SO') IS NULL
    EXEC(N'CREATE SEQUENCE [Salespeople_keys] AS bigint START WITH 1');
