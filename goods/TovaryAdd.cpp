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
// at once; the goods table dataset reads just that row, so nothing pending there is touched.
void TFAddTovary::QueryTovaryAfterPost()
{
    if (FDM->ADOTovary->Active())
        FDM->ADOTovary->FetchRow(FDM->QueryTovary->FieldByName(QStringLiteral("Код"))->Value());
}
