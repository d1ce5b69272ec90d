#pragma once

#include "platform/ui/TForm.h"
#include "ui_TovaryAdd.h"

// The new-goods window: a new row of the goods query is typed in, a type and a manufacturer
// are picked by moving the current rows of their queries, and "ОК" stores the picked keys in
// the row's "Тип" and "Производитель" and posts it.
class TFAddTovary : public TForm, public Ui::TFAddTovary
{
    Q_OBJECT
public:
    explicit TFAddTovary(QWidget *parent = nullptr);

    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    void QueryTovaryAfterPost();
};

extern TFAddTovary *FAddTovary;
