#include "EditTovar.h"

#include "data/DM.h"
#include "platform/ui/TApplication.h"

TFEditTovar *FEditTovar = nullptr;

namespace {

void PostIfModified(TDataSet *dataSet)
{
    if (dataSet->Modified())
        dataSet->Post();
}

} // namespace

TFEditTovar::TFEditTovar(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFEditTovar::Button1Click);
}

// Posting the goods row settles its type and manufacturer rows first, so they may be posted
// already when their turn comes.
void TFEditTovar::Button1Click()
{
    PostIfModified(FDM->ADOTovary);
    PostIfModified(FDM->ADOType_tovarov);
    PostIfModified(FDM->ADOTProizvoditel);
    close();
}

// Every time it opens, typing starts in the first box, wherever the focus was left last time.
void TFEditTovar::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    DBEdit1->setFocus(Qt::OtherFocusReason);
}
