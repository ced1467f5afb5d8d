// The module of platform/digest/Sha256.h: libcrypto's SHA-256.
#include "platform/digest/Sha256.h"

#include <openssl/evp.h>

extern "C" bool KelmoraSha256(const void *data, size_t size, unsigned char *digest)
{
    unsigned int length = 0;
    return EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) == 1 && length == 32;
}
