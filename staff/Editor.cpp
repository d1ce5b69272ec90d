#include "Editor.h"

TFEditor *FEditor = nullptr;

TFEditor::TFEditor(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
}
