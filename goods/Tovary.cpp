#include "Tovary.h"

TFTovary *FTovary = nullptr;

TFTovary::TFTovary(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
}
