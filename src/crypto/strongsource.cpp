/*
 * Opens a strong file from a path or a stream, parses its header, then checks the run key and the
 * authenticated metadata before any body byte is read. open() keeps the SourceFile (or the stream
 * pointer) and sets m_header; check() needs both, derives m_fileKeys and m_metadata, and checks a
 * file's exact length. readBody() and finishBody() then read from that same held source. m_file
 * and m_stream are alternatives: opening a stream drops the file, and readBody, finishBody and
 * failure pick the stream whenever m_stream is set.
 */
#include "crypto/strongsource.h"

#include "crypto/runkey.h"
#include "crypto/runkeycache.h"
#include "crypto/strongstreamlayout.h"
#include "fileio/filefailure.h"
#include "fileio/inputstream.h"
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
    return open(path, SourceFile::Links::Refuse);
}

StrongResult StrongSource::open(const QString& path, SourceFile::Links links)
{
    m_path = path;
    SourceFile& file = *m_file;
    if (!file.open(path, links)) {
        return StrongResult::failed(file.lastError());
    }
    const qint64 size = file.size();
    std::array<unsigned char, StrongHeader::Size> bytes = {};
    // A file shorter than a header is read whole, and parseHeader judges the short prefix: a
    // 10-byte file gives want = 10.
    const qint64 want = std::min<qint64>(size, StrongHeader::Size);
    const qint64 got = file.readAt(0, bytes.data(), want);
    if (got != want) {
        // The system's error, or a file shorter than it was when opened.
        return failed(got < 0 ? file.failure() : FileFailure::Changed);
    }
    return parseHeader(bytes.data(), got);
}

StrongResult StrongSource::open(InputStream& stream, const QString& path)
{
    m_path = path;
    // Dropping the file leaves the stream as the only source for every later read.
    m_file.reset();
    m_stream = &stream;
    std::array<unsigned char, StrongHeader::Size> bytes = {};
    // The count may come back below a header's length; parseHeader decides what a short prefix
    // means.
    const qint64 got = stream.read(bytes.data(), StrongHeader::Size);
    if (got < 0) {
        return failed(stream.lastError().reason);
    }
    return parseHeader(bytes.data(), got);
}

StrongResult StrongSource::parseHeader(const unsigned char* bytes, qint64 got)
{
    StrongHeader::Problem problem = StrongHeader::Problem::None;
    // Only Problem::None goes on to a result that carries the parameters, which are read without
    // any hashing.
    m_header = StrongHeader::parse({bytes, static_cast<std::size_t>(got)}, problem);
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
    if (!m_header || (!m_file && !m_stream)) {
        // Only a file whose header was read, and that is still held, can be checked.
        return failed(QStringLiteral("Unexpected failure."));
    }
    const auto withParameters = [this](StrongResult result) {
        result.parameters = m_header->parameters();
        return result;
    };
    QString why;
    // When no key can be derived, the cache explains why in `why`, which becomes the Failed
    // reason.
    m_runKey = keys.obtain(m_header->parameters(), &why);
    if (!m_runKey) {
        return withParameters(failed(why));
    }
    // The key check comes before any file key is derived, so a wrong password never reaches the
    // metadata.
    if (!m_runKey->matchesKeyCheck(m_header->keyCheck())) {
        return withParameters(StrongResult::of(Outcome::WrongPassword));
    }
    // File keys come from the run key and this file's salt; meta opens the metadata here, and the
    // stream key stays in m_fileKeys for the body.
    StrongFileKeys::derive(m_runKey->key(), m_header->fileSalt(), m_fileKeys);
    std::optional<StrongMetadata> metadata = m_header->openMetadata(m_fileKeys.meta);
    // The exact length: a body of the stored plain size, in whole chunks, and nothing after it.
    const std::optional<qint64> body =
        metadata ? StrongStreamLayout::bodyLength(metadata->plainSize, chunkSize) : std::nullopt;
    // A stream's length shows only as it is read (finishBody).
    if (!metadata || !body || (m_file && m_file->size() - static_cast<qint64>(StrongHeader::Size) != *body)) {
        return withParameters(StrongResult::of(Outcome::Damaged));
    }
    // Set only after every check has passed, so checked() is true only for a file that passed them
    // all.
    m_metadata = metadata;
    StrongResult result = withParameters(StrongResult());
    result.metadata = std::move(metadata);
    return result;
}

qint64 StrongSource::readBody(qint64 offset, unsigned char* data, qint64 length)
{
    if (m_stream) {
        // A stream ignores offset: chunks must be asked for in order, and each read goes on where
        // the last one stopped.
        return m_stream->read(data, length);
    }
    // Body offsets count from the end of the header.
    return m_file->readAt(static_cast<qint64>(StrongHeader::Size) + offset, data, length);
}

StrongResult StrongSource::finishBody()
{
    if (m_stream) {
        // One more byte tells a stream's end: 0 bytes is the exact end, and any byte means data
        // beyond the last chunk.
        unsigned char beyond = 0;
        const qint64 got = m_stream->read(&beyond, 1);
        if (got < 0) {
            return failed(failure());
        }
        return got == 0 ? StrongResult() : StrongResult::of(Outcome::Damaged);
    }
    // Another program may have replaced or rewritten the file while it was read.
    return m_file->unchanged() ? StrongResult() : failed(failure());
}

QString StrongSource::failure() const
{
    return m_stream ? m_stream->lastError().reason : m_file->failure();
}

std::unique_ptr<SourceFile> StrongSource::takeFile()
{
    // m_file is empty afterwards; check() then refuses unless a stream is held.
    return std::move(m_file);
}
