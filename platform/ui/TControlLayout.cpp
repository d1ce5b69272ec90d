/*
 * Takes down the geometry of a form's controls once, then places them for whatever client area it
 * is given. Apply reckons from the recorded geometry and not from the present one, so shrinking
 * and growing again adds up no loss. Without an earlier Record the list is empty and Apply does
 * nothing.
 */
#include "TControlLayout.h"

#include "TLabel.h"

#include <QWidget>

#include <algorithm>
#include <stdexcept>

void TControlLayout::FitLabels(QWidget *form)
{
    for (TLabel *label : form->findChildren<TLabel *>()) {
        if (label->window() != form)
            continue;
        const QSize text = label->sizeHint();
        label->resize(std::max(label->width(), text.width()), std::max(label->height(), text.height()));
    }
}

void TControlLayout::Record(QWidget *form)
{
    // Labels grow before the geometry is taken; otherwise Apply would cut them back to their old
    // size.
    FitLabels(form);
    m_controls.clear();
    for (QWidget *widget : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Other forms may be children of this one (the main form owns the other windows).
        if (widget->isWindow())
            continue;
        const QString align = widget->property("align").toString();
        if (!align.isEmpty() && align != QLatin1String("bottom")) {
            const QString text = form->objectName() + QLatin1Char('.') + widget->objectName()
                                 + QStringLiteral(": unknown align '%1'").arg(align);
            throw std::runtime_error(text.toStdString());
        }
        m_controls.append({widget, widget->geometry(), !align.isEmpty()});
    }
}

void TControlLayout::Apply(const QSize &clientArea) const
{
    for (const Control &control : m_controls) {
        if (!control.widget)
            continue;
        QRect place = control.stated;
        if (control.alignBottom) {
            place = QRect(0, clientArea.height() - place.height(), clientArea.width(), place.height());
        } else {
            // In a client area 400 wide, a control stated at left 300 with width 150 gets 100; one
            // at left 450 gets 0, not -50.
            place.setWidth(std::clamp(clientArea.width() - place.left(), 0, place.width()));
            place.setHeight(std::clamp(clientArea.height() - place.top(), 0, place.height()));
        }
        control.widget->setGeometry(place);
    }
}
