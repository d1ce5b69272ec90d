#pragma once

#include "platform/ui/TForm.h"
#include "ui_Editor.h"

// The employee editor.
class TFEditor : public TForm, public Ui::TFEditor
{
    Q_OBJECT
public:
    explicit TFEditor(QWidget *parent = nullptr);
};

extern TFEditor *FEditor;
