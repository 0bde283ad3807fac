#pragma once

#include "records/ConfigRecord.h"
#include "tests/support/TestWorld.h"

#include <QByteArray>

// The world of the restore and the upgrades: one board that restarts in a moment, with a card in
// its tray to keep its calibration on, a volume watch that reports cards as the main window's
// does, and a summary log the flows can write their line to.
class ReplacementBench : public TestWorld
{
public:
    explicit ReplacementBench(sim::BoardModel model = sim::BoardModel::replacement())
        : TestWorld(build()
                        .withBoards({std::move(model)})
                        .quickReboot()
                        .withCardInTray()
                        .watchingCards()
                        .countingSummaryLines())
    {
    }
};

// The configuration a restore leaves on the replacement board: the old board's, except the
// settings the replacement board keeps of its own.
inline QByteArray restoredConfig(const sim::BoardModel& old, const sim::BoardModel& fresh)
{
    QByteArray config = old.structures[sim::BoardModel::kConfig];
    config.replace(ConfigRecord::kBoardOwnOffset, ConfigRecord::kBoardOwnSize,
                   fresh.structures[sim::BoardModel::kConfig].mid(ConfigRecord::kBoardOwnOffset,
                                                                  ConfigRecord::kBoardOwnSize));
    return config;
}
