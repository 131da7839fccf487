/*
 * Runs the classic format through the shared file cipher under the key text set before each file;
 * a decryption may read a descriptor another format's look left open instead of reopening the
 * file.
 */
#include "batch/classicformat.h"

#include "engine/clsbinaryencryptor.h"
#include "fileio/pendingreplacement.h"
#include "fileio/sourcefile.h"

#include <utility>

ClassicFormat::ClassicFormat(clsBinaryEncryptor& encryptor)
    : m_encryptor(encryptor)
{
}

ClassicFormat::~ClassicFormat() = default;

void ClassicFormat::adopt(const QString& path, std::unique_ptr<SourceFile> opened)
{
    // A path is kept only alongside a descriptor, so the path comparison in decrypt never matches
    // a dropped one.
    m_openedPath = opened ? path : QString();
    m_opened = std::move(opened);
}

FormatCipher::Inspection ClassicFormat::inspect(const QString&)
{
    return Inspection{};
}

CipherResult ClassicFormat::encrypt(const QString& path, bool, std::unique_ptr<PendingReplacement>& pending)
{
    // Source and destination are the same path: the file is replaced in place.
    return m_encryptor.encryptPending(path, path, m_keyText, pending);
}

CipherResult ClassicFormat::decrypt(const QString& source, const QString& destination,
                                    std::unique_ptr<PendingReplacement>& pending)
{
    // The kept descriptor serves one decryption at most; it is closed unused when it was kept for
    // another path.
    std::unique_ptr<SourceFile> opened = std::exchange(m_opened, nullptr);
    if (m_openedPath != source) {
        opened.reset();
    }
    m_openedPath.clear();
    return m_encryptor.decryptPending(source, destination, m_keyText, pending, std::move(opened));
}
