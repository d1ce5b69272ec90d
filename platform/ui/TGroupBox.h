#pragma once

#include <QGroupBox>

// A framed group with a caption; its controls are positioned relative to it.
class TGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit TGroupBox(QWidget *parent = nullptr);
};
