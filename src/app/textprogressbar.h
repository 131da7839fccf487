#pragma once

#include <QProgressBar>

// A progress bar that shows a text of the program's own, taken literally (a file name with "%"
// in it must not be read as a format). A text too long for the bar is shown shortened: a leading
// label that ends in ": " (such as "Processing: ") stays whole and the rest loses its middle, so
// both ends of a long path stay in sight.
class TextProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit TextProgressBar(QWidget* parent = nullptr);

    // The text as shown.
    QString text() const override;
    // The text as set.
    QString fullText() const { return m_text; }
    void setText(const QString& text);

    // Pixels kept free at each end of the bar.
    static constexpr int TextMargin = 6;

private:
    QString m_text;
};
