/*
 * Runs a program, or this test binary, as a child process and gathers its exit code and output
 * into a ToolRun. runOwnTestFunction starts this binary with one test function name and sets
 * Q7_TEST_CHILD, which isTestChild looks for in the child.
 */
#include "tests/support/ToolRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    // If the program does not start within 10 seconds, the exit code is -1 and the reason goes in
    // the error text.
    if (!process.waitForStarted(10'000))
        return {-1, {}, program + " did not start: " + process.errorString()};
    // On timeout the process is killed and reaped, and the output gathered so far is kept with
    // exit code -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, QString::fromUtf8(process.readAllStandardOutput()), program + " ran out of time"};
    }
    // A crash also reports -1, so a positive code always comes from a normal exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

namespace {
const char* const kChildVariable = "Q7_TEST_CHILD";
}

ToolRun runOwnTestFunction(const QString& function, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    process.setProcessEnvironment(env);
    // Merging the channels puts the child's stderr into out, which is why err stays empty on a
    // normal finish.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {function});
    if (!process.waitForStarted(10'000))
        return {-1, {}, process.errorString()};
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, QString::fromUtf8(process.readAll()), function + " ran out of time"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll()),
            {}};
}

bool isTestChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

QString ToolInputs::write(const QByteArray& bytes)
{
    // Files are numbered record0.bin, record1.bin and so on. The counter advances even when a
    // write fails, and a failure returns an empty path.
    const QString path = m_folder + QStringLiteral("/record%1.bin").arg(m_count++);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}
