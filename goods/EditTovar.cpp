#include "EditTovar.h"

TFEditTovar *FEditTovar = nullptr;

TFEditTovar::TFEditTovar(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
}
