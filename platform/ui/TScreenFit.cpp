/*
 * Computes window rectangles that fit a screen: AvailableFor picks the area, and Fit moves or
 * shrinks the rectangle into it.
 */
#include "TScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The start of a span of the given length placed at start, moved into [low, low + room).
int MovedInto(int start, int length, int low, int room)
{
    // Needs length <= room, which Fit ensures by bounding the size first. Start 1800, length 400,
    // low 0 and room 1920 give 1520.
    return std::clamp(start, low, low + room - length);
}

} // namespace

QRect TScreenFit::Fit(const QRect &outer, const QRect &available)
{
    if (!available.isValid() || available.contains(outer))
        return outer;
    const QSize size = outer.size().boundedTo(available.size());
    return QRect(QPoint(MovedInto(outer.left(), size.width(), available.left(), available.width()),
                        MovedInto(outer.top(), size.height(), available.top(), available.height())),
                 size);
}

QRect TScreenFit::AvailableFor(const QWidget *window, const QRect &outer)
{
    QScreen *screen = QGuiApplication::screenAt(outer.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen the rectangle is invalid, and Fit then returns the window's rectangle
    // unchanged.
    return screen ? screen->availableGeometry() : QRect();
}
