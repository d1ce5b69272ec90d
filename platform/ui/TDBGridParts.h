#pragma once

#include <QModelIndex>

class QEvent;
class QLineEdit;
class QWidget;
class TDataSet;
class TDBGridCellEditor;
class TDBGridModel;
class TField;

// What the parts of a data grid (its cell editor, its keys, its delegate) ask of the grid
// beyond its public face. The grid is one of these privately and hands itself to its parts as
// one; nothing else sees it.
class TDBGridParts
{
public:
    virtual TDataSet *DataSet() const = 0;
    virtual TDBGridModel &Model() const = 0;
    virtual TDBGridCellEditor &Cell() const = 0;
    // Whether the grid may change the dataset's rows, and this field of the current row.
    virtual bool CanChange() const = 0;
    virtual bool CanChangeCell(const TField *field) const = 0;
    // Whether a window handles RowActivated.
    virtual bool ActivationHandled() const = 0;
    virtual void SetColumn(int column) = 0;
    // The events of the open cell editor, which the delegate passes on.
    virtual bool CellEditorEvent(QLineEdit *editor, QEvent *event) = 0;
    // Qt's view opening the editor of a cell, and closing it without its own commit.
    virtual bool OpenEditor(const QModelIndex &index) = 0;
    virtual void CloseEditor(QWidget *editor) = 0;

protected:
    ~TDBGridParts() = default;
};
