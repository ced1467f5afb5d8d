// The JPEG XL picture kind (".jxl"), read by libjxl. A load reads the basic
// information for the size, upright by the file's own orientation, and the
// colour encoding; the decode gives the first frame turned upright by libjxl,
// in sRGB: made so by libjxl itself for a picture stored in XYB, otherwise
// converted through the file's ICC profile unless it is sRGB already.
#pragma once

#include "platform/picture/DecodedImage.h"

namespace kelmora {

class TJpegXlImage : public TDecodedImage {
public:
    void LoadFromBytes(const QByteArray &data) override;

protected:
    QImage DecodePixels() override;

private:
    QByteArray m_icc; // empty when the pixels are sRGB
};

} // namespace kelmora

// The module that holds this reader, and what it exports (a plain name, found
// with dlsym).
inline constexpr char JpegXlModuleFile[] = "kelmora-jxl.so";
extern "C" {
// A reader of JPEG XL; the caller owns it.
kelmora::TGraphic *KelmoraMakeJpegXlImage();
}
