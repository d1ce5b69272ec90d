#pragma once

#include <QRect>

class QWidget;

// Where a window goes on the screen: at its stated place and size wherever they fit the screen's
// available area (the desktop less its panels); else moved into that area, and shrunk only in
// the directions in which its stated size is larger than the area.
class TScreenFit
{
public:
    static QRect Fit(const QRect &outer, const QRect &available);
    // The available area of the screen that holds the middle of the outer rectangle, else of
    // the window's own screen.
    static QRect AvailableFor(const QWidget *window, const QRect &outer);
};
