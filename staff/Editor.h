#pragma once

#include "platform/ui/TForm.h"
#include "ui_Editor.h"

// The employee editor: one employee with the position, department and address rows tied to
// it, in four groups; saves them with one button and starts further new employees.
class TFEditor : public TForm, public Ui::TFEditor
{
    Q_OBJECT
public:
    explicit TFEditor(QWidget *parent = nullptr);

    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TFEditor *FEditor;
