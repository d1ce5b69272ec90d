/*
 * Loads all goods once into a vector sorted by folded name, shows them in a table view and
 * searches them from the line edit below it. The vector does not change after the model's
 * constructor, so a view row number is also an index into it. Each text change is folded through
 * TextFold as the names were, looked up by binary search, and the row found is made current.
 */
#include "TPlainGoodsWindow.h"

#include "TRawSqlite.h"

#include "platform/db/lookup/TextFold.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

class TPlainGoodsWindow::Model : public QAbstractTableModel
{
public:
    struct Goods
    {
        // The key for sorting and searching; the view shows name instead, with its own letter
        // case.
        std::string folded;
        std::string name;
        std::string model;
        int price = 0;
    };

    explicit Model(const QString &databasePath)
    {
        TRawSqlite db(databasePath, TRawSqlite::Access::ReadOnly);
        TRawSqlite::Statement select(db, "SELECT \"Наименование\", \"Модель\", \"Цена\" FROM \"Tovary\"");
        while (select.Step()) {
            Goods goods;
            goods.name = std::string(select.Text(0));
            goods.model = std::string(select.Text(1));
            goods.price = select.Integer(2);
            goods.folded = TextFold::Folded(goods.name);
            m_goods.push_back(std::move(goods));
        }
        // FirstBeginning's binary search relies on this order and on the same byte-wise
        // comparison.
        std::sort(m_goods.begin(), m_goods.end(), [](const Goods &a, const Goods &b) { return a.folded < b.folded; });
    }

    // The first row whose folded name begins with folded, or -1.
    int FirstBeginning(const std::string &folded) const
    {
        // In sorted order, names beginning with the key stand together, starting at the first name
        // not less than it. With bread, milk and mint, the key "mi" stops at milk, row 1. The key
        // "c" stops there too, but the prefix test fails and gives -1. An empty key gives row 0
        // unless there are no goods.
        const auto at = std::lower_bound(m_goods.begin(), m_goods.end(), folded,
                                         [](const Goods &goods, const std::string &key) { return goods.folded < key; });
        if (at == m_goods.end() || at->folded.compare(0, folded.size(), folded) != 0)
            return -1;
        return int(at - m_goods.begin());
    }

    // A valid parent is a cell, and the cells of a flat table have no children.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_goods.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        const Goods &goods = m_goods[std::size_t(index.row())];
        switch (index.column()) {
        case 0:
            return QString::fromUtf8(goods.name.data(), qsizetype(goods.name.size()));
        case 1:
            return QString::fromUtf8(goods.model.data(), qsizetype(goods.model.size()));
        default:
            return goods.price;
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const char *const titles[] = {"Наименование", "Модель", "Цена"};
        return QString::fromUtf8(titles[section]);
    }

private:
    std::vector<Goods> m_goods;
};

TPlainGoodsWindow::TPlainGoodsWindow(const QString &databasePath, QSize size)
    : m_model(std::make_unique<Model>(databasePath)), m_box(new QLineEdit(this)), m_view(new QTableView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addWidget(m_box);
    m_view->setModel(m_model.get());
    resize(size);
    connect(m_box, &QLineEdit::textChanged, this, &TPlainGoodsWindow::Search);
}

TPlainGoodsWindow::~TPlainGoodsWindow()
{
    // Members are destroyed before the QWidget base deletes its child widgets, so the view would
    // otherwise outlive the model it points to.
    m_view->setModel(nullptr);
}

void TPlainGoodsWindow::Search(const QString &text)
{
    std::string folded;
    TextFold::AppendFolded(QStringView(text), folded);
    const int row = m_model->FirstBeginning(folded);
    // With no match the current row and the scroll position stay as they were.
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row, 0);
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);   // as the goods list shows the row found
}
