#pragma once

#include "platform/ui/TForm.h"
#include "ui_Postavshiki.h"

// The supplier list: every supplier in one grid edited in place, found by name as the user
// types.
class TFPostavshiki : public TForm, public Ui::TFPostavshiki
{
    Q_OBJECT
public:
    explicit TFPostavshiki(QWidget *parent = nullptr);

    void Button1Click();
    void Edit1Change();
};

extern TFPostavshiki *FPostavshiki;
