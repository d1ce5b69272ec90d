#include "TDBGridColumns.h"

#include "TDBGridModel.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TField.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

// The widest text of a 32-bit integer.
const QString WidestInteger = QStringLiteral("-2147483648");

} // namespace

TDBGridColumns::TDBGridColumns(QTableView &view, const TDBGridModel &model)
    : m_view(view), m_model(model)
{
}

void TDBGridColumns::Apply()
{
    const bool busy = m_busy;
    m_busy = true;
    QHeaderView *titles = m_view.horizontalHeader();
    // Columns stand in field order; a column dragged to a new place has already moved its field.
    for (int visual = 0; visual < titles->count(); ++visual) {
        if (titles->logicalIndex(visual) != visual)
            titles->moveSection(titles->visualIndex(visual), visual);
    }
    for (int column = 0; column < m_model.columnCount(); ++column)
        titles->resizeSection(column, WidthFor(m_model.Field(column)));
    m_busy = busy;
}

void TDBGridColumns::ColumnMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    TDataSet *dataSet = m_model.Active() ? m_model.DataSet() : nullptr;
    TField *field = m_model.Field(logicalIndex);
    if (m_busy || !dataSet || !field)
        return;
    // The field goes next to the column it now stands beside, among all fields (hidden ones too).
    QList<TField *> order;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        order.append(dataSet->Fields(i));
    order.removeOne(field);
    const QHeaderView *titles = m_view.horizontalHeader();
    int target = 0;
    if (newVisualIndex > oldVisualIndex)
        target = int(order.indexOf(m_model.Field(titles->logicalIndex(newVisualIndex - 1)))) + 1;
    else
        target = int(order.indexOf(m_model.Field(titles->logicalIndex(newVisualIndex + 1))));
    dataSet->MoveField(field, target);
    Apply();
}

void TDBGridColumns::ColumnResized(int logicalIndex, int newSize)
{
    TField *field = m_model.Field(logicalIndex);
    if (m_busy || !field)
        return;
    const int characters = std::max(1, int(std::lround((newSize - CellPadding()) / CharacterWidth())));
    field->SetDisplayWidth(characters);
    Apply();
}

int TDBGridColumns::WidthFor(const TField *field) const
{
    const QHeaderView *titles = m_view.horizontalHeader();
    if (!field)
        return titles->defaultSectionSize();
    int cell = int(std::ceil(field->DisplayWidth() * CharacterWidth())) + CellPadding();
    // Every value of a number column shows whole, its sign included.
    if (field->IsNumeric())
        cell = std::max(cell, int(std::ceil(QFontMetricsF(m_view.font()).horizontalAdvance(WidestInteger))) + CellPadding());
    const int title = titles->fontMetrics().horizontalAdvance(field->FieldName()) + TitlePadding();
    return std::max(cell, title);
}

// A character of a display width is as wide as the digit zero, so that a number as long as the
// display width is shown whole.
double TDBGridColumns::CharacterWidth() const
{
    return std::max(1.0, QFontMetricsF(m_view.font()).horizontalAdvance(QLatin1Char('0')));
}

int TDBGridColumns::CellPadding() const
{
    // The item delegate's text margins on both sides, and the grid line.
    return 2 * (m_view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_view) + 1) + 1;
}

int TDBGridColumns::TitlePadding() const
{
    return 2 * m_view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_view.horizontalHeader()) + 2;
}
