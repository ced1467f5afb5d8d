// The hourglass shown while a long list is read.
#pragma once

namespace kelmora {

// Shows the hourglass from Show() on and restores the pointer to what it was
// when the guard goes, however the work ends.
class TWaitCursor {
public:
    TWaitCursor() = default;
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

    void Show(); // once; later calls do nothing

private:
    bool m_shown = false;
};

} // namespace kelmora
