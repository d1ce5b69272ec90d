#pragma once

#include "TDataAware.h"
#include "TFieldDataLink.h"

#include <QList>
#include <QWidget>

#include <array>

class QToolButton;

// The buttons of a navigator, in the order they stand in.
enum class TNavigateButton { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

// A bar of buttons of equal width acting on one dataset: moving the current row, inserting,
// deleting (after "Delete record?"), editing, posting, cancelling and refreshing. It takes no
// keyboard focus and shows no hints. Buttons that cannot act are disabled: First and Prior at
// the beginning, Next and Last at the end, Delete on an empty dataset, all while it is closed.
class TDBNavigator : public QWidget, public TDataAware
{
    Q_OBJECT
    // The shown buttons by name, as a .ui file gives them: "First,Prior,Next,Last,Insert,Delete,Refresh".
    Q_PROPERTY(QString visibleButtons READ VisibleButtonNames WRITE SetVisibleButtonNames)
public:
    explicit TDBNavigator(QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source) override;
    TDataSource *DataSource() const override { return m_link.DataSource(); }

    // The buttons to show; they always stand in the order of TNavigateButton.
    void SetVisibleButtons(const QList<TNavigateButton> &buttons);
    QList<TNavigateButton> VisibleButtons() const;
    QString VisibleButtonNames() const;
    void SetVisibleButtonNames(const QString &names);

    QToolButton *Button(TNavigateButton button) const { return m_buttons[std::size_t(button)]; }
    // What pressing a button does; errors pass to the caller.
    void BtnClick(TNavigateButton button);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The navigator's link to its dataset: any change of rows, row or state updates the buttons.
    class TLink final : public TFieldDataLink
    {
    public:
        explicit TLink(TDBNavigator &navigator) : m_navigator(navigator) {}

    protected:
        void ShowFieldValue() override { m_navigator.UpdateButtons(); }
        void EditingStateChanged() override { m_navigator.UpdateButtons(); }

    private:
        TDBNavigator &m_navigator;
    };

    static constexpr std::size_t ButtonCount = 10;
    void UpdateButtons();
    void LayoutButtons();

    TLink m_link{*this};
    std::array<QToolButton *, ButtonCount> m_buttons{};
};
