#include "crypto/strongfilecipher.h"

#include "common/yielder.h"
#include "crypto/runkey.h"
#include "crypto/runkeycache.h"
#include "crypto/sodiumlibrary.h"
#include "crypto/strongfilekeys.h"
#include "crypto/strongheader.h"
#include "crypto/strongsource.h"
#include "crypto/strongstreamreader.h"
#include "crypto/strongstreamwriter.h"
#include "fileio/alignedbuffer.h"
#include "fileio/bulkreader.h"
#include "fileio/filefailure.h"
#include "fileio/fileformat.h"
#include "fileio/filereplacement.h"
#include "fileio/pendingreplacement.h"
#include "fileio/sourcefile.h"

#include <sodium.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <utility>
#include <vector>

using Outcome = StrongResult::Outcome;

namespace {

const QString Unexpected = QStringLiteral("Unexpected failure.");
const QString NoLibrary = QStringLiteral("The cryptography library could not be started.");
const QString NoMemory = QStringLiteral("Not enough memory.");
const QString NotPlainName =
    QStringLiteral("The name to store is not a plain file name (1 to 255 bytes, no \"/\", not \".\" or \"..\").");
const QString TooLarge = QStringLiteral("The file is too large.");

constexpr char HiddenNameLetters[] = "abcdefghijklmnopqrstuvwxyz234567";

StrongResult failed(const QString& reason)
{
    return StrongResult::of(Outcome::Failed, reason);
}

// How a file of about this size is written. One that can't fill the staging buffer is never
// written directly anyway, and a group holds many such files at once: none takes a buffer.
FileReplacement::Cache cacheFor(qint64 size)
{
    return size >= static_cast<qint64>(FileReplacement::StagingSize) ? FileReplacement::Cache::Bypassed
                                                                     : FileReplacement::Cache::Kept;
}

// Chunks in hand at once: read ones and sealed (or opened) ones. Each is 1 MiB; together with the
// staging buffer of the direct writes they are most of the memory a big file takes.
constexpr std::size_t ReadDepth = 3;
constexpr std::size_t CipherDepth = 2;

// Runs every exception into a failed result, so nothing is ever thrown to the caller.
template <typename Work>
StrongResult guarded(Work&& work)
{
    try {
        if (!SodiumLibrary::ready()) {
            return failed(NoLibrary);
        }
        return work();
    } catch (const std::bad_alloc&) {
        return failed(NoMemory);
    } catch (const std::exception& e) {
        return failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return failed(Unexpected);
    }
}

// Produces a file's chunks in order on a thread of its own, a few ahead of the caller, who takes
// them one at a time. Two of them in a row make three stages: one thread reads, one seals or
// opens, and the caller writes, syncs and yields, so the disk is busy both ways while the cipher
// works. A single chunk is produced on the caller's thread: a thread is not worth it for a small
// file.
template <typename Slot>
class ChunkPipeline
{
public:
    // Fills the slot with chunk index; a result that is not Ok stops the pipeline with it.
    using Produce = std::function<StrongResult(quint64 index, Slot& slot)>;

    // depth: the chunks in hand at once, the caller's included (at least 2).
    ChunkPipeline(quint64 count, std::size_t depth, Produce produce)
        : m_count(count)
        , m_produce(std::move(produce))
        , m_slots(count > 1 ? depth : 1)
    {
        if (count > 1) {
            m_thread = std::thread([this] { run(); });
        }
    }
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;
    ~ChunkPipeline() { stop(); }

    // The next chunk in order, or nullptr when the producer stopped with a failure (failure()).
    // The buffer stays valid until the next call.
    const Slot* next()
    {
        if (!m_thread.joinable()) {
            // A single chunk: produce it here.
            if (m_taken == 0 && m_count == 1) {
                m_failure = produceGuarded(0, m_slots[0]);
                ++m_taken;
                return m_failure.ok() ? &m_slots[0] : nullptr;
            }
            return nullptr;
        }
        std::unique_lock lock(m_mutex);
        if (m_taken > 0) {
            // The previous chunk's buffer is free again.
            ++m_released;
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return m_produced > m_taken || m_stopped; });
        if (m_produced > m_taken) {
            return &m_slots[m_taken++ % m_slots.size()];
        }
        return nullptr;
    }

