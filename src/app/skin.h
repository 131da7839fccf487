#pragma once

#include <QByteArray>
#include <QString>

// The skin file is a Qt style sheet in UTF-8. Answers its text, or an empty text when the file
// cannot serve as a skin: empty, not UTF-8, or with unbalanced braces or comments.
QString skinStyleSheet(const QByteArray& contents);
