#pragma once

#include "platform/ui/TForm.h"
#include "ui_Tovary.h"

// The goods list.
class TFTovary : public TForm, public Ui::TFTovary
{
    Q_OBJECT
public:
    explicit TFTovary(QWidget *parent = nullptr);
};

extern TFTovary *FTovary;