    StrongResult failure() const
    {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    StrongResult produceGuarded(quint64 index, Slot& slot)
    {
        try {
            return m_produce(index, slot);
        } catch (const std::bad_alloc&) {
            return failed(NoMemory);
        } catch (const std::exception& e) {
            return failed(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            return failed(Unexpected);
        }
    }

    void run()
    {
        for (quint64 index = 0; index < m_count; ++index) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return index - m_released < m_slots.size() || m_stopped; });
                if (m_stopped) {
                    return;
                }
            }
            // The slot is the producer's alone until it is counted as produced.
            StrongResult result = produceGuarded(index, m_slots[index % m_slots.size()]);
            std::lock_guard lock(m_mutex);
            if (!result.ok()) {
                m_failure = std::move(result);
                m_stopped = true;
                m_changed.notify_all();
                return;
            }
            ++m_produced;
            m_changed.notify_all();
        }
    }

    const quint64 m_count;
    Produce m_produce;
    std::vector<Slot> m_slots;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_produced = 0; // chunks ready
    quint64 m_taken = 0;    // chunks handed to the caller
    quint64 m_released = 0; // chunks whose buffer the caller gave back
    bool m_stopped = false;
    StrongResult m_failure;
    std::thread m_thread;
};

// Writes the chunks the pipeline makes, in order, and reports after each how many plain bytes are
// done (a written chunk holds its plain bytes and `overhead` more); a report that answers false
// cancels.
// Chunks as they were read: in a buffer for direct reads, the bytes somewhere within it.
struct ReadChunk
{
    AlignedBuffer buffer;
    std::span<const unsigned char> bytes;
};

// Reads the file's chunks, of the given lengths at the given offsets, on a thread of its own.
ChunkPipeline<ReadChunk> chunkReader(BulkReader& reader, quint64 count, std::size_t longest,
                                     const std::function<std::pair<qint64, qint64>(quint64 index)>& place)
{
    return ChunkPipeline<ReadChunk>(count, ReadDepth, [&reader, longest, place](quint64 index, ReadChunk& chunk) {
        const auto [offset, length] = place(index);
        if (chunk.buffer.isEmpty()) {
            chunk.buffer = AlignedBuffer(BulkReader::bufferSize(longest));
        }
        const auto bytes = reader.read(offset, static_cast<std::size_t>(length), chunk.buffer);
        if (!bytes) {
            return failed(reader.failure());
        }
        if (static_cast<qint64>(bytes->size()) != length) {
            return failed(FileFailure::Changed);
        }
        chunk.bytes = *bytes;
        return StrongResult();
    });
}

StrongResult writeChunks(ChunkPipeline<std::vector<unsigned char>>& chunks, quint64 count, FileReplacement& out, qint64 overhead,
                         const std::function<bool(qint64 done)>& report)
{
    qint64 done = 0;
    for (quint64 index = 0; index < count; ++index) {
        const std::vector<unsigned char>* chunk = chunks.next();
        if (!chunk) {
            return chunks.failure();
        }
        if (!out.write(reinterpret_cast<const char*>(chunk->data()), chunk->size())) {
            return StrongResult::failed(out.lastError());
        }
        done += static_cast<qint64>(chunk->size()) - overhead;
        if (!report(done)) {
            return StrongResult::of(StrongResult::Outcome::Cancelled);
        }
    }
    return StrongResult();
}

} // namespace

StrongFileCipher::StrongFileCipher(QObject* parent)
    : StrongFileCipher(StrongStreamLayout::ChunkSize, &FileReplacement::writeAll, parent)
{
}

StrongFileCipher::StrongFileCipher(FileReplacement::Writer writer, QObject* parent)
    : StrongFileCipher(StrongStreamLayout::ChunkSize, std::move(writer), parent)
{
}

StrongFileCipher::StrongFileCipher(qint64 chunkSize, FileReplacement::Writer writer, QObject* parent)
    : QObject(parent)
    , m_chunkSize(chunkSize)
    , m_writer(std::move(writer))
{
}

