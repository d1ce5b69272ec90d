#include "EditTovar.h"

#include "data/DM.h"
#include "platform/ui/TApplication.h"

TFEditTovar *FEditTovar = nullptr;

TFEditTovar::TFEditTovar(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFEditTovar::Button1Click);
}

// Each dataset is settled, whichever control holds the focus: what is typed in a box is saved
// too. Settling the goods row settles its type and manufacturer rows first, so they may be
// saved already when their turn comes.
void TFEditTovar::Button1Click()
{
    for (TDataSet *dataSet : std::initializer_list<TDataSet *>{FDM->ADOTovary, FDM->ADOType_tovarov, FDM->ADOTProizvoditel})
        if (dataSet->Active())
            dataSet->CheckBrowseMode();
    close();
}

// Every time it opens, typing starts in the first box, wherever the focus was left last time.
void TFEditTovar::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    DBEdit1->setFocus(Qt::OtherFocusReason);
}
