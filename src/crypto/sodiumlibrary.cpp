#include "crypto/sodiumlibrary.h"

#include <sodium.h>

namespace SodiumLibrary {

bool ready()
{
    // sodium_init is itself safe to call from several threads and more than once; a function
    // static makes the common case a plain load.
    static const bool usable = sodium_init() >= 0;
    return usable;
}

} // namespace SodiumLibrary
