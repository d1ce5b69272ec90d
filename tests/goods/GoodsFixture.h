#pragma once

#include "support/TestSqlite.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;
class TDBGrid;

// A SQLite "Magazin" with the demo rows (and any extra statements), the data module on it and
// the three goods windows, created as the program creates them and reached through their
// global references. Texts that would go to the error box are collected instead.
class GoodsFixture
{
public:
    explicit GoodsFixture(const QStringList &extraSql = {});
    ~GoodsFixture();
    GoodsFixture(const GoodsFixture &) = delete;
    GoodsFixture &operator=(const GoodsFixture &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    QStringList errors;

    // The first row of a query on the database file, through a connection of its own.
    QVariantList Row(const QString &sql, const QVariantList &values = {}) const;
    int Count(const QString &table) const;

private:
    void MakeDatabase(const QStringList &extraSql);

    TestSqlite m_file;
    QString m_error;
};

// Types text key by key, as a keyboard does (Cyrillic included).
void TypeText(QWidget *widget, const QString &text);
// Selects the whole text of a focused edit box with Ctrl+A and types text over it.
void TypeOver(QWidget *box, const QString &text);
// Clicks a cell of a grid.
void ClickCell(TDBGrid *grid, int row, int column = 0);
// The text a grid shows in a cell.
QString CellText(const TDBGrid *grid, int row, int column);
// The goods name of the current goods row.
QString CurrentGoodsName();
