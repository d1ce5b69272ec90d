#include "TovaryAdd.h"

TFAddTovary *FAddTovary = nullptr;

TFAddTovary::TFAddTovary(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
}
