#pragma once

#include <QString>

#include <stdexcept>

class Yielder;

// A keyed additive scrambling of a settings text (not a cipher in any cryptographic sense): each
// character's code-page code is shifted by the code of the next key character, cycling through
// the key from its first character, and wrapped into 1..255. One character out for each character
// in, all of them code-page characters of codes 1 to 255 for plain codes 1 to 255.
//
// A character outside the code page counts as "?" (63); texts that must keep such characters
// escape them first (see SampleFiles). Code 0 does not round-trip and never occurs in paths.
//
// Both directions let the window's events run once per character. Failures throw StatementFailure:
// "Overflow" for a text (or key) longer than 32,767 characters, the limit of the character counter;
// "Invalid procedure call or argument" for an empty key once a character needs it.

// Thrown when the yield reports that the program is closing: the work stops and its partial
// result is dropped, so nothing half-scrambled is ever stored or read.
class ScrambleAbandoned : public std::runtime_error
{
public:
    ScrambleAbandoned();
};

QString ScrambleSetting(const QString& text, const QString& key, Yielder& yielder);
QString UnscrambleSetting(const QString& text, const QString& key, Yielder& yielder);
