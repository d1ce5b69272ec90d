#pragma once

#include "platform/ui/TForm.h"
#include "ui_TovaryAdd.h"

// The new-goods window: a new row of the goods query is typed in, a type and a manufacturer
// are picked by moving the current rows of their queries, and "ОК" posts it. Every new goods
// row written from here, by "ОК" or otherwise, carries the picks (the data module's TNewGoods).
// The boxes edit new rows only: typing there while no new row is pending starts one, so they
// never change an existing goods row.
class TFAddTovary : public TForm, public Ui::TFAddTovary
{
    Q_OBJECT
public:
    explicit TFAddTovary(QWidget *parent = nullptr);

    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TFAddTovary *FAddTovary;
