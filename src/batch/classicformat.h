#pragma once

#include "batch/formatcipher.h"

class clsBinaryEncryptor;
class SourceFile;

// The classic file format through the window's file cipher, under the run's key text. The key
// text is the caller's (it lives in guarded memory) and is set before each file.
class ClassicFormat final : public FormatCipher
{
public:
    explicit ClassicFormat(clsBinaryEncryptor& encryptor);
    ~ClassicFormat() override;

    void setKeyText(const QString& keyText) { m_keyText = keyText; }
    // The file at path as another format's look left it open: the next decryption of that path
    // reads this descriptor rather than opening the path again. Null drops what was kept.
    void adopt(const QString& path, std::unique_ptr<SourceFile> opened);

    // Done without reading: the header and the password are checked as the file is decrypted, and
    // the classic format seals no name (its hidden name is the real one, enciphered).
    Inspection inspect(const QString& path) override;
    CipherResult encrypt(const QString& path, bool hideName, std::unique_ptr<PendingReplacement>& pending) override;
    CipherResult decrypt(const QString& source, const QString& destination,
                         std::unique_ptr<PendingReplacement>& pending) override;

private:
    clsBinaryEncryptor& m_encryptor;
    QString m_keyText;
    QString m_openedPath;
    std::unique_ptr<SourceFile> m_opened;
};
