/*
 * Draws the set text through the text() override, fitted to the bar's width less TextMargin at
 * each end. setText repaints only when the text really changes.
 */
#include "app/textprogressbar.h"

#include "app/showntext.h"

TextProgressBar::TextProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

QString TextProgressBar::text() const
{
    const QFontMetrics metrics = fontMetrics();
    const int room = width() - 2 * TextMargin;
    const QString shown = ShownText::progress(m_text);
    if (metrics.horizontalAdvance(shown) <= room) {
        return shown;
    }
    // Without ": " the label is empty and the whole text loses its middle.
    const qsizetype labelEnd = shown.indexOf(QStringLiteral(": "));
    const QString label = labelEnd < 0 ? QString() : shown.left(labelEnd + 2);
    const QString rest = shown.mid(label.size());
    // Example: a bar 200 wide leaves 188; a label 80 wide keeps its place and the rest is elided
    // to 108, or to 0 when the label alone overflows.
    return label + metrics.elidedText(rest, Qt::ElideMiddle, qMax(0, room - metrics.horizontalAdvance(label)));
}

void TextProgressBar::setText(const QString& text)
{
    if (text != m_text) {
        m_text = text;
        update();
    }
}
