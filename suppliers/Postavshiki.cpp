#include "Postavshiki.h"

TFPostavshiki *FPostavshiki = nullptr;

TFPostavshiki::TFPostavshiki(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
}
