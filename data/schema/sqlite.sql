-- The "Magazin" schema for SQLite (the embedded default database).
-- Keys are assigned by the database; detail rows share their master's key value,
-- so there are no foreign keys between the tables.

CREATE TABLE "Tovary" (
    "Код" INTEGER PRIMARY KEY AUTOINCREMENT,
    "Наименование" nvarchar(50),
    "Модель" nvarchar(50),
    "Тип" int,
    "Цена" int,
    "Производитель" int
);

CREATE TABLE "Type_tovarov" (
    "Код" INTEGER PRIMARY KEY AUTOINCREMENT,
    "Тип" nvarchar(50)
);

CREATE TABLE "Proizvoditel" (
    "Код" INTEGER PRIMARY KEY AUTOINCREMENT,
    "Производитель" nvarchar(50)
);

CREATE TABLE "Salespeople" (
    "Код" INTEGER PRIMARY KEY AUTOINCREMENT,
    "ФИО" nvarchar(50),
    "Должность" int,
    "Телефон" nvarchar(50),
    "Дата_рождения" nvarchar(10),
    "Адрес" int,
    "Отдел" int
);

CREATE TABLE "Doljnosti" (
    "Код" INTEGER PRIMARY KEY AUTOINCREMENT,
    "Наименвание" nvarchar(50),
    "Оклад" int,
    "Процент_с_продаж" int
);

CREATE TABLE "Address" (
    "Код" INTEGER PRIMARY KEY AUTOINCREMENT,
    "Адрес" nvarchar(50),
    "Страна" nvarchar(50)
);

CREATE TABLE "Otdel" (
    "Код" INTEGER PRIMARY KEY AUTOINCREMENT,
    "Наименование_отдела" nvarchar(50),
    "Начальник_отдела" nvarchar(50)
);

CREATE TABLE "Supplier" (
    "Id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "Name" nvarchar(50),
    "Address" nvarchar(50),
    "Telephone" int,
    "INN" int
);
