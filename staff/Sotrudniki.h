#pragma once

#include "platform/ui/TForm.h"
#include "ui_Sotrudniki.h"

// The employee list.
class TFSotrudniki : public TForm, public Ui::TFSotrudniki
{
    Q_OBJECT
public:
    explicit TFSotrudniki(QWidget *parent = nullptr);
};

extern TFSotrudniki *FSotrudniki;
