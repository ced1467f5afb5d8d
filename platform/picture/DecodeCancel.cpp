/*
 * Nests cancel flags per thread, each scope putting back the one it replaced.
 */
#include "platform/picture/DecodeCancel.h"

namespace kelmora {

namespace {
thread_local const std::atomic<bool> *t_cancel = nullptr;
}

TDecodeCancelScope::TDecodeCancelScope(const std::atomic<bool> &cancel) : m_previous(t_cancel)
{
    // Only the address is kept, so the flag must outlive the scope.
    t_cancel = &cancel;
}

TDecodeCancelScope::~TDecodeCancelScope()
{
    t_cancel = m_previous;
}

const std::atomic<bool> *TDecodeCancelScope::Current()
{
    return t_cancel;
}

} // namespace kelmora
