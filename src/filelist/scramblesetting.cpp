/*
 * Scrambles and unscrambles text by moving each character's code-page code forward or back by the
 * code of the matching key character, going round the key in a cycle. Results wrap so that they
 * stay between 1 and 255. The event loop gets a turn after every character, and the work is
 * abandoned when the program is closing.
 */
#include "filelist/scramblesetting.h"

#include "common/guardedprocedure.h"
#include "common/yielder.h"
#include "engine/codepage.h"

#include <QList>

namespace {

// Both counters are 16-bit signed integers.
constexpr qsizetype MaxCount = 32767;

enum class Direction { Scramble, Unscramble };

QString shift(const QString& text, const QString& key, Yielder& yielder, Direction direction)
{
    // Counted in characters as the code page counts them: a character outside the Basic
    // Multilingual Plane is one character.
    const QList<uint> characters = text.toUcs4();
    const QList<uint> keyCharacters = key.toUcs4();
    // Checked before any output is built or any yield happens, so an overlong text or key fails
    // without doing any work.
    if (characters.size() > MaxCount || keyCharacters.size() > MaxCount) {
        failStatement(QStringLiteral("Overflow"));
    }

    QString result;
    result.reserve(characters.size());
    qsizetype p = 0; // the key position, 0-based here
    for (const uint character : characters) {
        // A false answer means the program is closing; the exception stops the work before any
        // more characters are produced.
        if (!yielder.yieldToEvents()) {
            throw ScrambleAbandoned();
        }
        // Checked inside the loop, so an empty text with an empty key returns an empty result
        // instead of failing.
        if (keyCharacters.isEmpty()) {
            failStatement(QStringLiteral("Invalid procedure call or argument"));
        }
        const int c = CodePage::codeOf(character);
        const int k = CodePage::codeOf(keyCharacters[p]);
        p = p + 1 < keyCharacters.size() ? p + 1 : 0;

        int v = 0;
        if (direction == Direction::Scramble) {
            v = c + k;
            // Worked example: c 200 and k 100 give 300, which wraps to 45. Unscrambling then gives
            // 45 - 100 = -55, and adding 255 brings it back to 200.
            if (v > 255) {
                v -= 255;
            }
        } else {
            v = c - k;
            if (v < 1) {
                v += 255;
            }
        }
        result.append(CodePage::charOf(static_cast<unsigned char>(v)));
    }
    return result;
}

} // namespace

ScrambleAbandoned::ScrambleAbandoned()
    : std::runtime_error("The program is closing")
{
}

QString ScrambleSetting(const QString& text, const QString& key, Yielder& yielder)
{
    return shift(text, key, yielder, Direction::Scramble);
}

QString UnscrambleSetting(const QString& text, const QString& key, Yielder& yielder)
{
    return shift(text, key, yielder, Direction::Unscramble);
}
