#pragma once

#include <QIcon>

class QPainter;

// The program's icon, drawn in code: a padlock over a sheet of paper.
QIcon makeProgramIcon();

// Draws the icon into the square (0, 0, size, size) of the painter's device. The window's icon and
// the icon files of the desktop install are both drawn by it.
void paintProgramIcon(QPainter& p, qreal size);
