#pragma once

#include "crypto/secretbytes.h"

#include <QString>

#include <atomic>

// The classic format's key text of one password (TextCipher's hex form of it, which every classic
// header stores and from which anyone gets the password back), held in guarded memory: kept out
// of swap where the system allows and wiped when the object goes. A run makes it only when it
// meets a classic file, and drops it at its end.
//
// text() hands the characters out without copying them: the string refers to this object's
// memory and must not outlive it, nor be changed (a change would copy it to ordinary memory).
class KeyText
{
public:
    explicit KeyText(const QString& password);
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;
    ~KeyText();

    QString text() const;

    // How many key texts this process has made, and how many exist now (for the tests that make
    // sure a run makes none when it needs none, and leaves none behind).
    static int made() { return s_made.load(); }
    static int alive() { return s_alive.load(); }

private:
    SecretBytes m_units; // UTF-16 code units
    static inline std::atomic<int> s_made{0};
    static inline std::atomic<int> s_alive{0};
};
