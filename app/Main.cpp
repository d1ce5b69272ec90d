/*
 * Connects the main window's three buttons to handlers that show the goods, employee and supplier
 * windows, which must exist by the time a button is clicked.
 */
#include "Main.h"

#include "goods/Tovary.h"
#include "platform/ui/TApplication.h"
#include "staff/Sotrudniki.h"
#include "suppliers/Postavshiki.h"

TFMain *FMain = nullptr;

TFMain::TFMain(QWidget *parent)
    : TForm(parent)
{
    // Creates the buttons, so it must precede the connections.
    setupUi(this);
    Loaded();
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFMain::Button1Click);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &TFMain::Button2Click);
    ConnectGuarded(Button3, &QPushButton::clicked, this, &TFMain::Button3Click);
}

void TFMain::Button1Click()
{
    FTovary->Show();
}

void TFMain::Button2Click()
{
    FSotrudniki->Show();
}

void TFMain::Button3Click()
{
    FPostavshiki->Show();
}
