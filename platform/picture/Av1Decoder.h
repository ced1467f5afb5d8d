// The AV1 decoder libheif uses for AVIF pictures: dav1d with its threads
// bounded by the cores the decoding thread may use and no frame delay,
// registered with libheif ahead of libheif's own dav1d decoder.
// Part of the HEIF module (kelmora-heif.so).
#pragma once

namespace kelmora {

// Registers the decoder with libheif, once per process; every call after the
// first returns at once. Called before any decode of the module, so that no
// decode looks for a decoder while the list changes.
void RegisterAv1Decoder();

} // namespace kelmora

extern "C" {
// With false, libheif chooses its own AV1 decoder again (a picture decoded
// the same way as before the module registered its own), with true ours.
// Meant for the tests that compare the two; the default is true.
void KelmoraHeifUseOwnAv1Decoder(bool own);
}
