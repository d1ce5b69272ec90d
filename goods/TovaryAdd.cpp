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
    for (TDBEdit *box : {DBEdit1, DBEdit2, DBEdit3, DBEdit6, DBEdit7})
        box->SetNewRowsOnly(true);
    ConnectGuarded(FDM->QueryTovary, &TDataSet::BeforePost, this, &TFAddTovary::QueryTovaryBeforePost);
    ConnectGuarded(FDM->QueryTovary, &TDataSet::AfterPost, this, &TFAddTovary::QueryTovaryAfterPost);
}

// "ОК": the picked keys go into the new row as it is posted (QueryTovaryBeforePost). A change
// to an existing row made in the goods grid is posted as it is, without the picks.
void TFAddTovary::Button1Click()
{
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

// The picked type's and manufacturer's keys go into every new goods row written from here:
// by "ОК", by either "Добавить" over a typed row, by a move in the goods grid.
void TFAddTovary::QueryTovaryBeforePost()
{
    if (FDM->QueryTovary->State() != TDataSetState::dsInsert)
        return;
    CopyText(DBEditTypeTovar, DBEdit6);
    CopyText(DBEditProizvoditel, DBEdit7);
}

// Goods posted here, however the post came about, show in the goods list and the goods editor
// at once; the goods table dataset reads just that row, so nothing pending there is touched.
void TFAddTovary::QueryTovaryAfterPost()
{
    if (FDM->ADOTovary->Active())
        FDM->ADOTovary->FetchRow(FDM->QueryTovary->FieldByName(QStringLiteral("Код"))->Value());
}
