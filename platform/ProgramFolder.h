// The folder of the running program's file, for what is installed beside it
// or at a fixed place relative to it. Needs no application object.
#pragma once

#include <QByteArray>

namespace kelmora {

// The folder's path with a trailing "/", or empty when it cannot be learned.
QByteArray ProgramFolder();

} // namespace kelmora
