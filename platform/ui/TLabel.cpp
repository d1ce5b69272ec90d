/*
 * Sets focus policy and text format at construction, so markup in a caption appears literally.
 */
#include "TLabel.h"

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
}
