#include "app/Q7Application.h"

#include "platform/Operator.h"
#include "platform/RunStop.h"

#include <exception>

Q7Application::Q7Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Q7Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        if (m_op)
            m_op->error(QString::fromUtf8(error.what()));
    } catch (const WorkflowStopped&) {
        // Thrown by a wait inside a handler once the run was asked to end; the stop stays
        // requested, so the workflow below ends at its own next wait.
    }
    return false;
}
