#pragma once

#include "batch/formatcipher.h"

#include <QObject>

#include <functional>
#include <memory>

class StrongFileCipher;
class StrongRunKey;
class SourceFile;
class StrongSource;
class Yielder;

// The strong file format under the run's keys (StrongRunKey). A file in either format is already
// encrypted for it; an empty password encrypts nothing (Declined). Decrypting, the key for the
// file's parameters is made (or declined) in inspect, which checks everything the decryption
// checks before it writes, and gives the name sealed inside a file whose name was hidden.
class StrongFormat final : public FormatCipher
{
public:
    // Progress of the file in hand: plain bytes done of its size.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    StrongFormat(StrongRunKey& keys, Yielder& yielder, Progress progress = nullptr);
    StrongFormat(const StrongFormat&) = delete;
    StrongFormat& operator=(const StrongFormat&) = delete;
    ~StrongFormat() override;

    // Whether the file begins as a strong file (its header reads, or at least its magic is there).
    // The file is then kept open for the inspection of the same path that follows.
    bool recognises(const QString& path);
    // The file recognises found in no strong format, still open and locked, for the classic
    // format to read from (null when it could not be opened, or was recognised).
    std::unique_ptr<SourceFile> takeUnrecognised();

    Inspection inspect(const QString& path) override;
    CipherResult encrypt(const QString& path, bool hideName, std::unique_ptr<PendingReplacement>& pending) override;
    CipherResult decrypt(const QString& source, const QString& destination,
                         std::unique_ptr<PendingReplacement>& pending) override;

private:
    // The file of the row in hand, opened once: kept from recognises to inspect, and from a
    // successful inspect to decrypt, so that what is decrypted is the very file inspected.
    std::unique_ptr<StrongSource> takeOpened(const QString& path);

    StrongRunKey& m_keys;
    std::unique_ptr<StrongFileCipher> m_cipher;
    Progress m_progress;
    std::unique_ptr<StrongSource> m_opened;
    std::unique_ptr<SourceFile> m_unrecognised;
};
