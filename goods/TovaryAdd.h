#pragma once

#include "platform/ui/TForm.h"
#include "ui_TovaryAdd.h"

// The new-goods window.
class TFAddTovary : public TForm, public Ui::TFAddTovary
{
    Q_OBJECT
public:
    explicit TFAddTovary(QWidget *parent = nullptr);
};

extern TFAddTovary *FAddTovary;
