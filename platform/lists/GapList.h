// A sequence with a gap where the last removal was (a gap buffer). Removing an
// element moves only the elements between it and the previous removal, so the
// delete command, which removes the selected entries of a list from the last
// down, moves every entry once in all instead of the whole tail per entry.
// Reading an element costs constant time.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace kelmora {

template <typename T> class GapList {
public:
    void Assign(std::vector<T> items)
    {
        m_items = std::move(items);
        m_gapBegin = m_gapEnd = m_items.size();
    }
    size_t Size() const { return m_items.size() - (m_gapEnd - m_gapBegin); }
    const T &operator[](size_t i) const { return m_items[physical(i)]; }
    T &operator[](size_t i) { return m_items[physical(i)]; }

    void Remove(size_t i)
    {
        moveGapTo(i);
        m_items[m_gapEnd] = T(); // frees what the element held
        ++m_gapEnd;
    }

    // Calls f(begin, end) on the stored runs of the elements first..last-1.
    template <typename F> void ForRuns(size_t first, size_t last, F f)
    {
        const size_t gap = m_gapEnd - m_gapBegin;
        if (first < m_gapBegin)
            f(m_items.begin() + first, m_items.begin() + std::min(last, m_gapBegin));
        if (last > m_gapBegin)
            f(m_items.begin() + std::max(first, m_gapBegin) + gap, m_items.begin() + last + gap);
    }

private:
    size_t physical(size_t i) const { return i < m_gapBegin ? i : i + (m_gapEnd - m_gapBegin); }

    void moveGapTo(size_t i)
    {
        const auto items = m_items.begin();
        if (i < m_gapBegin)
            std::move_backward(items + i, items + m_gapBegin, items + m_gapEnd);
        else if (i > m_gapBegin)
            std::move(items + m_gapEnd, items + m_gapEnd + (i - m_gapBegin), items + m_gapBegin);
        m_gapEnd = i + (m_gapEnd - m_gapBegin);
        m_gapBegin = i;
    }

    std::vector<T> m_items;
    size_t m_gapBegin = 0; // the gap: m_items[m_gapBegin, m_gapEnd), elements of no value
    size_t m_gapEnd = 0;
};

} // namespace kelmora
