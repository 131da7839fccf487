#pragma once

#include <QByteArray>
#include <QString>

class QPalette;

// The skin file is a Qt style sheet in UTF-8. Answers its text, or an empty text when the file
// cannot serve as a skin: empty, not UTF-8, or with unbalanced braces or comments.
QString skinStyleSheet(const QByteArray& contents);

// True when a palette draws light text on a dark window, as dark desktop themes do.
bool paletteIsDark(const QPalette& palette);

// True when the contents are those of the light skin that ships with the program (byte for byte).
bool isShippedSkin(const QByteArray& contents);
