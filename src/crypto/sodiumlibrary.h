#pragma once

// libsodium must be set up once per process before any of its functions is used. Every entry
// point of the strong format calls ready() first; the set-up runs once, from any thread.
namespace SodiumLibrary {

// True when libsodium is usable (its set-up only fails when the system has no random source).
bool ready();

} // namespace SodiumLibrary
