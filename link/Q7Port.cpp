// The serial port operations of the link, what its parts hand on, fault reports.
#include "link/Q7Port.h"

#include "records/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Operator.h"
#include "link/Q7Protocol.h"
#include "link/Q7Fault.h"
#include "link/TVaComm.h"

#include <algorithm>
#include <limits>

using namespace Q7Protocol;

Q7Port::Q7Port(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_comm(std::make_unique<TVaComm>(clock)),
      m_codec([this](std::uint8_t byte) { PutChar(byte); }, [this](unsigned short line) { showFault(line); }),
      m_receiver(clock, m_codec,
                 {.bytesArrived =
                      [this] {
                          if (OnRxEvent)
                              OnRxEvent(*this);
                      },
                  .kalderFrame = [this] { processKalderComms(); },
                  .fault = [this](unsigned short line) { showFault(line); }}),
      m_files(clock, m_codec, m_receiver,
              {.fault = [this](unsigned short line) { showFault(line); },
               .progress =
                   [this](int size, int downloaded, int temp) {
                       if (OnDownLoadEvent)
                           OnDownLoadEvent(*this, size, downloaded, temp);
                   }})
{
    for (std::size_t id = 0; id < structures.size(); ++id)
        structures[id].assign(Structures::kSizes[id], 0);
}

Q7Port::~Q7Port()
{
    // Only a port that was opened needs the close and its settling time; a link that never
    // opened (a failed probe, a parser under test) has nothing to release.
    if (m_comm->Active())
        m_comm->Close();
}

// ---- serial port layer ----------------------------------------------------------------------

bool Q7Port::OpenPort(const QString& portName, long /*baudRate: the link always runs at 9600*/)
{
    portOpen = false;
    m_openError.clear();
    // "Com3", "COM12" and "ABC7" name ports by the number after their first three characters;
    // a device path ("/dev/ttyUSB0", a pseudo-terminal) names the device itself.
    bool isNumber = false;
    const int number = portName.mid(3).toInt(&isNumber);
    const bool isPath = portName.contains(QLatin1Char('/')) || portName.contains(QLatin1Char('\\'));
    if (!isNumber && !isPath)
        return false;

    m_comm->Buffers.WriteSize = 4096;
    m_comm->Buffers.ReadSize = 4096;
    m_comm->DirectWrite = false;
    if (isPath || number != 0) {
        m_comm->Baudrate = br9600;
        m_comm->PortNum = isNumber ? number : 0;
#ifdef Q_OS_WIN
        m_comm->PortName = isPath ? portName : QStringLiteral("COM%1").arg(number);
#else
        m_comm->PortName = portName;
#endif
        m_comm->Parity = paNone;
        m_comm->Databits = db8;
        m_comm->Stopbits = sb1;
        m_comm->FlowControl = TVaFlowControl{};
    } else if (onConfigurePort) {
        onConfigurePort(*m_comm);
    }
    m_comm->OnRxChar = [this](TVaComm&, int count) { rxInterruptTask(count); };
    m_comm->OnDeviceLost = [this](TVaComm& comm, const QString& reason) {
        deviceLost(comm.PortName, reason);
    };
    FlushCommsBuffers();
    try {
        m_comm->Open();
    } catch (const TVaCommError& e) {
        m_openError = e.text();
        // Any other failure stays silent (detection probes ports that are in use), but a port
        // this user may not open will never answer, and only a text saying so leads the
        // technician to the fix.
        if (e.kind() == TVaCommError::Kind::Permission && OnPortDebugEvent)
            OnPortDebugEvent(*this, m_openError);
        return false;
    }
    portOpen = true;
    return true;
}

void Q7Port::PutChar(std::uint8_t byte)
{
    m_comm->WriteChar(byte);
    if (OnTxEvent)
        OnTxEvent(*this);
}

std::uint8_t Q7Port::GetChar()
{
    std::uint8_t byte = 0;
    m_comm->ReadChar(byte);
    return byte;
}

void Q7Port::FlushOutBuffer()
{
    while (m_comm->WriteBufUsed() != 0) {
        m_comm->PurgeWrite();
        m_clock.processEvents();
    }
}

void Q7Port::FlushInBuffer()
{
    while (m_comm->ReadBufUsed() != 0) {
        m_comm->PurgeRead();
        m_clock.processEvents();
        m_clock.sleep(2);
        m_clock.processEvents();
    }
}

void Q7Port::FlushCommsBuffers()
{
    FlushOutBuffer();
    FlushInBuffer();
}

void Q7Port::DelayTicks(unsigned long milliseconds)
{
    m_clock.delay(static_cast<std::int64_t>(milliseconds));
}

void Q7Port::DelaySeconds(unsigned long seconds)
{
    DelayTicks(seconds * 1000UL);
}

void Q7Port::ProcessCommunications()
{
    m_clock.processEvents();
}

bool Q7Port::waitForTraffic(std::int64_t deadline, const std::function<bool()>& done)
{
    // Everything a waiting loop looks for (a frame complete, a transfer ended, an abort) is set
    // by an event, so blocking until the next one misses nothing and costs nothing on a quiet
    // line; the deadline is the only other reason to look again. A device that went away
    // sends nothing more, so nothing is worth waiting for.
    m_clock.processEvents();
    while (!done()) {
        if (linkLost())
            return false;
        const std::int64_t left = deadline - m_clock.msecs();
        if (left <= 0)
            return false;
        m_clock.waitForEvents(
            static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max())));
    }
    return true;
}

// ---- what the receive engine hands on -------------------------------------------------------

void Q7Port::rxInterruptTask(int count)
{
    m_receiver.receive(count, [this] { return GetChar(); });
}

void Q7Port::processKalderComms()
{
    Q7Frame& frame = m_codec.frame();
    switch (frame.kalderType) {
    case FrameType::kReply:
        // The reply that starts a log transfer announces the file's size for the progress.
        if (frame.function == Command::kLogFile || frame.function == Command::kRtLogFile)
            m_files.announceSize(ByteOrder::readLe32(frame.data, 6));
        frame.frameReceived = true;
        break;
    default:
        if (BlockTransfer::isBoardBlock(frame.kalderType)) {
            m_files.onBoardBlock(frame.kalderType);
        } else if (BlockTransfer::isPcFrame(frame.kalderType)) {
            showFault(kFaultPcFileType);
        } else {
            showFault(kFaultUnknownType);
        }
        break;
    }
}

void Q7Port::deviceLost(const QString& device, const QString& reason)
{
    // The request in flight and any file transfer end now; later requests find the port
    // closed and fail without waiting out their time-outs.
    portOpen = false;
    m_abortFlag = true;
    m_files.stop();
    if (OnPortDebugEvent)
        OnPortDebugEvent(*this,
                         QStringLiteral("Serial port %1 lost (%2): check the cable and the USB adapter")
                             .arg(device, reason));
}

bool Q7Port::linkLost() const
{
    return m_comm->Lost();
}

void Q7Port::showFault(unsigned short line)
{
    if (OnPortDebugEvent)
        OnPortDebugEvent(*this, QStringLiteral("file:Q7Port line: ") + QString::number(line));
}

void Q7Port::showError(const QString& text)
{
    if (m_operator)
        m_operator->error(text);
}
