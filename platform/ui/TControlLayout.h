#pragma once

#include <QList>
#include <QPointer>
#include <QRect>

class QWidget;

// Keeps a form's controls where its .ui file put them as the client area changes: each control
// keeps its stated left and top and is cut to fit the client area when it would reach past it
// (so a grid's scroll bars bring all of it into view), growing back to its stated size when
// there is room again. A control with the dynamic property "align" set to "bottom" keeps its
// height and spans the client area's width along its bottom edge. Labels are first widened to
// their text, as far as it needs.
class TControlLayout
{
public:
    // Takes the form's controls and their geometry as stated; an unknown "align" raises an
    // error naming the form and the control.
    void Record(QWidget *form);
    // Places the recorded controls in the form's present client area.
    void Apply(const QSize &clientArea) const;

private:
    struct Control
    {
        QPointer<QWidget> widget;
        QRect stated;
        bool alignBottom = false;
    };
    static void FitLabels(QWidget *form);

    QList<Control> m_controls;
};
