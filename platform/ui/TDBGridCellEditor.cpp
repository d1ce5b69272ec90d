/*
 * Follows one line edit on one grid cell and remembers whether the user has changed its text since
 * it was opened or last written. While the view opens a cell, the delegate calls Create and then
 * Fill; later Write moves the text into the field, and Close discards what was not written. To
 * keep typed text, Write must therefore run before Close, as the Enter and Tab keys do.
 */
#include "TDBGridCellEditor.h"

#include "TDBGrid.h"
#include "TDBGridModel.h"
#include "TFieldTextValidator.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"

#include <QLineEdit>

TDBGridCellEditor::TDBGridCellEditor(TDBGrid &grid, TDBGridParts &parts)
    : m_grid(grid), m_parts(parts)
{
}

QLineEdit *TDBGridCellEditor::Editor() const
{
    // The pointer can outlive the editor's place in the grid, so the view itself is asked which
    // widget sits on the cell.
    if (m_editor && m_index.isValid() && m_grid.indexWidget(m_index) == m_editor)
        return m_editor;
    return nullptr;
}

QLineEdit *TDBGridCellEditor::Create(QWidget *parent, const QModelIndex &index)
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    const int column = index.column();
    const TDBGridModel &model = m_parts.Model();
    // The field is looked up by column at each call, so the validator holds no field pointer that
    // a change of columns could leave stale.
    editor->setValidator(new TFieldTextValidator([&model, column] { return model.Field(column); }, editor));
    editor->setReadOnly(!m_parts.CanChangeCell(model.Field(column)));
    // Qt emits textEdited for the user's edits but not for setText, so filling the cell does not
    // mark it as changed.
    QObject::connect(editor, &QLineEdit::textEdited, &m_grid, [this] { m_modified = true; });
    m_editor = editor;
    m_index = index;
    m_modified = false;
    return editor;
}

void TDBGridCellEditor::Fill(QLineEdit *editor, const QModelIndex &index)
{
    const QString value = index.data(Qt::EditRole).toString();
    if (!editor->property("filled").toBool()) {
        editor->setProperty("filled", true);
        editor->setText(value);
        editor->selectAll();
        return;
    }
    // The row changed under an untouched cell: show the new value; typed text is kept.
    if (editor == m_editor && !m_modified && editor->text() != value)
        editor->setText(value);
}

bool TDBGridCellEditor::Open()
{
    if (Editor())
        return true;
    const QModelIndex index = m_grid.currentIndex();
    if (!index.isValid() || !m_parts.OpenEditor(index))
        return false;
    return Editor() != nullptr;
}

void TDBGridCellEditor::Write()
{
    QLineEdit *editor = Editor();
    TDataSet *dataSet = m_parts.DataSet();
    TField *field = m_parts.Model().Field(Column());
    if (!editor || !m_modified || !dataSet || !field)
        return;
    if (!dataSet->IsEditing())
        m_grid.DataSource()->Edit();
    field->SetAsString(editor->text());
    // Cleared only after the field has taken the text: if SetAsString throws, the text still
    // counts as unwritten.
    m_modified = false;
}

void TDBGridCellEditor::Close()
{
    QLineEdit *editor = Editor();
    // Cleared before the editor goes, so that a Write reached during the closing finds nothing to
    // write.
    m_modified = false;
    if (!editor)
        return;
    m_closing = true;
    m_parts.CloseEditor(editor);
    m_closing = false;
}

void TDBGridCellEditor::UpdateReadOnly()
{
    if (QLineEdit *editor = Editor())
        editor->setReadOnly(!m_parts.CanChangeCell(m_parts.Model().Field(Column())));
}
