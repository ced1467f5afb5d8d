// The HEVC decoder libheif uses for HEIF pictures: libde265 on several
// threads, registered with libheif ahead of libheif's own libde265 decoder.
// Part of the HEIF module (kelmora-heif.so).
#pragma once

namespace kelmora {

// Registers the decoder with libheif, once per process; every call after the
// first returns at once. Called before any decode of the module, so that no
// decode looks for a decoder while the list changes.
void RegisterHevcDecoder();

// The threads a codec is given for one picture (libde265's workers, dav1d's
// threads): the cores this thread may run on (its affinity), at least one,
// at most eight.
int CodecThreads();

} // namespace kelmora

extern "C" {
// With false, libheif chooses its own HEVC decoder again (a picture decoded
// the same way as before the module registered its own), with true ours.
// Meant for the tests that compare the two; the default is true.
void KelmoraHeifUseOwnHevcDecoder(bool own);
}
