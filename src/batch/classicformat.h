#pragma once

#include "batch/formatcipher.h"

class clsBinaryEncryptor;

// The classic file format through the window's file cipher, under the run's key text. The key
// text is the caller's (it lives in guarded memory) and is set before each file.
class ClassicFormat final : public FormatCipher
{
public:
    explicit ClassicFormat(clsBinaryEncryptor& encryptor);

    void setKeyText(const QString& keyText) { m_keyText = keyText; }

    // Done without reading: the header and the password are checked as the file is decrypted, and
    // the classic format seals no name (its hidden name is the real one, enciphered).
    Inspection inspect(const QString& path) override;
    CipherResult encrypt(const QString& path, bool hideName, std::unique_ptr<PendingReplacement>& pending) override;
    CipherResult decrypt(const QString& source, const QString& destination,
                         std::unique_ptr<PendingReplacement>& pending) override;

private:
    clsBinaryEncryptor& m_encryptor;
    QString m_keyText;
};
