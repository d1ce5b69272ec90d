#pragma once

#include "platform/ui/TForm.h"
#include "ui_EditTovar.h"

// The goods editor.
class TFEditTovar : public TForm, public Ui::TFEditTovar
{
    Q_OBJECT
public:
    explicit TFEditTovar(QWidget *parent = nullptr);
};

extern TFEditTovar *FEditTovar;
