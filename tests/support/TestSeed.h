// The seed of a test's random inputs, printed so that a failing run can be
// replayed: KELMORA_TEST_SEED=<seed> gives the same inputs again.
#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QtGlobal>

namespace kelmora::test {

// KELMORA_TEST_SEED when it is set; else usual, the test's own seed (0: a
// seed drawn afresh on every run).
inline quint32 TestSeed(quint32 usual = 0)
{
    bool ok = false;
    quint32 seed = qEnvironmentVariable("KELMORA_TEST_SEED").toUInt(&ok);
    if (!ok)
        seed = usual != 0 ? usual : QRandomGenerator::global()->generate();
    qInfo("random inputs from seed %u (KELMORA_TEST_SEED=%u replays them)", seed, seed);
    return seed;
}

} // namespace kelmora::test
