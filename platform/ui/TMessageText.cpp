/*
 * Wraps, measures and paints a message's plain text. The size hint, the height for a width, the
 * line list and the painting all run the same Layout on a fresh QTextLayout, so at one width the
 * measured height and the drawn lines agree. Nothing is cached, so each call uses the current
 * font.
 */
#include "TMessageText.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

TMessageText::TMessageText(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A screen reader reads the box's text from here, as it would from the label it replaces.
    setAccessibleName(text);
}

qreal TMessageText::Layout(QTextLayout &layout, int width) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The text's own line breaks end lines, as in a label.
    QString shown = m_text;
    // One character replaces one character, so positions in the laid-out text are also positions
    // in m_text; Lines depends on that.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    layout.setTextOption(option);
    const qreal leading = fontMetrics().leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Leading goes above each line, the first one too, so one line takes leading plus its own
        // height.
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QStringList TMessageText::Lines(int width) const
{
    QTextLayout layout;
    Layout(layout, width);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.append(m_text.mid(line.textStart(), line.textLength()));
    }
    return lines;
}

int TMessageText::WidthLimit() const
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1000;
    // A screen 800 wide gives 400, one 1920 wide gives 500; the result never drops below 100.
    return std::max(100, std::min(screenWidth / 2, 500));
}

QSize TMessageText::sizeHint() const
{
    // The widest line the text has where only its own line breaks end lines.
    QTextLayout layout;
    Layout(layout, 1 << 20);
    qreal natural = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        natural = std::max(natural, layout.lineAt(i).naturalTextWidth());
    // Rounding up and one spare pixel keep the widest line from wrapping: 200.3 becomes 202.
    const int width = std::min(int(std::ceil(natural)) + 1, WidthLimit());
    return QSize(width, heightForWidth(width));
}

QSize TMessageText::minimumSizeHint() const
{
    return sizeHint();
}

int TMessageText::heightForWidth(int width) const
{
    QTextLayout layout;
    return int(std::ceil(Layout(layout, std::max(1, width))));
}

void TMessageText::paintEvent(QPaintEvent *)
{
    QTextLayout layout;
    Layout(layout, width());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    layout.draw(&painter, QPointF(0, 0));
}
