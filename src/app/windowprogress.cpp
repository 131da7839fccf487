/*
 * Passes a run's value and text to the bar, posting at most one pending value update at a time.
 */
#include "app/windowprogress.h"

#include "app/textprogressbar.h"

WindowProgress::WindowProgress(TextProgressBar& bar)
    : m_bar(bar)
{
}

void WindowProgress::setValue(double value)
{
    m_value = value;
    // Example: 37.5 becomes 3750 hundredths; calls before the queued one runs only overwrite it,
    // and the bar takes the last.
    m_barValue = qRound(value * 100);
    if (!m_barValuePending) {
        m_barValuePending = true;
        QMetaObject::invokeMethod(
            &m_bar,
            [this] {
                m_barValuePending = false;
                m_bar.setValue(m_barValue);
            },
            Qt::QueuedConnection);
    }
}

QString WindowProgress::text() const
{
    return m_bar.fullText();
}

void WindowProgress::setText(const QString& text)
{
    m_bar.setText(text);
}
