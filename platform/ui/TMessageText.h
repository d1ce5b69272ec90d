#pragma once

#include <QString>
#include <QWidget>

class QTextLayout;

// The text of a message box: plain text wrapped at word boundaries, and a word too long for a
// line (a long number, a path) broken where the line ends, so that nothing runs past the box.
// It takes its natural width up to a limit (half the screen, at most 500 pixels, as message
// boxes do) and the height its lines need at the width it is given.
class TMessageText : public QWidget
{
    Q_OBJECT
public:
    explicit TMessageText(const QString &text, QWidget *parent = nullptr);

    const QString &Text() const { return m_text; }
    // The lines the text takes at a width, as drawn.
    QStringList Lines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out at the width; returns the height it takes.
    qreal Layout(QTextLayout &layout, int width) const;
    int WidthLimit() const;

    QString m_text;
};
