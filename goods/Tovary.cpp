/*
 * Connects the controls of the goods list to the shared datasets in FDM and to the editor and
 * new-goods windows. The radio buttons choose which rows the lower grid shows, typing searches the
 * goods, and the buttons open the other windows.
 */
#include "Tovary.h"

#include "EditTovar.h"
#include "TovaryAdd.h"

#include "data/DM.h"
#include "platform/ui/TApplication.h"

TFTovary *FTovary = nullptr;

TFTovary::TFTovary(QWidget *parent)
    : TForm(parent)
{
    // Creates the controls, so it must come before the connections that use them.
    setupUi(this);
    Loaded();
    ConnectGuarded(RadioButton1, &TRadioButton::Click, this, &TFTovary::RadioButton1Click);
    ConnectGuarded(RadioButton2, &TRadioButton::Click, this, &TFTovary::RadioButton2Click);
    ConnectGuarded(Edit1, &QLineEdit::textChanged, this, &TFTovary::Edit1Change);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &TFTovary::Button2Click);
    ConnectGuarded(DBGrid1, &TDBGrid::RowActivated, this, &TFTovary::DBGrid1RowActivated);
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFTovary::Button1Click);
}

void TFTovary::RadioButton1Click()
{
    // A click signal from a button that is not checked leaves the grid as it is.
    if (RadioButton1->isChecked())
        DBGrid2->SetDataSource(FDM->DSTypeTovarov);
}

void TFTovary::RadioButton2Click()
{
    if (RadioButton2->isChecked())
        DBGrid2->SetDataSource(FDM->DSProizvoditel);
}

void TFTovary::Edit1Change()
{
    FDM->SearchTovary(Edit1->text());
}

void TFTovary::Button2Click()
{
    FEditTovar->ShowModal();
}

// A double-click on a row (or Enter on it, where the grid is read-only) edits it, as
// "Редактировать" does.
void TFTovary::DBGrid1RowActivated()
{
    Button2Click();
}

void TFTovary::Button1Click()
{
    // The window is shown first, then the query starts a new row, and the focus is set last, when
    // the box is already visible.
    FAddTovary->Show();
    FDM->QueryTovary->Insert();
    FAddTovary->DBEdit1->setFocus(Qt::OtherFocusReason);
}
