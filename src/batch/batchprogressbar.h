#pragma once

#include <QString>

// The window's progress bar (ProgressBar1): which row of the run is being worked on.
class BatchProgressBar
{
public:
    virtual ~BatchProgressBar() = default;

    // A real number on the bar's scale of 0 to 100.
    virtual void setBarValue(double value) = 0;
    virtual void setBarText(const QString& text) = 0;
};
