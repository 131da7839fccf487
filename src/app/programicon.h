#pragma once

#include <QIcon>

// The program's icon, drawn in code: a padlock over a sheet of paper.
QIcon makeProgramIcon();
