/*
 * Runs pending events at most once per FrameMs and answers false once closing was set.
 */
#include "app/windowyielder.h"

#include <QCoreApplication>

WindowYielder::WindowYielder()
{
    m_sinceLast.start();
}

bool WindowYielder::yieldToEvents()
{
    if (m_closing) {
        return false;
    }
    if (m_sinceLast.elapsed() >= FrameMs) {
        QCoreApplication::processEvents();
        m_sinceLast.restart();
    }
    // Checked again because the events just run may have set closing.
    return !m_closing;
}
