// Two programs on one database (two data modules, two connections): a row changed or deleted
// by one and then written by the other fails the second write with the conflict message, the
// second user's values stay in his row, and nothing either of them posted is lost. A bounded
// random run between the two counts every conflicting write and checks each was caught.
#include "support/Reliability.h"

#include "data/DM.h"
#include "platform/db/core/DbMessages.h"
#include "platform/db/dataset/TField.h"
#include "support/ApplicationTestMain.h"
#include "support/Backends.h"
#include "support/DemoMagazin.h"
#include "support/ErrorOf.h"
#include "support/ErrorRecorder.h"
#include "support/TestParts.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>
#include <memory>

using namespace Reliability;

namespace {

const QStringList SupplierColumns{"Name", "Address", "Telephone", "INN"};
using SupplierRow = QMap<QString, QVariant>;   // column -> value, NULL as an invalid QVariant

QVariant Normal(const QVariant &value)
{
    return value.isNull() ? QVariant() : value;
}

SupplierRow CurrentRow(TDataSet &suppliers)
{
    SupplierRow row;
    for (const QString &column : SupplierColumns)
        row[column] = Normal(suppliers.FieldByName(column)->Value());
    return row;
}

// Every supplier row as the database holds it now, by key.
QMap<int, SupplierRow> SuppliersInDatabase(const QString &connectionString)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    QSqlQuery query = connection.Execute(R"(SELECT "Id", "Name", "Address", "Telephone", "INN" FROM "Supplier")");
    QMap<int, SupplierRow> rows;
    while (query.next()) {
        SupplierRow row;
        for (int i = 0; i < SupplierColumns.size(); ++i) {
            QVariant value = Normal(query.value(i + 1));
            if (value.isValid() && i >= 2)
                value = value.toInt();
            row[SupplierColumns[i]] = value;
        }
        rows[query.value(0).toInt()] = row;
    }
    return rows;
}

bool SameValue(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a.toString() == b.toString();
}

// Texts and numbers the run writes; hostile ones among them.
QVariant RandomValue(QRandomGenerator &random, const QString &column)
{
    static const QStringList texts{"ООО «Ромашка»", "ИП Сидоров", "Склад №1", "O'Reilly; --", "ул. Мира, 5",
                                   "\"Кавычки\"", "Поставщик 😀", "שלום", "a\\b", "Зелёный"};
    if (random.bounded(8) == 0)
        return QVariant();
    if (column == "Telephone" || column == "INN")
        return int(random.bounded(-1000000, 1000000));
    return texts[random.bounded(int(texts.size()))] + QString::number(random.bounded(100));
}

// Whether the database no longer holds what the program saw of the row in these columns.
bool ChangedSince(const QMap<int, SupplierRow> &truth, int key, const SupplierRow &seen, const QStringList &columns)
{
    if (!truth.contains(key))
        return true;
    return std::any_of(columns.begin(), columns.end(),
                       [&](const QString &column) { return !SameValue(truth[key].value(column), seen.value(column)); });
}

// How the writes of a run ended, set against whether each was a conflict.
struct WriteTally
{
    int conflictsExpected = 0;
    int conflictsDetected = 0;
    int silentOverwrites = 0;
    int falseAlarms = 0;

    void Add(bool conflict, const QString &error, const QString &conflictMessage)
    {
        conflictsExpected += conflict;
        conflictsDetected += conflict && error == conflictMessage;
        silentOverwrites += conflict && error.isEmpty();
        falseAlarms += !conflict && !error.isEmpty();
    }
};

QString RowText(const SupplierRow &row)
{
    QStringList values;
    for (const QString &column : SupplierColumns)
        values << (row.value(column).isValid() ? row.value(column).toString() : QStringLiteral("NULL"));
    return values.join(u'|');
}

} // namespace

class TstConflicts : public QObject
{
    Q_OBJECT
    QStringList m_errors;
    ErrorRecorder m_recorder{m_errors};

    // Two programs on one database, opened afresh for every test: `mine` and `theirs`.
    struct TwoPrograms
    {
        DemoMagazin db;
        std::unique_ptr<TFDM> mine;
        std::unique_ptr<TFDM> theirs;
        explicit TwoPrograms(const QString &backend) : db(backend)
        {
            if (!db.ok())
                return;
            theirs = OpenDataModule(db.connectionString());
            mine = OpenDataModule(db.connectionString());
        }
    };
    std::unique_ptr<TwoPrograms> m_programs;

private slots:
    void init()
    {
        QFETCH(QString, backend);
        m_programs = std::make_unique<TwoPrograms>(backend);
        QVERIFY2(m_programs->db.ok(), qPrintable(m_programs->db.error()));
    }
    void cleanup() { m_programs.reset(); }
    void cleanupTestCase() { PrintFigures(); }

