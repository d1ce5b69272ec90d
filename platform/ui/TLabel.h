#pragma once

#include <QLabel>

// A static text; never takes the focus and shows its text as plain text.
class TLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);
};