StrongFileCipher::~StrongFileCipher() = default;

StrongFileCipher::FileKind StrongFileCipher::classify(const QString& path)
{
    SourceFile file;
    if (!file.open(path)) {
        return FileKind::Unreadable;
    }
    const FileResult<FileFormat> format = FileFormats::sniff(file.descriptor());
    if (!format) {
        return FileKind::Unreadable;
    }
    switch (*format) {
    case FileFormat::Strong:
        return FileKind::Strong;
    case FileFormat::Classic:
        return FileKind::Classic;
    case FileFormat::Plain:
        break;
    }
    return FileKind::Plain;
}

QString StrongFileCipher::randomHiddenName()
{
    if (!SodiumLibrary::ready()) {
        return QString();
    }
    // 32 letters: the low five bits of a random byte pick one without bias, and one call to the
    // system's random source serves the whole name.
    static_assert(sizeof HiddenNameLetters - 1 == 32);
    std::array<unsigned char, HiddenNameLength> drawn = {};
    randombytes_buf(drawn.data(), drawn.size());
    QString name;
    name.reserve(HiddenNameLength + HiddenNameSuffix.size());
    for (const unsigned char byte : drawn) {
        name.append(QLatin1Char(HiddenNameLetters[byte & 31]));
    }
    return name + HiddenNameSuffix;
}

bool StrongFileCipher::isHiddenName(const QString& name)
{
    if (name.size() != HiddenNameLength + HiddenNameSuffix.size() || !name.endsWith(HiddenNameSuffix)) {
        return false;
    }
    for (int i = 0; i < HiddenNameLength; ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'2' && c <= u'7'))) {
            return false;
        }
    }
    return true;
}

StrongResult StrongFileCipher::encrypt(const QString& source, const QString& destination, const RunKey& runKey,
                                       const QString& storedName, bool nameHidden)
{
    return guarded([&] { return encryptFile(source, destination, runKey, storedName, nameHidden); });
}

StrongResult StrongFileCipher::readParameters(const QString& source)
{
    return guarded([&] { return StrongSource().open(source); });
}

StrongResult StrongFileCipher::inspect(const QString& source, RunKeyCache& keys)
{
    return guarded([&] {
        StrongSource file;
        const StrongResult opened = file.open(source);
        return opened.ok() ? file.check(keys, m_chunkSize) : opened;
    });
}

StrongResult StrongFileCipher::open(const QString& source, StrongSource& file)
{
    return guarded([&] { return file.open(source); });
}

StrongResult StrongFileCipher::check(StrongSource& file, RunKeyCache& keys)
{
    return guarded([&] { return file.check(keys, m_chunkSize); });
}

StrongResult StrongFileCipher::decrypt(const QString& source, const QString& destination, RunKeyCache& keys)
{
    return guarded([&] { return decryptFile(source, destination, keys); });
}

StrongResult StrongFileCipher::encryptPending(const QString& source, const QString& destination,
                                              const RunKey& runKey, const QString& storedName, bool nameHidden,
                                              std::unique_ptr<PendingReplacement>& pending)
{
    pending.reset();
    StrongResult result =
        guarded([&] { return encryptFile(source, destination, runKey, storedName, nameHidden, &pending); });
    if (!result.ok()) {
        pending.reset();
    }
    return result;
}

StrongResult StrongFileCipher::decryptPending(const QString& source, const QString& destination, RunKeyCache& keys,
                                              std::unique_ptr<PendingReplacement>& pending)
{
    pending.reset();
    StrongResult result = guarded([&] { return decryptFile(source, destination, keys, &pending); });
    if (!result.ok()) {
        pending.reset();
    }
    return result;
}

StrongResult StrongFileCipher::decryptPending(std::unique_ptr<StrongSource> checked, const QString& destination,
                                              std::unique_ptr<PendingReplacement>& pending)
{
    pending.reset();
    StrongResult result = guarded([&] {
        if (!checked || !checked->checked()) {
            return failed(Unexpected);
        }
        return decryptChecked(*checked, destination, &pending);
    });
    if (!result.ok()) {
        pending.reset();
    }
    return result;
}

