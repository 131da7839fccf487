#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Hidden file names: the hex form of a file's whole name (extension included) followed by "_enc",
// and the way back. Only names that survive the round trip are hidden, and only hex forms that this
// program makes (hiding the decoded name gives back exactly the same text) and that decode to a
// plain name in the same folder are restored, so a file is never renamed to a name that cannot be
// turned back, and a user's own name that merely ends in "_enc" ("2023_enc", "notes_enc") keeps it.
namespace HiddenName {

// The text after the last "_" of a hidden name, compared in lower case.
inline const QString Suffix = QStringLiteral("enc");
// What is appended to the hex form.
inline const QString AppendedSuffix = QStringLiteral("_enc");

// The hex form of the name, or nothing when decoding it would not give back the exact name (a
// character outside the code page, or the text cipher's quirks for codes 0 and 255).
std::optional<QString> hide(const QString& fileName);

// The name that the first part of a hidden name stands for, or nothing when the part is not the hex
// form hide() makes of that name (in either case of the hex digits), or does not decode to a plain
// file name.
std::optional<QString> restore(const QString& firstPart);

// Even length of at least 2, made only of hexadecimal digits (either case) and spaces.
bool isHexForm(QStringView text);

// Not empty, not "." or "..", without a path separator or a NUL character.
bool isPlainFileName(const QString& name);

} // namespace HiddenName
