#include "batch/classicformat.h"

#include "engine/clsbinaryencryptor.h"
#include "fileio/pendingreplacement.h"

ClassicFormat::ClassicFormat(clsBinaryEncryptor& encryptor)
    : m_encryptor(encryptor)
{
}

FormatCipher::Inspection ClassicFormat::inspect(const QString&)
{
    return Inspection{};
}

CipherResult ClassicFormat::encrypt(const QString& path, bool, std::unique_ptr<PendingReplacement>& pending)
{
    return m_encryptor.encryptPending(path, path, m_keyText, pending);
}

CipherResult ClassicFormat::decrypt(const QString& source, const QString& destination,
                                    std::unique_ptr<PendingReplacement>& pending)
{
    return m_encryptor.decryptPending(source, destination, m_keyText, pending);
}
