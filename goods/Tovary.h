#pragma once

#include "platform/ui/TForm.h"
#include "ui_Tovary.h"

// The goods list: every goods row, a search by name as the user types, and under the list the
// type or the manufacturer rows of the current goods row. Nothing is edited here; the goods
// editor and the new-goods window are opened from it.
class TFTovary : public TForm, public Ui::TFTovary
{
    Q_OBJECT
public:
    explicit TFTovary(QWidget *parent = nullptr);

    void RadioButton1Click();
    void RadioButton2Click();
    void Edit1Change();
    void Button2Click();
    void DBGrid1RowActivated();
    void Button1Click();
};

extern TFTovary *FTovary;
