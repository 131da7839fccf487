#include "crypto/strongfilekeys.h"

#include "crypto/hkdf.h"

StrongFileKeys StrongFileKeys::derive(const SecretBytes& runKey, const unsigned char* fileSalt)
{
    static constexpr unsigned char Info[] = "quorrix/v1 file keys";
    const SecretBytes prk = Hkdf::extract({fileSalt, FileSaltSize}, {runKey.data(), runKey.size()});
    const SecretBytes both = Hkdf::expand(prk, {Info, sizeof Info - 1}, 2 * KeySize);
    return StrongFileKeys{SecretBytes(both.data(), KeySize), SecretBytes(both.data() + KeySize, KeySize)};
}
