/*
 * Wires the supplier form to its dataset: the button appends a row and moves to it in the grid,
 * and each change of the search text starts a search.
 */
#include "Postavshiki.h"

#include "data/DM.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TApplication.h"

TFPostavshiki *FPostavshiki = nullptr;

TFPostavshiki::TFPostavshiki(QWidget *parent)
    : TForm(parent)
{
    // Creates the controls, so it must come before they are connected.
    setupUi(this);
    Loaded();
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFPostavshiki::Button1Click);
    ConnectGuarded(Edit1, &QLineEdit::textChanged, this, &TFPostavshiki::Edit1Change);
}

// "Добавить": a new supplier row, with the cursor in its name cell.
void TFPostavshiki::Button1Click()
{
    FDM->ADOTPostavshiki->Append();
    DBGrid1->setFocus(Qt::OtherFocusReason);
    DBGrid1->SetSelectedField(FDM->ADOTPostavshiki->FieldByName(QStringLiteral("Name")));
}

void TFPostavshiki::Edit1Change()
{
    FDM->SearchPostavshiki(Edit1->text());
}
