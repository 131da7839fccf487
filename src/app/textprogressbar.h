#pragma once

#include <QProgressBar>

// A progress bar that shows a text of the program's own, taken literally (a file name with "%"
// in it must not be read as a format).
class TextProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit TextProgressBar(QWidget* parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString& text);

private:
    QString m_text;
};
