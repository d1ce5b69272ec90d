#include "Sotrudniki.h"

#include "Editor.h"
#include "data/DM.h"
#include "platform/ui/TApplication.h"

TFSotrudniki *FSotrudniki = nullptr;

TFSotrudniki::TFSotrudniki(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
    ConnectGuarded(RadioButton1, &TRadioButton::Click, this, &TFSotrudniki::RadioButton1Click);
    ConnectGuarded(RadioButton2, &TRadioButton::Click, this, &TFSotrudniki::RadioButton2Click);
    ConnectGuarded(RadioButton3, &TRadioButton::Click, this, &TFSotrudniki::RadioButton3Click);
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFSotrudniki::Button1Click);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &TFSotrudniki::Button2Click);
    ConnectGuarded(DBGrid1, &TDBGrid::RowActivated, this, &TFSotrudniki::DBGrid1RowActivated);
    ConnectGuarded(Edit1, &QLineEdit::textChanged, this, &TFSotrudniki::Edit1Change);
}

void TFSotrudniki::RadioButton1Click()
{
    if (RadioButton1->isChecked())
        DBGrid2->SetDataSource(FDM->DSDoljnosti);
}

void TFSotrudniki::RadioButton2Click()
{
    if (RadioButton2->isChecked())
        DBGrid2->SetDataSource(FDM->DSAddress);
}

void TFSotrudniki::RadioButton3Click()
{
    if (RadioButton3->isChecked())
        DBGrid2->SetDataSource(FDM->DSOtdel);
}

// A new employee with a new position, department and address row, edited in the editor.
void TFSotrudniki::Button1Click()
{
    FDM->ADOTSotrudniki->Append();
    FDM->ADOTDoljnosti->Append();
    FDM->ADOTOtdel->Append();
    FDM->ADOTAddress->Append();
    FEditor->ShowModal();
}

void TFSotrudniki::Button2Click()
{
    FEditor->ShowModal();
}

// A double-click on a row (or Enter on it, where the grid is read-only) edits it, as
// "Редактировать" does.
void TFSotrudniki::DBGrid1RowActivated()
{
    Button2Click();
}

void TFSotrudniki::Edit1Change()
{
    FDM->SearchSotrudniki(Edit1->text());
}
