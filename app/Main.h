#pragma once

#include "platform/ui/TForm.h"
#include "ui_Main.h"

// The main window: three buttons that open the goods, employee and supplier lists.
class TFMain : public TForm, public Ui::TFMain
{
    Q_OBJECT
public:
    explicit TFMain(QWidget *parent = nullptr);

    void Button1Click();
    void Button2Click();
    void Button3Click();
};

extern TFMain *FMain;
