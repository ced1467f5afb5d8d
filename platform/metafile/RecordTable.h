// The record table of a metafile player: one row a record type, with the
// fewest bytes a record of that type must hold to be played and the player's
// handler for it. The players' loops hand every record to Play(), which finds
// the row, checks the size once and calls the handler; a handler reads only
// what lies beyond its row's minimum through checked reads.
#pragma once

#include "platform/RecordReader.h"

#include <array>
#include <cstddef>

namespace kelmora::metafile {

template <class Player> struct TRecordRow {
    quint32 Type;
    qint64 MinimumSize; // bytes, the record's size and type fields included
    void (Player::*Handle)(const TRecordReader &record);
};

// The rows are looked up by the low byte of their type, which is unique among
// the record types of each format (the high byte of a Windows metafile's
// function is its parameter count); a table whose rows share a low byte does
// not compile.
template <class Player, std::size_t N> class TRecordTable {
public:
    using TRow = TRecordRow<Player>;

    consteval explicit TRecordTable(const TRow (&rows)[N])
    {
        static_assert(N < 256, "a row index must fit the byte slots");
        for (std::size_t i = 0; i < N; ++i) {
            m_rows[i] = rows[i];
            quint8 &slot = m_slots[rows[i].Type & 0xFF];
            // (A handler is not compared with null here: GCC's sanitizers make
            // comparing a member function's address no constant expression.)
            if (slot != 0 || rows[i].MinimumSize < 0)
                throw "two rows share a low byte, or a row's minimum is negative";
            slot = quint8(i + 1);
        }
    }

    // The row of type, or null for a type the player does not play.
    const TRow *Find(quint32 type) const
    {
        const quint8 slot = m_slots[type & 0xFF];
        if (slot == 0 || m_rows[slot - 1].Type != type)
            return nullptr;
        return &m_rows[slot - 1];
    }

    // Plays record (of type) on player. A type without a row, or a record
    // shorter than its row's minimum, draws nothing and changes nothing.
    void Play(Player &player, quint32 type, const TRecordReader &record) const
    {
        const TRow *row = Find(type);
        if (row && record.Size() >= row->MinimumSize)
            (player.*(row->Handle))(record);
    }

private:
    std::array<TRow, N> m_rows{};
    std::array<quint8, 256> m_slots{};
};

} // namespace kelmora::metafile
