#include "app/textprogressbar.h"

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
    if (metrics.horizontalAdvance(m_text) <= room) {
        return m_text;
    }
    const qsizetype labelEnd = m_text.indexOf(QStringLiteral(": "));
    const QString label = labelEnd < 0 ? QString() : m_text.left(labelEnd + 2);
    const QString rest = m_text.mid(label.size());
    return label + metrics.elidedText(rest, Qt::ElideMiddle, qMax(0, room - metrics.horizontalAdvance(label)));
}

void TextProgressBar::setText(const QString& text)
{
    if (text != m_text) {
        m_text = text;
        update();
    }
}
