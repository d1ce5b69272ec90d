#pragma once

#include <QString>
#include <Qt>

#include <functional>

class QAbstractItemView;
class QMessageBox;
class QWidget;

// Input as a user gives it, through real key and mouse events.
namespace User {

// Types text one character (code point) at a time, as a keyboard does: to the widget that has
// the focus, or to the one given. Qt Test's keyClicks cannot type Cyrillic.
void Type(const QString &text);
void Type(QWidget *target, const QString &text);
// Presses a key on the widget that has the focus.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Gives the box the focus, selects its whole text with Ctrl+A and types over it.
void TypeOver(QWidget *box, const QString &text);
// Clicks into the box, selects its whole text with Ctrl+A and types over it.
void TypeInto(QWidget *box, const QString &text);

void Click(QWidget *widget);
void ClickCell(QAbstractItemView *view, int row, int column = 0);
// The text a view shows in a cell.
QString CellText(const QAbstractItemView *view, int row, int column);

// Waits as a user waits for rows being read: runs the event loop until the data layer's work
// off the event loop (a refresh's read, a lookup order) is done and shown.
bool WaitForBackgroundWork(int timeoutMs = 30000);
// Shows a window and waits until it is active, so that the focus moves as it does for a user.
bool ShowAndActivate(QWidget *window);

} // namespace User

// Calls `answer` with the first modal widget that appears within `timeoutMs` (polling every
// 10 ms from the event loop). Start it before the call that opens the box or modal window.
void WhenModalShown(std::function<void(QWidget *)> answer, int timeoutMs = 10000);
// The same for a message box: the test fails when the modal widget is something else.
void WhenMessageBoxShown(std::function<void(QMessageBox *)> answer, int timeoutMs = 10000);
