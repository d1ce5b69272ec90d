#include "Editor.h"

#include "data/DM.h"
#include "platform/ui/TApplication.h"

TFEditor *FEditor = nullptr;

TFEditor::TFEditor(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFEditor::Button1Click);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &TFEditor::Button2Click);
}

// "Сохранить и выйти": each dataset is settled, whichever control holds the focus; the
// employee first, then position, department and address, in the order a new employee's rows
// were started.
void TFEditor::Button1Click()
{
    for (TDataSet *dataSet : std::initializer_list<TDataSet *>{FDM->ADOTSotrudniki, FDM->ADOTDoljnosti, FDM->ADOTOtdel,
                                                               FDM->ADOTAddress})
        if (dataSet->Active())
            dataSet->CheckBrowseMode();
    close();
}

// "Добавить еще сотрудника": each Append saves what was typed for the previous employee.
void TFEditor::Button2Click()
{
    FDM->ADOTSotrudniki->Append();
    FDM->ADOTDoljnosti->Append();
    FDM->ADOTOtdel->Append();
    FDM->ADOTAddress->Append();
    DBEdit1->setFocus(Qt::OtherFocusReason);
}

// Every time it opens, typing starts in the first box, wherever the focus was left last time.
void TFEditor::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    DBEdit1->setFocus(Qt::OtherFocusReason);
}
