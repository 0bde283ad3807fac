#pragma once

#include "records/Q7Data.h"
#include "tests/support/TestWorld.h"

#include <QByteArray>
#include <QList>

#include <memory>

// The world of one workflow test, under the name its tests know: one board, the clock pinned to a
// known moment and a technician with a name.
class WorkflowBench : public TestWorld
{
public:
    // op: a scripted operator of the test's own kind, when it records more than the usual one.
    explicit WorkflowBench(sim::BoardModel model = sim::BoardModel::existing(),
                           std::unique_ptr<ScriptedOperator> op = nullptr);

    // False when the board did not start (the failure is recorded already, error says so).
    bool start(QString* error);

    Workbench& bench() { return workbench(); }

    // The scripted operator's record of one kind, in order.
    QList<ScriptedOperator::Shown> shownOf(ScriptedOperator::Kind kind) { return op().shown(kind); }
};

// A file's whole content; empty when it cannot be read.
QByteArray readAll(const QString& path);
// A totaliser record as its backup file holds it.
QByteArray bytesOf(const Q7Data::Totalisers& totals);