StrongResult StrongFileCipher::encryptFile(const QString& source, const QString& destination, const RunKey& runKey,
                                           const QString& storedName, bool nameHidden,
                                           std::unique_ptr<PendingReplacement>* pending)
{
    if (!StrongMetadata::isPlainName(storedName)) {
        return failed(NotPlainName);
    }
    auto held = std::make_unique<SourceFile>();
    SourceFile& file = *held;
    if (!file.open(source)) {
        return StrongResult::failed(file.lastError());
    }
    const qint64 size = file.size();
    // Either format's start, read from the descriptor that is encrypted: the caller looked at the
    // file before the key was derived, and another run may have encrypted it meanwhile.
    const FileResult<FileFormat> format = FileFormats::sniff(file.descriptor());
    if (!format) {
        return StrongResult::failed(format.error());
    }
    if (*format != FileFormat::Plain) {
        return StrongResult::of(Outcome::AlreadyEncrypted);
    }
    if (!StrongStreamLayout::bodyLength(static_cast<quint64>(size), m_chunkSize)) {
        return failed(TooLarge);
    }

    std::array<unsigned char, StrongFileKeys::FileSaltSize> fileSalt = {};
    randombytes_buf(fileSalt.data(), fileSalt.size());
    const StrongFileKeys keys = StrongFileKeys::derive(runKey.key(), fileSalt.data());
    StrongStreamWriter stream(keys.stream, static_cast<quint64>(size), m_chunkSize);
    StrongMetadata metadata;
    metadata.name = storedName;
    metadata.nameHidden = nameHidden;
    metadata.plainSize = static_cast<quint64>(size);
    const auto header = StrongHeader::build(runKey, fileSalt.data(), stream.header().data(), keys.meta, metadata);
    if (!header) {
        return failed(NotPlainName);
    }

    auto replacement = std::make_unique<FileReplacement>(m_writer, cacheFor(size));
    FileReplacement& out = *replacement;
    if (pending) {
        out.deferSync();
    }
    // In place, the new content goes into the very folder the source was read from.
    if (!(source == destination ? out.begin(file.folder(), file.descriptor())
                                  : out.begin(destination, file.descriptor())) ||
        !out.write(reinterpret_cast<const char*>(header->data()), header->size())) {
        return StrongResult::failed(out.lastError());
    }

    const quint64 count = StrongStreamLayout::chunkCount(static_cast<quint64>(size), m_chunkSize);
    BulkReader reader(file.descriptor());
    ChunkPipeline<ReadChunk> plainChunks = chunkReader(
        reader, count, static_cast<std::size_t>(std::min(size, m_chunkSize)), [&](quint64 index) {
            return std::pair(static_cast<qint64>(index) * m_chunkSize,
                             StrongStreamLayout::plainChunkLength(static_cast<quint64>(size), m_chunkSize, index));
        });
    ChunkPipeline<std::vector<unsigned char>> chunks(
        count, CipherDepth, [&](quint64, std::vector<unsigned char>& sealed) {
            const ReadChunk* plain = plainChunks.next();
            if (!plain) {
                return plainChunks.failure();
            }
            sealed.resize(plain->bytes.size() + StrongStreamLayout::Overhead);
            if (!stream.push(plain->bytes.data(), plain->bytes.size(), sealed.data())) {
                return failed(Unexpected);
            }
            return StrongResult();
        });
    const StrongResult written = writeChunks(chunks, count, out, StrongStreamLayout::Overhead,
                                             [&](qint64 done) { return yieldAndReport(done, size); });
    if (!written.ok()) {
        return written;
    }
    chunks.stop();
    return complete(held, replacement, pending);
}

StrongResult StrongFileCipher::decryptFile(const QString& source, const QString& destination, RunKeyCache& keys,
                                           std::unique_ptr<PendingReplacement>* pending)
{
    StrongSource file;
    StrongResult checked = file.open(source);
    if (checked.ok()) {
        checked = file.check(keys, m_chunkSize);
    }
    return checked.ok() ? decryptChecked(file, destination, pending) : checked;
}

