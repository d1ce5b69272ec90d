#include "TovaryAdd.h"

#include "data/DM.h"
#include "platform/db/TField.h"
#include "platform/ui/TApplication.h"

TFAddTovary *FAddTovary = nullptr;

namespace {

// Puts the text of one box into the field of another, which then shows it.
void CopyText(const TDBEdit *from, const TDBEdit *to)
{
    if (TField *field = to->Field())
        field->SetAsString(from->text());
}

bool Browsing(const TDataSet *dataSet)
{
    return dataSet->State() == TDataSetState::dsBrowse;
}

} // namespace

TFAddTovary::TFAddTovary(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFAddTovary::Button1Click);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &TFAddTovary::Button2Click);
    ConnectGuarded(Button3, &QPushButton::clicked, this, &TFAddTovary::Button3Click);
    ConnectGuarded(FDM->QueryTovary, &TDataSet::AfterPost, this, &TFAddTovary::QueryTovaryAfterPost);
}

void TFAddTovary::Button1Click()
{
    CopyText(DBEditTypeTovar, DBEdit6);
    CopyText(DBEditProizvoditel, DBEdit7);
    FDM->QueryTovary->Post();
}

void TFAddTovary::Button2Click()
{
    FDM->QueryTovary->Cancel();
    hide();
}

void TFAddTovary::Button3Click()
{
    FDM->QueryTovary->Insert();
}

// Goods posted here, however the post came about, show in the goods list and the goods editor
// at once. The goods table dataset is re-read only while neither it nor its details hold
// anything pending, which re-reading would post or drop.
void TFAddTovary::QueryTovaryAfterPost()
{
    if (Browsing(FDM->ADOTovary) && Browsing(FDM->ADOType_tovarov) && Browsing(FDM->ADOTProizvoditel))
        FDM->ADOTovary->Refresh();
}
