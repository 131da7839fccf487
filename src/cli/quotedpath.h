#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How the command line prints a path, so that one printed line is one file whatever the file is
// called: a name can't end a line early, move the cursor, clear the screen or pass for another
// name.
//
// A path is printed as it is unless it holds a control character (C0, DEL, C1 U+0080..U+009F),
// a backslash, a leading or trailing space, a leading double quote, a byte that is not valid
// UTF-8, or one of the invisible characters that reorder or break a line on the screen (the
// direction marks U+061C, U+200E and U+200F, the embeddings, overrides and isolates U+202A..U+202E
// and U+2066..U+2069, U+2028, U+2029). Such a path is printed as a C string literal: in double
// quotes, with `\\` and `\"` for themselves, `\a \b \t \n \v \f \r \e` for those controls, `\xNN`
// (two lower-case hex digits) for any other control byte and for a byte that is not valid UTF-8,
// and `\uNNNN` for the other characters above. Every printed form therefore reads back to one
// name: a printed path that begins with a double quote is always a literal.
namespace QuotedPath {

// The path's bytes as the file system holds them, printed by the rules above.
QString quoteBytes(QByteArrayView native);
// The same for a path held as text (always valid UTF-8).
QString quote(const QString& path);

// The bytes of a name shown with FileSystemFacts::ShownName (valid UTF-8 as itself, every other
// byte as "\xNN"), for printing by the rules above.
QByteArray fromShownName(const QString& shown);

} // namespace QuotedPath
