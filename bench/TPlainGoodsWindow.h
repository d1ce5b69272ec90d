#pragma once

#include <QWidget>

#include <memory>

class QLineEdit;
class QTableView;

// The baseline of a keystroke in the goods list: a plain Qt window on the same goods, a line
// edit over a table view of their names, models and prices (the grid's columns), read once
// into memory with the sqlite3 C API and sorted by folded name beforehand. Each change of the
// text finds the first name that begins with it by a binary search and makes its row current
// in the middle of the view (as the goods list shows the row found),
// as a program written on Qt alone at its best would.
class TPlainGoodsWindow : public QWidget
{
public:
    TPlainGoodsWindow(const QString &databasePath, QSize size);
    ~TPlainGoodsWindow() override;

    QLineEdit *Box() const { return m_box; }
    QTableView *View() const { return m_view; }

private:
    class Model;
    void Search(const QString &text);

    std::unique_ptr<Model> m_model;
    QLineEdit *m_box;
    QTableView *m_view;
};
