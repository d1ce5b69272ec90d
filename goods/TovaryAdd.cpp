#include "TovaryAdd.h"

#include "data/DM.h"
#include "platform/ui/TApplication.h"

TFAddTovary *FAddTovary = nullptr;

TFAddTovary::TFAddTovary(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFAddTovary::Button1Click);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &TFAddTovary::Button2Click);
    ConnectGuarded(Button3, &QPushButton::clicked, this, &TFAddTovary::Button3Click);
    for (TDBEdit *box : {DBEdit1, DBEdit2, DBEdit3, DBEdit6, DBEdit7})
        box->SetNewRowsOnly(true);
}

// "ОК": the data module gives the new row the picked type and manufacturer as it is posted
// (TNewGoods). A change to an existing row made in the goods grid is posted as it is.
void TFAddTovary::Button1Click()
{
    FDM->QueryTovary->Post();
    DBEdit1->setFocus(Qt::OtherFocusReason);
}

void TFAddTovary::Button2Click()
{
    FDM->QueryTovary->Cancel();
    hide();
}

void TFAddTovary::Button3Click()
{
    FDM->QueryTovary->Insert();
    DBEdit1->setFocus(Qt::OtherFocusReason);
}

// Every time it opens, typing starts in the name box, wherever the focus was left last time
// (in a grid of picks, typing would change the picked row).
void TFAddTovary::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    DBEdit1->setFocus(Qt::OtherFocusReason);
}
