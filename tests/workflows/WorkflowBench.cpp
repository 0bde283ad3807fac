/*
 * Builds the world every workflow test shares: one simulated board, a clock pinned to a fixed
 * moment and a named technician, plus helpers that read a file whole and turn a totaliser record
 * into bytes.
 */
#include "tests/workflows/WorkflowBench.h"

#include <QFile>

namespace {

TestWorld::Plan workflowPlan(sim::BoardModel model, std::unique_ptr<ScriptedOperator> op)
{
    TestWorld::Plan plan = TestWorld::build()
                               .withBoards({std::move(model)})
                               .at(QDateTime(QDate(2026, 12, 8), QTime(14, 5, 9)))
                               .withOperatorName(QStringLiteral("Jo Bloggs"));
    // Without an operator from the test, the plan keeps the builder's own operator.
    if (op)
        plan.withOperator(std::move(op));
    return plan;
}

} // namespace

WorkflowBench::WorkflowBench(sim::BoardModel model, std::unique_ptr<ScriptedOperator> op)
    : TestWorld(workflowPlan(std::move(model), std::move(op)))
{
}

bool WorkflowBench::start(QString* error)
{
    if (!isReady())
        *error = QStringLiteral("the world could not be made");
    workbench();
    return isReady();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytesOf(const Q7Data::Totalisers& totals)
{
    const auto bytes = totals.toBytes();
    // The record's bytes are copied by pointer and length, with each element read as a char.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}
