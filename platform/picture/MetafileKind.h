// The metafile picture kind (".wmf", ".emf"): its factory. The file decides
// whether it is an enhanced or a placeable Windows metafile.
#pragma once

#include "platform/picture/Picture.h"

namespace kelmora {

std::unique_ptr<TGraphic> MakeMetafile();

} // namespace kelmora
