#include "crypto/strongplainreader.h"

#include "crypto/runkey.h"
#include "crypto/runkeycache.h"
#include "crypto/sodiumlibrary.h"
#include "crypto/strongfilekeys.h"
#include "crypto/strongheader.h"
#include "crypto/strongstreamreader.h"
#include "fileio/filefailure.h"
#include "fileio/sourcefile.h"

#include <array>
#include <exception>
#include <new>
#include <optional>
#include <vector>

using Outcome = StrongResult::Outcome;

namespace {

StrongResult failed(const QString& reason)
{
    return StrongResult::of(Outcome::Failed, reason);
}

StrongResult readFailure(SourceFile& file, qint64 got)
{
    return failed(got < 0 ? file.failure() : FileFailure::Changed);
}

StrongResult withParameters(StrongResult result, const StrongHeader& header)
{
    result.parameters = header.parameters();
    return result;
}

} // namespace

StrongPlainReader::StrongPlainReader(qint64 chunkSize)
    : m_chunkSize(chunkSize)
{
}

StrongResult StrongPlainReader::read(const QString& path, RunKeyCache& keys, const Sink& sink, const GoOn& goOn) const
{
    try {
        if (!SodiumLibrary::ready()) {
            return failed(QStringLiteral("The cryptography library could not be started."));
        }
        SourceFile file;
        if (!file.open(path)) {
            return failed(file.failure());
        }
        const qint64 size = file.size();
        std::array<unsigned char, StrongHeader::Size> bytes = {};
        const qint64 want = std::min<qint64>(size, StrongHeader::Size);
        const qint64 got = file.readAt(0, bytes.data(), want);
        if (got != want) {
            return readFailure(file, got);
        }
        StrongHeader::Problem problem = StrongHeader::Problem::None;
        const std::optional<StrongHeader> header =
            StrongHeader::parse({bytes.data(), static_cast<std::size_t>(got)}, problem);
        switch (problem) {
        case StrongHeader::Problem::None:
            break;
        case StrongHeader::Problem::NotStrong:
            return StrongResult::of(Outcome::NotStrong);
        case StrongHeader::Problem::Unsupported:
            return StrongResult::of(Outcome::Unsupported);
        case StrongHeader::Problem::Damaged:
            return StrongResult::of(Outcome::Damaged);
        }

        QString why;
        const RunKey* runKey = keys.obtain(header->parameters(), &why);
        if (!runKey) {
            return withParameters(failed(why), *header);
        }
        if (!runKey->matchesKeyCheck(header->keyCheck())) {
            return withParameters(StrongResult::of(Outcome::WrongPassword), *header);
        }
        const StrongFileKeys fileKeys = StrongFileKeys::derive(runKey->key(), header->fileSalt());
        std::optional<StrongMetadata> metadata = header->openMetadata(fileKeys.meta);
        const std::optional<qint64> body =
            metadata ? StrongStreamLayout::bodyLength(metadata->plainSize, m_chunkSize) : std::nullopt;
        if (!metadata || !body || size - static_cast<qint64>(StrongHeader::Size) != *body) {
            return withParameters(StrongResult::of(Outcome::Damaged), *header);
        }

        // One chunk at a time: opened into `plain`, handed on, and only then the next one read.
        StrongStreamReader stream(fileKeys.stream, header->streamHeader(), metadata->plainSize, m_chunkSize);
        const quint64 count = StrongStreamLayout::chunkCount(metadata->plainSize, m_chunkSize);
        std::vector<unsigned char> sealed;
        std::vector<unsigned char> plain;
        qint64 offset = static_cast<qint64>(StrongHeader::Size);
        for (quint64 index = 0; index < count; ++index) {
            if (goOn && !goOn()) {
                return withParameters(StrongResult::of(Outcome::Cancelled), *header);
            }
            const qint64 length = stream.nextSealedLength();
            sealed.resize(static_cast<std::size_t>(length));
            plain.resize(static_cast<std::size_t>(length - StrongStreamLayout::Overhead));
            const qint64 read = file.readAt(offset, sealed.data(), length);
            if (read != length) {
                return withParameters(readFailure(file, read), *header);
            }
            offset += length;
            if (!stream.pull(sealed.data(), sealed.size(), plain.data())) {
                return withParameters(StrongResult::of(Outcome::Damaged), *header);
            }
            if (!sink(plain.data(), plain.size())) {
                return withParameters(StrongResult::of(Outcome::Cancelled), *header);
            }
        }
        if (!stream.finished()) {
            return withParameters(StrongResult::of(Outcome::Damaged), *header);
        }
        // Another program may have replaced or rewritten the file while it was read.
        if (!file.unchanged()) {
            return withParameters(failed(file.failure()), *header);
        }
        StrongResult result = withParameters(StrongResult(), *header);
        result.metadata = std::move(metadata);
        return result;
    } catch (const std::bad_alloc&) {
        return failed(QStringLiteral("Not enough memory."));
    } catch (const std::exception& e) {
        return failed(QString::fromLocal8Bit(e.what()));
    }
}
