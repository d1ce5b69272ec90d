/*
 * A bar of buttons steers one dataset, and the dataset's events, arriving through the link, decide
 * which buttons are enabled. A click runs BtnClick, which calls the dataset and then
 * UpdateButtons. Looks, the enabled table and the button array are indexed by the value of
 * TNavigateButton, so order and count must stay in step across them and the enum. Which buttons
 * are shown is kept only in the widgets' own hidden flags, which the layout and the property text
 * read back.
 */
#include "TDBNavigator.h"

#include "TApplication.h"
#include "TMessageBox.h"
#include "UiMessages.h"
#include "platform/db/dataset/TDataSet.h"

#include <QStringList>
#include <QToolButton>

namespace {

struct ButtonLook
{
    const char *name;
    const char16_t *glyph;
};

// In the order of TNavigateButton.
constexpr ButtonLook Looks[] = {
    {"First", u"\u25AE\u25C0"}, {"Prior", u"\u25C0"},  {"Next", u"\u25B6"},   {"Last", u"\u25B6\u25AE"},
    {"Insert", u"+"},            {"Delete", u"\u2212"}, {"Edit", u"\u25B2"},   {"Post", u"\u2713"},
    {"Cancel", u"\u2715"},       {"Refresh", u"\u21BB"},
};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    for (std::size_t i = 0; i < ButtonCount; ++i) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf16(Looks[i].glyph));
        button->setObjectName(QString::fromLatin1(Looks[i].name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        // Captured by value: the lambda runs long after the loop's counter is gone.
        const auto which = TNavigateButton(i);
        ConnectGuarded(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
        m_buttons[i] = button;
    }
    // Must follow the loop: UpdateButtons dereferences each entry of m_buttons, and they are null
    // until then.
    UpdateButtons();
}

void TDBNavigator::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(const QList<TNavigateButton> &buttons)
{
    for (std::size_t i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setVisible(buttons.contains(TNavigateButton(i)));
    // Showing or hiding a child does not resize the bar, so the places are worked out again here.
    LayoutButtons();
}

QList<TNavigateButton> TDBNavigator::VisibleButtons() const
{
    QList<TNavigateButton> shown;
    for (std::size_t i = 0; i < ButtonCount; ++i) {
        // isHidden is the button's own flag; isVisible would be false for a shown button while the
        // window itself is still hidden.
        if (!m_buttons[i]->isHidden())
            shown.append(TNavigateButton(i));
    }
    return shown;
}

QString TDBNavigator::VisibleButtonNames() const
{
    QStringList names;
    for (TNavigateButton button : VisibleButtons())
        names.append(QString::fromLatin1(Looks[std::size_t(button)].name));
    return names.join(QLatin1Char(','));
}

void TDBNavigator::SetVisibleButtonNames(const QString &names)
{
    QList<TNavigateButton> buttons;
    for (QString name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        name = name.trimmed();
        // The prefix is optional: " nbPost" is trimmed, cut to "Post" and matches index 7. Names
        // that match nothing are skipped, and an empty list hides the whole row.
        if (name.startsWith(QLatin1String("nb")))
            name = name.mid(2);
        for (std::size_t i = 0; i < ButtonCount; ++i) {
            if (name.compare(QLatin1String(Looks[i].name), Qt::CaseInsensitive) == 0)
                buttons.append(TNavigateButton(i));
        }
    }
    SetVisibleButtons(buttons);
}

void TDBNavigator::BtnClick(TNavigateButton button)
{
    TDataSet *dataSet = m_link.Active() ? m_link.DataSet() : nullptr;
    if (!dataSet)
        return;
    switch (button) {
    case TNavigateButton::nbFirst:
        dataSet->First();
        break;
    case TNavigateButton::nbPrior:
        dataSet->Prior();
        break;
    case TNavigateButton::nbNext:
        dataSet->Next();
        break;
    case TNavigateButton::nbLast:
        dataSet->Last();
        break;
    case TNavigateButton::nbInsert:
        dataSet->Insert();
        break;
    case TNavigateButton::nbDelete:
        if (ConfirmBox(UiMessages::DeleteRecord()))
            dataSet->Delete();
        break;
    case TNavigateButton::nbEdit:
        dataSet->Edit();
        break;
    case TNavigateButton::nbPost:
        dataSet->Post();
        break;
    case TNavigateButton::nbCancel:
        dataSet->Cancel();
        break;
    case TNavigateButton::nbRefresh:
        dataSet->BeginRefresh();
        break;
    }
    // First and Last set the dataset's beginning and end flags after they have told the links.
    UpdateButtons();
}

void TDBNavigator::UpdateButtons()
{
    const TDataSet *dataSet = m_link.Active() ? m_link.DataSet() : nullptr;
    const bool active = dataSet != nullptr;
    const bool editing = active && dataSet->IsEditing();
    const bool rows = active && !dataSet->IsEmpty();
    const bool up = rows && !dataSet->Bof();
    const bool down = rows && !dataSet->Eof();
    // In enum order. Browsing the first of several rows, with Bof set and Eof not, makes up false
    // and down true: First, Prior, Post and Cancel are off, the other six on.
    const bool enabled[ButtonCount] = {
        up, up, down, down, active, rows, active && !editing, editing, editing, active,
    };
    for (std::size_t i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setEnabled(enabled[i]);
}

void TDBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutButtons();
}

void TDBNavigator::LayoutButtons()
{
    QList<QToolButton *> shown;
    for (QToolButton *button : m_buttons) {
        if (!button->isHidden())
            shown.append(button);
    }
    // Also keeps the division below from dividing by zero.
    if (shown.isEmpty())
        return;
    // Whole pixels: 10 buttons in a width of 305 get 30 each, and 5 stay empty at the right.
    const int width = this->width() / int(shown.size());
    int x = 0;
    for (QToolButton *button : shown) {
        button->setGeometry(x, 0, width, height());
        x += width;
    }
}
