#include "Sotrudniki.h"

TFSotrudniki *FSotrudniki = nullptr;

TFSotrudniki::TFSotrudniki(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    Loaded();
}
