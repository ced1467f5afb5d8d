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

// While it lives, no coded picture decoded on this thread may hold more
// luma samples than given: a HEVC sequence parameter set that states a
// larger one fails the decode before libde265 makes its planes, and dav1d
// is opened with it as its frame size limit. The coded size is
// the file's business, not the boxes': a picture stored 32 x 8,192 can be
// coded 8,192 x 8,192, and libheif checks that only after the decode.
class TCodedAreaLimit {
public:
    explicit TCodedAreaLimit(long long samples);
    ~TCodedAreaLimit();
    TCodedAreaLimit(const TCodedAreaLimit &) = delete;
    TCodedAreaLimit &operator=(const TCodedAreaLimit &) = delete;

    // The limit in force on this thread (on a thread of libheif's own, the
    // largest of those of the decodes in progress); 0: none.
    static long long Current();

private:
    long long m_samples;
    long long m_before;
};

// The luma size a HEVC sequence parameter set unit (its two header bytes
// first, emulation prevention bytes in place) states; false when the unit is
// not one or cannot be read that far.
bool SequencePictureSize(const unsigned char *unit, unsigned long size, unsigned long long &width,
    unsigned long long &height);

} // namespace kelmora

extern "C" {
// With false, libheif chooses its own HEVC decoder again (a picture decoded
// the same way as before the module registered its own), with true ours.
// Meant for the tests that compare the two; the default is true.
void KelmoraHeifUseOwnHevcDecoder(bool own);
}
