#pragma once

#include <QByteArray>

// libsodium's random source, replaced for the vector tests: bytes queued here are handed out by
// the next random draws, in order, so that a file's salt and stream header are the ones a vector
// fixes; with nothing queued the system's random source answers as usual. A draw that does not
// match the length of the queued bytes ends the process: the vectors would be wrong.
namespace ScriptedRandom {

// Installs it; call before anything else in the process uses libsodium.
void install();
// Queues bytes for the next draw.
void queue(const QByteArray& bytes);
bool drained();

} // namespace ScriptedRandom
