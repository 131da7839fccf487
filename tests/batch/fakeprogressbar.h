#pragma once

#include "batch/batchprogressbar.h"

#include <QList>
#include <QStringList>

// Records every value and text the bar was given.
class FakeProgressBar final : public BatchProgressBar
{
public:
    void setBarValue(double value) override { values << value; }
    void setBarText(const QString& text) override { texts << text; }

    QString text() const { return texts.isEmpty() ? QString() : texts.last(); }

    QList<double> values;
    QStringList texts;
};
