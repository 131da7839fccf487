#include "crypto/strongplainreader.h"

#include "crypto/runkey.h"
#include "crypto/sodiumlibrary.h"
#include "crypto/strongfilekeys.h"
#include "crypto/strongheader.h"
#include "crypto/strongsource.h"
#include "crypto/strongstreamreader.h"
#include "fileio/filefailure.h"

#include <exception>
#include <new>
#include <utility>
#include <vector>

using Outcome = StrongResult::Outcome;

namespace {

StrongResult failed(const QString& reason)
{
    return StrongResult::of(Outcome::Failed, reason);
}

// A body read that came short: a file shorter than it was when checked changed meanwhile; a
// stream that ends early is cut short, which is damage.
StrongResult readFailure(StrongSource& source, qint64 got)
{
    if (got < 0) {
        return failed(source.failure());
    }
    return source.streamed() ? StrongResult::of(Outcome::Damaged) : failed(FileFailure::Changed);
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

StrongResult StrongPlainReader::read(StrongSource& opened, RunKeyCache& keys, const Sink& sink, const GoOn& goOn) const
{
    try {
        if (!SodiumLibrary::ready()) {
            return failed(QStringLiteral("The cryptography library could not be started."));
        }
        const StrongResult checked = opened.check(keys, m_chunkSize);
        if (!checked.ok()) {
            return checked;
        }
        const StrongHeader& header = opened.header();
        const StrongFileKeys& fileKeys = opened.fileKeys();
        const quint64 plainSize = opened.metadata().plainSize;

        // One chunk at a time: opened into `plain`, handed on, and only then the next one read.
        StrongStreamReader stream(fileKeys.stream, header.streamHeader(), plainSize, m_chunkSize);
        const quint64 count = StrongStreamLayout::chunkCount(plainSize, m_chunkSize);
        std::vector<unsigned char> sealed;
        std::vector<unsigned char> plain;
        qint64 offset = 0;
        for (quint64 index = 0; index < count; ++index) {
            if (goOn && !goOn()) {
                return withParameters(StrongResult::of(Outcome::Cancelled), header);
            }
            const qint64 length = stream.nextSealedLength();
            sealed.resize(static_cast<std::size_t>(length));
            plain.resize(static_cast<std::size_t>(length - StrongStreamLayout::Overhead));
            const qint64 read = opened.readBody(offset, sealed.data(), length);
            if (read != length) {
                return withParameters(readFailure(opened, read), header);
            }
            offset += length;
            if (!stream.pull(sealed.data(), sealed.size(), plain.data())) {
                return withParameters(StrongResult::of(Outcome::Damaged), header);
            }
            if (!sink(plain.data(), plain.size())) {
                return withParameters(StrongResult::of(Outcome::Cancelled), header);
            }
        }
        if (!stream.finished()) {
            return withParameters(StrongResult::of(Outcome::Damaged), header);
        }
        // Another program may have replaced or rewritten the file while it was read; a stream must
        // end here.
        if (StrongResult finished = opened.finishBody(); !finished.ok()) {
            // With the metadata: every plain byte was handed on before this was found.
            finished.metadata = checked.metadata;
            return withParameters(std::move(finished), header);
        }
        return checked;
    } catch (const std::bad_alloc&) {
        return failed(QStringLiteral("Not enough memory."));
    } catch (const std::exception& e) {
        return failed(QString::fromLocal8Bit(e.what()));
    }
}