StrongResult StrongFileCipher::decryptChecked(StrongSource& checked, const QString& destination,
                                              std::unique_ptr<PendingReplacement>* pending)
{
    std::unique_ptr<SourceFile> held = checked.takeFile();
    SourceFile& file = *held;
    const StrongFileKeys& fileKeys = checked.fileKeys();
    const quint64 plainSize = checked.metadata().plainSize;
    StrongStreamReader stream(fileKeys.stream, checked.header().streamHeader(), plainSize, m_chunkSize);

    auto replacement = std::make_unique<FileReplacement>(m_writer, cacheFor(static_cast<qint64>(plainSize)));
    FileReplacement& out = *replacement;
    if (pending) {
        out.deferSync();
        // A run decrypting into the sealed or unmarked name never replaces a file that has it
        // meanwhile: the file is decrypted under the name it has instead.
        out.keepSourceNameWhenTaken(file.folder());
    }
    if (!(checked.path() == destination ? out.begin(file.folder(), file.descriptor())
                                          : out.begin(destination, file.descriptor()))) {
        return StrongResult::failed(out.lastError());
    }
    const quint64 count = StrongStreamLayout::chunkCount(plainSize, m_chunkSize);
    const qint64 sealedChunk = m_chunkSize + StrongStreamLayout::Overhead;
    const qint64 bodySize = file.size() - static_cast<qint64>(StrongHeader::Size);
    BulkReader reader(file.descriptor());
    ChunkPipeline<ReadChunk> sealedChunks = chunkReader(
        reader, count, static_cast<std::size_t>(std::min(bodySize, sealedChunk)), [&](quint64 index) {
            return std::pair(static_cast<qint64>(StrongHeader::Size) + static_cast<qint64>(index) * sealedChunk,
                             StrongStreamLayout::plainChunkLength(plainSize, m_chunkSize, index) +
                                 StrongStreamLayout::Overhead);
        });
    ChunkPipeline<std::vector<unsigned char>> chunks(count, CipherDepth, [&](quint64, std::vector<unsigned char>& plain) {
        const ReadChunk* sealed = sealedChunks.next();
        if (!sealed) {
            return sealedChunks.failure();
        }
        plain.resize(sealed->bytes.size() - StrongStreamLayout::Overhead);
        if (!stream.pull(sealed->bytes.data(), sealed->bytes.size(), plain.data())) {
            return StrongResult::of(Outcome::Damaged);
        }
        return StrongResult();
    });
    const StrongResult written = writeChunks(chunks, count, out, 0, [&](qint64 done) {
        return yieldAndReport(done, static_cast<qint64>(plainSize));
    });
    if (!written.ok()) {
        return written;
    }
    chunks.stop();
    if (!stream.finished()) {
        return StrongResult::of(Outcome::Damaged);
    }
    StrongResult result = complete(held, replacement, pending);
    if (result.ok()) {
        result.parameters = checked.header().parameters();
        result.metadata = checked.metadata();
    }
    return result;
}

bool StrongFileCipher::yieldAndReport(qint64 done, qint64 total)
{
    if (m_yielder && !m_yielder->yieldToEvents()) {
        return false;
    }
    if (total > 0) {
        emit progress(done, total);
    }
    return true;
}

StrongResult StrongFileCipher::complete(std::unique_ptr<SourceFile>& heldSource,
                                        std::unique_ptr<FileReplacement>& replacement,
                                        std::unique_ptr<PendingReplacement>* pending)
{
    SourceFile& source = *heldSource;
    FileReplacement& out = *replacement;
    if (!out.finish()) {
        return StrongResult::failed(out.lastError());
    }
    if (pending) {
        // The source is checked again when the file takes its name, after the durable point.
        *pending = std::make_unique<PendingReplacement>(std::move(heldSource), std::move(replacement));
        return StrongResult();
    }
    // Another program may have written to the source meanwhile; its change must not be lost.
    if (!source.unchanged()) {
        return StrongResult::failed(source.lastError());
    }
    if (!out.replace()) {
        return StrongResult::failed(out.lastError());
    }
    return StrongResult();
}
