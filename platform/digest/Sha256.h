// SHA-256 of a buffer. OpenSSL's libcrypto, which takes it with the
// processor's SHA instructions where it has them, lives in a module
// (kelmora-digest.so) opened at the first digest rather than loaded with the
// program at every start.
#pragma once

#include <cstddef>

namespace kelmora {

// The 32 bytes of the digest of size bytes at data, written to digest. False
// when the module cannot be opened; the loader's message is then written to
// the log, once.
bool Sha256(const void *data, size_t size, unsigned char *digest);

} // namespace kelmora

inline constexpr char DigestModuleFile[] = "kelmora-digest.so";

// The module's function: true when libcrypto took the digest.
extern "C" bool KelmoraSha256(const void *data, size_t size, unsigned char *digest);
