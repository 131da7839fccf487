#pragma once

#include <QString>

class TextProgressBar;

// The window's progress bar as a batch run drives it: a value on a 0 to 100 scale and a text.
// A run sets a new value for every file, and the bar measures its text on each new value to
// decide whether to repaint at once. The bar can only be seen to change when events are
// processed, so it takes the latest value once per pass of the event loop.
class WindowProgress
{
public:
    explicit WindowProgress(TextProgressBar& bar);

    // The value as last set, on the 0 to 100 scale.
    double value() const { return m_value; }
    void setValue(double value);
    QString text() const;
    void setText(const QString& text);

private:
    TextProgressBar& m_bar;
    double m_value = 0;
    // The value the bar takes at the next pass of the event loop, in hundredths.
    int m_barValue = 0;
    bool m_barValuePending = false;
};
