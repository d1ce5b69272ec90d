#pragma once

#include "platform/ui/TForm.h"
#include "ui_Sotrudniki.h"

// The employee list: every employee in the upper grid, found by full name as the user types;
// the lower grid shows the current employee's position, address or department row, as the
// radio buttons choose. Both grids are edited in place.
class TFSotrudniki : public TForm, public Ui::TFSotrudniki
{
    Q_OBJECT
public:
    explicit TFSotrudniki(QWidget *parent = nullptr);

    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void Button1Click();
    void Button2Click();
    void DBGrid1RowActivated();
    void Edit1Change();
};

extern TFSotrudniki *FSotrudniki;
