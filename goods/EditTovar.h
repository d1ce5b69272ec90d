#pragma once

#include "platform/ui/TForm.h"
#include "ui_EditTovar.h"

// The goods editor: the current goods row with its type and manufacturer rows, a navigator
// over the goods, and "Сохранить и выйти", which posts only the datasets with changes.
class TFEditTovar : public TForm, public Ui::TFEditTovar
{
    Q_OBJECT
public:
    explicit TFEditTovar(QWidget *parent = nullptr);

    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TFEditTovar *FEditTovar;
