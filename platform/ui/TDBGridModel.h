#pragma once

#include "platform/db/dataset/TDataLink.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

class TField;

// The table model of a data grid: a data link that adapts its data source's dataset to Qt's
// views without copying rows. One row per row of the dataset's view, one column per visible
// field in field order; cells are read from the dataset on demand (the current row shows its
// edit buffer). The vertical header is the marker column: the current row, and whether it is
// being edited or inserted.
class TDBGridModel : public QAbstractTableModel, public TDataLink
{
    Q_OBJECT
public:
    static const QString CurrentMarker;   // browsing
    static const QString EditMarker;      // the current row is being edited
    static const QString InsertMarker;    // the current row is a new row

    explicit TDBGridModel(QObject *parent = nullptr);

    TField *Field(int column) const;
    int ColumnOf(const TField *field) const { return int(m_columns.indexOf(const_cast<TField *>(field))); }
    // The row of the dataset's current row, -1 when there is none.
    int CurrentRow() const;

    // Hooks for the grid. Before a reset (the grid closes its cell editor), after it, and after
    // the other events have been taken in.
    void SetOnAboutToReset(std::function<void()> handler) { m_onAboutToReset = std::move(handler); }
    void SetOnReset(std::function<void()> handler) { m_onReset = std::move(handler); }
    void SetOnLayout(std::function<void()> handler) { m_onLayout = std::move(handler); }
    void SetOnScroll(std::function<void()> handler) { m_onScroll = std::move(handler); }
    void SetOnCenter(std::function<void()> handler) { m_onCenter = std::move(handler); }
    // Write the pending cell text into its field; errors pass to the dataset's caller.
    void SetOnUpdateData(std::function<void()> handler) { m_onUpdateData = std::move(handler); }

    // The rows are shown to the view only once the grid has been shown: a view keeps a header
    // section for every row, which a grid in a window never opened need not hold.
    void SetShown();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    void ActiveChanged() override { Reset(); }
    void DataSetChanged() override { Reset(); }
    void LayoutChanged() override;
    void UpdateData() override { Call(m_onUpdateData); }
    void DataSetScrolled(bool centered) override;
    void RecordChanged(TField *field) override;
    void EditingChanged() override;

private:
    // Whatever the dataset says, a view must never see a row count it was not told about:
    // resets when the count differs, and says whether it did.
    bool ResetOnNewRowCount();
    int RowsToShow() const;
    QList<TField *> VisibleFields() const;
    void Reset();
    void RowChanged(int row);
    void MarkerMoved();
    static void Call(const std::function<void()> &handler);

    QList<TField *> m_columns;
    int m_rowCount = 0;
    int m_markerRow = -1;
    bool m_shown = false;
    std::function<void()> m_onAboutToReset;
    std::function<void()> m_onReset;
    std::function<void()> m_onLayout;
    std::function<void()> m_onScroll;
    std::function<void()> m_onCenter;
    std::function<void()> m_onUpdateData;
};
