-- The "Magazin" schema for Microsoft SQL Server 2012 or later (T-SQL).
-- Run it inside the "Magazin" database, as UTF-8:
--   sqlcmd -S HOST -U USER -d Magazin -f 65001 -i data/schema/sqlserver.sql
-- Keys are assigned by the database; detail rows share their master's key value,
-- so there are no foreign keys between the tables. Then run sqlserver-keys.sql, which makes the
-- key generators of the goods and of the employees. NVARCHAR keeps Cyrillic text intact
-- whatever the database's collation.

CREATE TABLE [Tovary] (
    [Код] int IDENTITY(1,1) PRIMARY KEY,
    [Наименование] NVARCHAR(50),
    [Модель] NVARCHAR(50),
    [Тип] int,
    [Цена] int,
    [Производитель] int
);

CREATE TABLE [Type_tovarov] (
    [Код] int IDENTITY(1,1) PRIMARY KEY,
    [Тип] NVARCHAR(50)
);

CREATE TABLE [Proizvoditel] (
    [Код] int IDENTITY(1,1) PRIMARY KEY,
    [Производитель] NVARCHAR(50)
);

CREATE TABLE [Salespeople] (
    [Код] int IDENTITY(1,1) PRIMARY KEY,
    [ФИО] NVARCHAR(50),
    [Должность] int,
    [Телефон] NVARCHAR(50),
    [Дата_рождения] NVARCHAR(10),
    [Адрес] int,
    [Отдел] int
);

CREATE TABLE [Doljnosti] (
    [Код] int IDENTITY(1,1) PRIMARY KEY,
    [Наименвание] NVARCHAR(50),
    [Оклад] int,
    [Процент_с_продаж] int
);

CREATE TABLE [Address] (
    [Код] int IDENTITY(1,1) PRIMARY KEY,
    [Адрес] NVARCHAR(50),
    [Страна] NVARCHAR(50)
);

CREATE TABLE [Otdel] (
    [Код] int IDENTITY(1,1) PRIMARY KEY,
    [Наименование_отдела] NVARCHAR(50),
    [Начальник_отдела] NVARCHAR(50)
);

CREATE TABLE [Supplier] (
    [Id] int IDENTITY(1,1) PRIMARY KEY,
    [Name] NVARCHAR(50),
    [Address] NVARCHAR(50),
    [Telephone] int,
    [INN] int
);
