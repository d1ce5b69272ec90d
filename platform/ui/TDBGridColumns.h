#pragma once

class QTableView;
class TDBGridModel;
class TField;

// The column layout of a data grid. Column order and widths belong to the dataset's fields, so
// every grid on the dataset shows the same layout: the grid's columns are set from the fields,
// and a column the user drags to another place or to another width moves or resizes its field.
class TDBGridColumns
{
public:
    TDBGridColumns(QTableView &view, const TDBGridModel &model);

    // Sets the columns' order and widths from the fields.
    void Apply();
    // While the rows are read again the header's moves and resizes are Qt's own, not the user's.
    void SetResetting(bool resetting) { m_busy = resetting; }

    // The user moved or resized a column in the header.
    void ColumnMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void ColumnResized(int logicalIndex, int newSize);

    // A column's width: the field's display width in characters (as wide as the digit zero) or
    // its title, whichever is wider; a number column is at least as wide as "-2147483648".
    int WidthFor(const TField *field) const;

private:
    double CharacterWidth() const;
    int CellPadding() const;
    int TitlePadding() const;

    QTableView &m_view;
    const TDBGridModel &m_model;
    bool m_busy = false;
};