    void updateAfterTheirUpdate_data() { Backends::AddRows(); }
    void updateAfterTheirUpdate()
    {
        const TwoPrograms &p = *m_programs;
        TDataSet &theirs = *p.theirs->ADOTovary;
        TDataSet &mine = *p.mine->ADOTovary;
        theirs.Edit();
        theirs.FieldByName("Цена")->SetAsString("31990");
        theirs.Post();

        mine.Edit();
        mine.FieldByName("Цена")->SetAsString("29990");
        mine.FieldByName("Модель")->SetAsString("UE43 (уценка)");
        QCOMPARE(ErrorOf([&] { mine.Post(); }), DbMessages::RowChangedForUpdate());
        Count("conflicting writes detected");
        QCOMPARE(mine.State(), TDataSetState::dsEdit);
        QCOMPARE(mine.FieldByName("Цена")->AsInteger(), 29990);
        QCOMPARE(mine.FieldByName("Модель")->AsString(), QString("UE43 (уценка)"));
        QCOMPARE(ReadBack(p.db.connectionString(), R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = 1)").toInt(), 31990);

        // A field the other did not touch is no conflict: only the changed fields are compared.
        theirs.Edit();
        theirs.FieldByName("Наименование")->SetAsString("Телевизор LED");
        theirs.Post();
        mine.Cancel();
        mine.Refresh();
        QCOMPARE(mine.FieldByName("Цена")->AsInteger(), 31990);
        mine.Edit();
        mine.FieldByName("Модель")->SetAsString("UE43 (уценка)");
        mine.Post();
        QCOMPARE(ReadBack(p.db.connectionString(), R"(SELECT "Наименование" || '/' || "Модель" FROM "Tovary" WHERE "Код" = 1)")
                     .toString(),
                 QString("Телевизор LED/UE43 (уценка)"));
    }

    void writesAfterTheirDelete_data() { Backends::AddRows(); }
    void writesAfterTheirDelete()
    {
        const TwoPrograms &p = *m_programs;
        TDataSet &theirs = *p.theirs->ADOTPostavshiki;
        TDataSet &mine = *p.mine->ADOTPostavshiki;
        const int count = mine.RecordCount();
        theirs.Delete();

        mine.Edit();
        mine.FieldByName("Address")->SetAsString("пр. Победы, 10");
        QCOMPARE(ErrorOf([&] { mine.Post(); }), DbMessages::RowChangedForUpdate());
        QCOMPARE(mine.FieldByName("Address")->AsString(), QString("пр. Победы, 10"));
        mine.Cancel();
        Count("conflicting writes detected");
        // A delete of the row they deleted has nothing left to do: it is done, and the row leaves.
        QCOMPARE(ErrorOf([&] { mine.Delete(); }), QString());
        QCOMPARE(mine.RecordCount(), count - 1);
        mine.Refresh();
        QCOMPARE(mine.RecordCount(), count - 1);

        // And the other way round: their change makes my delete of the row fail; the row stays.
        theirs.Edit();
        theirs.FieldByName("INN")->SetAsString("123456");
        theirs.Post();
        const int key = theirs.FieldByName("Id")->AsInteger();
        QVERIFY(mine.Locate("Id", key));
        QCOMPARE(ErrorOf([&] { mine.Delete(); }), DbMessages::RowChangedForDelete());
        Count("conflicting writes detected");
        QCOMPARE(ReadBack(p.db.connectionString(), R"(SELECT "INN" FROM "Supplier" WHERE "Id" = ?)", {key}).toInt(), 123456);
    }

    void refreshShowsTheirChanges_data() { Backends::AddRows(); }
    void refreshShowsTheirChanges()
    {
        const TwoPrograms &p = *m_programs;
        TDataSet &theirs = *p.theirs->ADOTPostavshiki;
        TDataSet &mine = *p.mine->ADOTPostavshiki;
        const int count = mine.RecordCount();
        theirs.Append();
        theirs.FieldByName("Name")->SetAsString("Новый поставщик");
        theirs.Post();
        theirs.First();
        theirs.Edit();
        theirs.FieldByName("Name")->SetAsString("Переименован");
        theirs.Post();
        theirs.Next();
        theirs.Delete();

        mine.Refresh();
        QCOMPARE(mine.RecordCount(), count);
        QStringList names;
        for (int row = 0; row < mine.RecordCount(); ++row)
            names << mine.RowValue(row, mine.FieldByName("Name")).toString();
        QVERIFY2(names.contains("Новый поставщик") && names.contains("Переименован"), qPrintable(names.join(", ")));
        QCOMPARE(mine.FieldByName("Name")->AsString(), QString("Переименован"));
    }

    // Both programs edit, insert, delete and refresh the suppliers at random. The run knows
    // what the database holds after each write that succeeded, so it knows which writes of a
    // program work on values the other one has changed since: each of these must fail with the
    // conflict message, every other write must succeed, and at the end the database must hold
    // exactly what the successful writes put there. After a conflict the user does what the
    // message asks: cancels, refreshes and writes his change again.
    void boundedRandomRun_data() { Backends::AddRows(); }
    void boundedRandomRun()
    {
        QFETCH(QString, backend);
        const TwoPrograms &p = *m_programs;
        QMap<int, SupplierRow> truth = SuppliersInDatabase(p.db.connectionString());
        TDataSet *sides[2] = {p.mine->ADOTPostavshiki, p.theirs->ADOTPostavshiki};
        QRandomGenerator random(20261221);
        constexpr int Operations = 200;
        WriteTally tally;
        int reapplied = 0;

        for (int op = 0; op < Operations; ++op) {
            TDataSet &side = *sides[random.bounded(2)];
            const int kind = side.IsEmpty() ? 2 : random.bounded(10);
            if (kind == 9) {
                side.Refresh();
                continue;
            }
            if (kind == 2) {   // a new row
                side.Append();
                for (const QString &column : SupplierColumns)
                    side.FieldByName(column)->SetValue(RandomValue(random, column));
                side.Post();
                truth[side.FieldByName("Id")->AsInteger()] = CurrentRow(side);
                continue;
            }
            side.SetRecNo(1 + random.bounded(side.RecordCount()));
            const int key = side.FieldByName("Id")->AsInteger();
            const SupplierRow seen = CurrentRow(side);
            if (kind == 3) {   // a delete compares every field with what the program read; a row gone is deleted
                const bool conflict = truth.contains(key) && ChangedSince(truth, key, seen, SupplierColumns);
                const QString error = ErrorOf([&] { side.Delete(); });
                tally.Add(conflict, error, DbMessages::RowChangedForDelete());
                if (error.isEmpty())
                    truth.remove(key);
                else
                    side.Refresh();
                continue;
            }
            // An edit of one or two fields, compared on the fields it changes.
            QStringList columns{SupplierColumns[random.bounded(4)]};
            if (random.bounded(2))
                columns << SupplierColumns[random.bounded(4)];
            columns.removeDuplicates();
            SupplierRow typed;
            for (const QString &column : columns)
                typed[column] = RandomValue(random, column);
            auto type = [&] {
                side.Edit();
                for (const QString &column : columns)
                    side.FieldByName(column)->SetValue(typed[column]);
            };
            const bool conflict = ChangedSince(truth, key, seen, columns);
            type();
            const QString error = ErrorOf([&] { side.Post(); });
            tally.Add(conflict, error, DbMessages::RowChangedForUpdate());
            if (error.isEmpty()) {
                for (const QString &column : columns)
                    truth[key][column] = typed[column];
                continue;
            }
            // The typed values are still there; the user cancels, refreshes and types again.
            for (const QString &column : columns)
                QVERIFY(SameValue(Normal(side.FieldByName(column)->Value()), typed[column]));
            side.Cancel();
            side.Refresh();
            if (!side.Locate("Id", key))
                continue;   // deleted by the other: nothing to write to any more
            type();
            side.Post();
            for (const QString &column : columns)
                truth[key][column] = typed[column];
            ++reapplied;
        }

        // Nothing lost: the database holds exactly what the successful writes put there, and both
        // programs see that after a refresh.
        const QMap<int, SupplierRow> stored = SuppliersInDatabase(p.db.connectionString());
        int rowsLost = 0;
        for (auto it = truth.begin(); it != truth.end(); ++it) {
            bool same = stored.contains(it.key());
            for (const QString &column : SupplierColumns)
                same = same && SameValue(stored.value(it.key()).value(column), it.value().value(column));
            rowsLost += !same;
            if (!same)
                qWarning("row %d: expected %s, stored %s", it.key(), qPrintable(RowText(it.value())),
                         qPrintable(RowText(stored.value(it.key()))));
        }
        const int rowsUnexpected = int(std::count_if(stored.keyBegin(), stored.keyEnd(), [&](int k) { return !truth.contains(k); }));
        for (TDataSet *side : sides) {
            side->Refresh();
            QCOMPARE(side->RecordCount(), int(stored.size()));
        }
        qInfo("%s: %d operations, %d conflicting writes, %d detected, %d written over silently, %d refused without "
              "a conflict, %d written again after a refresh, %d rows lost, %d rows unexpected",
              qPrintable(backend), Operations, tally.conflictsExpected, tally.conflictsDetected, tally.silentOverwrites,
              tally.falseAlarms, reapplied, rowsLost, rowsUnexpected);
        Count("random run: operations", Operations);
        Count("random run: conflicting writes", tally.conflictsExpected);
        Count("random run: conflicting writes detected", tally.conflictsDetected);
        Count("random run: rows lost", rowsLost);
        QVERIFY(tally.conflictsExpected > 10);   // the run is meant to provoke them
        QCOMPARE(tally.conflictsDetected, tally.conflictsExpected);
        QCOMPARE(tally.silentOverwrites, 0);
        QCOMPARE(tally.falseAlarms, 0);
        QCOMPARE(rowsLost, 0);
        QCOMPARE(rowsUnexpected, 0);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstConflicts)
#include "tst_conflicts.moc"
