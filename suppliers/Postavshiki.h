#pragma once

#include "platform/ui/TForm.h"
#include "ui_Postavshiki.h"

// The supplier list.
class TFPostavshiki : public TForm, public Ui::TFPostavshiki
{
    Q_OBJECT
public:
    explicit TFPostavshiki(QWidget *parent = nullptr);
};

extern TFPostavshiki *FPostavshiki;
