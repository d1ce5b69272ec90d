-- Demo rows of the "Magazin" database for SQL Server (the same rows as demo.sql).
-- Run it after sqlserver.sql, inside the "Magazin" database, as UTF-8:
--   sqlcmd -S HOST -U USER -d Magazin -f 65001 -i data/schema/sqlserver-demo.sql
-- Detail rows share their master's key value, so the keys are given explicitly; SQL Server
-- moves each identity past the largest key inserted.

SET IDENTITY_INSERT [Tovary] ON;
INSERT INTO [Tovary] ([Код], [Наименование], [Модель], [Тип], [Цена], [Производитель]) VALUES
    (1, N'Телевизор', N'Samsung UE43CU7100U', 1, 32990, 1),
    (2, N'Холодильник', N'Атлант ХМ-4624-101', 2, 38490, 2),
    (3, N'Стиральная машина', N'Indesit IWSB 5105', 3, 21990, 3),
    (4, N'Пылесос', N'Bosch BGC05AAA2', 4, 9990, 4),
    (5, N'Микроволновая печь', N'LG MS2042DB', 5, 8490, 5),
    (6, N'Электрочайник', N'Redmond RK-M179', 6, 2490, 6),
    (7, N'Утюг', N'Philips GC1740', 7, 3290, 7),
    (8, N'Кондиционер', N'Haier HSU-09HTM03', 8, 34990, 8),
    (9, N'Ноутбук', N'Lenovo IdeaPad 3 15ITL6', 9, 54990, 9),
    (10, N'Смартфон', N'Xiaomi Redmi Note 12', 10, 19990, 10),
    (11, N'Плита газовая', N'Гефест 3200-08', 11, 23990, 11),
    (12, N'Телевизор «Витязь»', N'32LH0202', 12, 14990, 12);
SET IDENTITY_INSERT [Tovary] OFF;

SET IDENTITY_INSERT [Type_tovarov] ON;
INSERT INTO [Type_tovarov] ([Код], [Тип]) VALUES
    (1, N'Телевизоры'),
    (2, N'Холодильники'),
    (3, N'Стиральные машины'),
    (4, N'Пылесосы'),
    (5, N'Микроволновые печи'),
    (6, N'Мелкая кухонная техника'),
    (7, N'Уход за одеждой'),
    (8, N'Климатическая техника'),
    (9, N'Ноутбуки'),
    (10, N'Смартфоны'),
    (11, N'Кухонные плиты'),
    (12, N'Телевизоры');
SET IDENTITY_INSERT [Type_tovarov] OFF;

SET IDENTITY_INSERT [Proizvoditel] ON;
INSERT INTO [Proizvoditel] ([Код], [Производитель]) VALUES
    (1, N'Samsung'),
    (2, N'Атлант'),
    (3, N'Indesit'),
    (4, N'Bosch'),
    (5, N'LG'),
    (6, N'Redmond'),
    (7, N'Philips'),
    (8, N'Haier'),
    (9, N'Lenovo'),
    (10, N'Xiaomi'),
    (11, N'Гефест'),
    (12, N'Витязь');
SET IDENTITY_INSERT [Proizvoditel] OFF;

SET IDENTITY_INSERT [Salespeople] ON;
INSERT INTO [Salespeople] ([Код], [ФИО], [Должность], [Телефон], [Дата_рождения], [Адрес], [Отдел]) VALUES
    (1, N'Иванов Иван Петрович', 1, N'+7 (843) 212-45-67', N'12.03.1975', 1, 1),
    (2, N'Петрова Анна Сергеевна', 2, N'+7 (843) 233-10-02', N'27.07.1986', 2, 2),
    (3, N'Сидоров Алексей Николаевич', 3, N'+7 (917) 281-44-19', N'05.11.1990', 3, 3),
    (4, N'Кузнецова Мария Владимировна', 4, N'+7 (987) 415-02-73', N'19.01.1995', 4, 4),
    (5, N'Смирнов Дмитрий Андреевич', 5, N'+7 (843) 277-91-35', N'30.09.1988', 5, 5),
    (6, N'Фёдорова Ольга Игоревна', 6, N'+7 (843) 264-58-80', N'14.02.1982', 6, 6);
SET IDENTITY_INSERT [Salespeople] OFF;

SET IDENTITY_INSERT [Doljnosti] ON;
INSERT INTO [Doljnosti] ([Код], [Наименвание], [Оклад], [Процент_с_продаж]) VALUES
    (1, N'Директор магазина', 95000, 1),
    (2, N'Старший продавец-консультант', 52000, 4),
    (3, N'Продавец-консультант', 41000, 5),
    (4, N'Кассир', 36000, 1),
    (5, N'Кладовщик', 38000, 0),
    (6, N'Главный бухгалтер', 64000, 0);
SET IDENTITY_INSERT [Doljnosti] OFF;

SET IDENTITY_INSERT [Address] ON;
INSERT INTO [Address] ([Код], [Адрес], [Страна]) VALUES
    (1, N'г. Казань, ул. Баумана, д. 12, кв. 5', N'Россия'),
    (2, N'г. Казань, ул. Пушкина, д. 34, кв. 18', N'Россия'),
    (3, N'г. Казань, пр. Победы, д. 100, кв. 241', N'Россия'),
    (4, N'г. Зеленодольск, ул. Ленина, д. 7', N'Россия'),
    (5, N'г. Казань, ул. Декабристов, д. 81, кв. 9', N'Россия'),
    (6, N'г. Казань, ул. Чистопольская, д. 19, кв. 67', N'Россия');
SET IDENTITY_INSERT [Address] OFF;

SET IDENTITY_INSERT [Otdel] ON;
INSERT INTO [Otdel] ([Код], [Наименование_отдела], [Начальник_отдела]) VALUES
    (1, N'Администрация', N'Иванов И. П.'),
    (2, N'Торговый зал', N'Петрова А. С.'),
    (3, N'Торговый зал', N'Петрова А. С.'),
    (4, N'Касса', N'Петрова А. С.'),
    (5, N'Склад', N'Смирнов Д. А.'),
    (6, N'Бухгалтерия', N'Фёдорова О. И.');
SET IDENTITY_INSERT [Otdel] OFF;

SET IDENTITY_INSERT [Supplier] ON;
INSERT INTO [Supplier] ([Id], [Name], [Address], [Telephone], [INN]) VALUES
    (1, N'ООО «Казаньбыттехника»', N'г. Казань, ул. Тукая, д. 45', 2924567, 1655123456),
    (2, N'ООО «Ижтехторг»', N'г. Ижевск, ул. Пушкинская, д. 154', 3012233, 1831098765),
    (3, N'АО «Чувашэлектроснаб»', N'г. Чебоксары, пр. Ленина, д. 7', 6255441, 2128034567),
    (4, N'ООО «Карелтехника»', N'г. Петрозаводск, ул. Анохина, д. 20', 7812045, 1001234567),
    (5, N'ООО «Коми Электро»', N'г. Сыктывкар, ул. Коммунистическая, д. 8', 2405566, 1101456789),
    (6, N'ООО «Мордовбытсервис»', N'г. Саранск, ул. Большевистская, д. 60', 4781290, 1326201234);
SET IDENTITY_INSERT [Supplier] OFF;
