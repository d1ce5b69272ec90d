#include "Postavshiki.h"

#include "data/DM.h"
#include "platform/db/TField.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TDBGridModel.h"

TFPostavshiki *FPostavshiki = nullptr;

TFPostavshiki::TFPostavshiki(QWidget *parent)
    : TForm(parent)
{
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
    const auto *model = qobject_cast<TDBGridModel *>(DBGrid1->model());
    const int column = model->ColumnOf(FDM->ADOTPostavshiki->FieldByName(QStringLiteral("Name")));
    DBGrid1->setCurrentIndex(model->index(model->CurrentRow(), column));
}

void TFPostavshiki::Edit1Change()
{
    FDM->SearchPostavshiki(Edit1->text());
}
