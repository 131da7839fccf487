#pragma once

#include "engine/cipherresult.h"

#include <QString>

#include <cstddef>
#include <functional>

class clsBinaryEncryptor;

// Reads a classic file's plain content without writing any file, for printing it. The header and
// the password are checked by the file cipher's own check (clsBinaryEncryptor::checkDecrypt); the
// file is then opened as the cipher opens it (regular files only, no link followed, locked while
// it is read), and must still be the file that was checked. The body is deciphered block by block
// with the key text made from the given password and handed to the sink. The classic format has
// no checksum: a changed body cannot be told, it deciphers to other bytes.
class ClassicPlainReader
{
public:
    // Takes the plain bytes of one block; false stops the read (the sink knows why).
    using Sink = std::function<bool(const unsigned char* data, std::size_t size)>;
    // Asked before every block; false stops the read.
    using GoOn = std::function<bool()>;

    // Done when every byte went to the sink and the file did not change meanwhile; the refusals
    // and failures of checkDecrypt; Cancelled when the sink or goOn stopped the read.
    static CipherResult read(clsBinaryEncryptor& cipher, const QString& path, const QString& keyText, const Sink& sink,
                             const GoOn& goOn = {});
};
