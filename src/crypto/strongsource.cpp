#include "crypto/strongsource.h"

#include "crypto/runkey.h"
#include "crypto/runkeycache.h"
#include "crypto/strongstreamlayout.h"
#include "fileio/filefailure.h"
#include "fileio/sourcefile.h"

#include <algorithm>
#include <array>
#include <utility>

using Outcome = StrongResult::Outcome;

namespace {

StrongResult failed(const QString& reason)
{
    return StrongResult::of(Outcome::Failed, reason);
}

} // namespace

StrongSource::StrongSource()
    : m_file(std::make_unique<SourceFile>())
{
}

StrongSource::~StrongSource() = default;

StrongResult StrongSource::open(const QString& path)
{
    m_path = path;
    SourceFile& file = *m_file;
    if (!file.open(path)) {
        return StrongResult::failed(file.lastError());
    }
    const qint64 size = file.size();
    std::array<unsigned char, StrongHeader::Size> bytes = {};
    const qint64 want = std::min<qint64>(size, StrongHeader::Size);
    const qint64 got = file.readAt(0, bytes.data(), want);
    if (got != want) {
        // The system's error, or a file shorter than it was when opened.
        return failed(got < 0 ? file.failure() : FileFailure::Changed);
    }
    StrongHeader::Problem problem = StrongHeader::Problem::None;
    m_header = StrongHeader::parse({bytes.data(), static_cast<std::size_t>(got)}, problem);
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
    StrongResult result;
    result.parameters = m_header->parameters();
    return result;
}

StrongResult StrongSource::check(RunKeyCache& keys, qint64 chunkSize)
{
    if (!m_header || !m_file) {
        // Only a file whose header was read, and that is still held, can be checked.
        return failed(QStringLiteral("Unexpected failure."));
    }
    const auto withParameters = [this](StrongResult result) {
        result.parameters = m_header->parameters();
        return result;
    };
    QString why;
    m_runKey = keys.obtain(m_header->parameters(), &why);
    if (!m_runKey) {
        return withParameters(failed(why));
    }
    if (!m_runKey->matchesKeyCheck(m_header->keyCheck())) {
        return withParameters(StrongResult::of(Outcome::WrongPassword));
    }
    StrongFileKeys::derive(m_runKey->key(), m_header->fileSalt(), m_fileKeys);
    std::optional<StrongMetadata> metadata = m_header->openMetadata(m_fileKeys.meta);
    // The exact length: a body of the stored plain size, in whole chunks, and nothing after it.
    const std::optional<qint64> body =
        metadata ? StrongStreamLayout::bodyLength(metadata->plainSize, chunkSize) : std::nullopt;
    if (!metadata || !body || m_file->size() - static_cast<qint64>(StrongHeader::Size) != *body) {
        return withParameters(StrongResult::of(Outcome::Damaged));
    }
    m_metadata = metadata;
    StrongResult result = withParameters(StrongResult());
    result.metadata = std::move(metadata);
    return result;
}

std::unique_ptr<SourceFile> StrongSource::takeFile()
{
    return std::move(m_file);
}
