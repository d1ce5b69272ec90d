-- The key generator of the "Magazin" database for SQL Server: a new goods row and its type and
-- manufacturer rows, and a type or manufacturer added to the lists, take their key from
-- [Tovary_keys]. A sequence only moves forward, so no key is ever handed out twice, not after
-- its rows were deleted either; the program moves it past the keys the tables hold each time it
-- takes one. (A new employee's key is his table's identity, which never gives a key twice either.)
-- Run it after sqlserver.sql, and once on a database made before this sequence existed (it
-- leaves the sequence as it is where it exists), inside the "Magazin" database, as UTF-8:
--   sqlcmd -S HOST -U USER -d Magazin -f 65001 -i data/schema/sqlserver-keys.sql
-- The program makes a missing sequence itself where its login may (CREATE SEQUENCE). The tills'
-- login needs to take values from it:
--   GRANT UPDATE ON [Tovary_keys] TO kassa;

IF OBJECT_ID(N'[Tovary_keys]', N'SO') IS NULL
    EXEC(N'CREATE SEQUENCE [Tovary_keys] AS bigint START WITH 1');
