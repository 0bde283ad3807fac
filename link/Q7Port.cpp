// The serial port operations of the link, what its parts hand on, fault reports; the requests;
// the transfers of structures, records and log files.
#include "link/Q7Port.h"

#include "link/Q7Fault.h"
#include "link/Q7Protocol.h"
#include "link/RegisterBlock.h"
#include "link/TVaComm.h"
#include "platform/Clock.h"
#include "platform/Operator.h"
#include "records/ByteOrder.h"
#include "records/ConfigRecord.h"
#include "records/Registers.h"

#include <QDate>
#include <QFile>
#include <QTime>

#include <algorithm>
#include <bit>
#include <limits>

using namespace Q7Protocol;

// The codec's byte sink writes each transmitted byte through PutChar, and every fault sink (codec,
// receive engine, file transfer) reports through showFault. The receive engine and the file
// transfer both work on this same codec and its frame record, so a reply the engine completes is
// what the request methods read back from frame().
Q7Port::Q7Port(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_comm(std::make_unique<TVaComm>(clock)),
      m_codec([this](std::uint8_t byte) { PutChar(byte); }, [this](unsigned short line) { showFault(line); }),
      m_receiver(clock, m_codec,
                 {.bytesArrived =
                      [this] {
                          // Each outward callback is optional; an empty std::function is skipped
                          // rather than called, so a port built without listeners still runs.
                          if (m_onRxEvent)
                              m_onRxEvent(*this);
                      },
                  .kalderFrame = [this] { processKalderComms(); },
                  .fault = [this](unsigned short line) { showFault(line); }}),
      m_files(clock, m_codec, m_receiver,
              {.fault = [this](unsigned short line) { showFault(line); },
               .progress =
                   [this](int size, int downloaded, int temp) {
                       // Progress is passed on as the file transfer reports it: the announced
                       // size, the bytes received so far, and a third value handed on unchanged.
                       if (m_onDownLoadEvent)
                           m_onDownLoadEvent(*this, size, downloaded, temp);
                   }})
{
    // Every structure area starts at its fixed size, zero-filled. putStucture later refuses any
    // area whose size has drifted from this length, so this sizing is what makes a fresh port
    // writable.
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
    // Both results are reset first, so any early return below leaves the port marked closed and
    // carries only this attempt's error text.
    portOpen = false;
    m_openError.clear();
    // "Com3", "COM12" and "ABC7" name ports by the number after their first three characters;
    // a device path ("/dev/ttyUSB0", a pseudo-terminal) names the device itself.
    bool isNumber = false;
    // mid(3) drops the first three characters: "COM12" gives 12 with isNumber set, while
    // "/dev/ttyUSB0" gives "v/ttyUSB0", which is not a number but is accepted as a path. "Com0"
    // parses as 0, which is a number but not a path.
    const int number = portName.mid(3).toInt(&isNumber);
    const bool isPath = portName.contains(QLatin1Char('/')) || portName.contains(QLatin1Char('\\'));
    // A name that is neither a numbered port nor a device path is refused before the port is
    // touched, and m_openError stays empty.
    if (!isNumber && !isPath)
        return false;

    m_comm->Buffers.WriteSize = 4096;
    m_comm->Buffers.ReadSize = 4096;
    m_comm->DirectWrite = false;
    // Only a path or a non-zero number gets the fixed 9600 8-N-1 settings with no flow control. A
    // name numbered 0 is handed to the configure callback instead; without one, the port keeps
    // whatever settings it already had.
    if (isPath || number != 0) {
        m_comm->Baudrate = br9600;
        // A device path has no port number, so PortNum is 0 for it.
        m_comm->PortNum = isNumber ? number : 0;
#ifdef Q_OS_WIN
        // On Windows a numbered name is rebuilt in canonical form, so "Com3" opens as "COM3". A
        // path is used as given.
        m_comm->PortName = isPath ? portName : QStringLiteral("COM%1").arg(number);
#else
        m_comm->PortName = portName;
#endif
        m_comm->Parity = paNone;
        m_comm->Databits = db8;
        m_comm->Stopbits = sb1;
        m_comm->FlowControl = TVaFlowControl{};
    } else if (m_onConfigurePort) {
        m_onConfigurePort(*m_comm);
    }
    // The receive and lost-device handlers are installed before Open, so the first bytes and an
    // early loss already reach the receive engine and deviceLost.
    m_comm->OnRxChar = [this](TVaComm&, int count) { rxInterruptTask(count); };
    m_comm->OnDeviceLost = [this](TVaComm& comm, const QString& reason) {
        deviceLost(comm.PortName, reason);
    };
    // Pending bytes in both directions are purged before the open, so no earlier traffic can start
    // a frame.
    FlushCommsBuffers();
    try {
        m_comm->Open();
    } catch (const TVaCommError& e) {
        // The error text is kept for every failure, even the silent ones, so a caller can still
        // read why the open failed.
        m_openError = e.text();
        // Any other failure stays silent (detection probes ports that are in use), but a port
        // this user may not open will never answer, and only a text saying so leads the
        // technician to the fix.
        if (e.kind() == TVaCommError::Kind::Permission && m_onPortDebugEvent)
            m_onPortDebugEvent(*this, m_openError);
        return false;
    }
    // portOpen becomes true only after Open returned without throwing.
    portOpen = true;
    return true;
}

// Every byte of every frame goes out here one at a time, so the transmit listener fires once per
// byte, not once per frame.
void Q7Port::PutChar(std::uint8_t byte)
{
    m_comm->WriteChar(byte);
    if (m_onTxEvent)
        m_onTxEvent(*this);
}

// The byte starts at 0, so the result is 0 whenever ReadChar leaves it untouched.
std::uint8_t Q7Port::GetChar()
{
    std::uint8_t byte = 0;
    m_comm->ReadChar(byte);
    return byte;
}

// Purging repeats until the driver reports an empty write buffer, with events run between purges
// so the port can update its counts.
void Q7Port::FlushOutBuffer()
{
    while (m_comm->WriteBufUsed() != 0) {
        m_comm->PurgeWrite();
        m_clock.processEvents();
    }
}

// Each pass also sleeps 2 ms, so bytes still arriving on the line are caught and purged. The loop
// ends only when a check finds the read buffer empty.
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
    // Seconds are scaled to milliseconds for the clock delay, so DelaySeconds(3) waits 3000 ms.
    DelayTicks(seconds * 1000UL);
}

void Q7Port::ProcessCommunications()
{
    m_clock.processEvents();
}

// Returns true only when done() holds. It returns false when the device is lost or the deadline
// passes first. Events run once before the first check, so a condition that is already met costs
// no wait.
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
        // Even with the largest deadline the subtraction cannot overflow, because the clock's
        // milliseconds are subtracted from it, never added to it.
        const std::int64_t left = deadline - m_clock.msecs();
        if (left <= 0)
            return false;
        // The wait is clamped to int range. For a deadline of the int64 maximum, each pass
        // therefore blocks for at most about 24.8 days before looking again.
        m_clock.waitForEvents(
            static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max())));
    }
    return true;
}

// ---- what the receive engine hands on -------------------------------------------------------

void Q7Port::rxInterruptTask(int count)
{
    // The receive engine pulls exactly the announced count of bytes through GetChar and assembles
    // them into the codec's frame record.
    m_receiver.receive(count, [this] { return GetChar(); });
}

// Called by the receive engine for each complete Kalder frame. A reply only marks the record as
// received, which is what waitForReply polls for. Board file blocks go to the file transfer, and
// any other type is reported as a fault and otherwise dropped.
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

// Setting the abort flag lets the retry loops, such as the one in sendNullCommand, stop early.
// Stopping the file transfer ends the getFile wait.
void Q7Port::deviceLost(const QString& device, const QString& reason)
{
    // The request in flight and any file transfer end now; later requests find the port
    // closed and fail without waiting out their time-outs.
    portOpen = false;
    m_abortFlag = true;
    m_files.stop();
    if (m_onPortDebugEvent)
        m_onPortDebugEvent(*this,
                           QStringLiteral("Serial port %1 lost (%2): check the cable and the USB adapter")
                               .arg(device, reason));
}

bool Q7Port::linkLost() const
{
    return m_comm->Lost();
}

// The reported text carries only the number of the failed check, not a description of it.
void Q7Port::showFault(unsigned short line)
{
    if (m_onPortDebugEvent)
        m_onPortDebugEvent(*this, QStringLiteral("file:Q7Port line: ") + QString::number(line));
}

void Q7Port::showError(const QString& text)
{
    if (m_operator)
        m_operator->error(text);
}

// Requests: one frame out, then a bounded wait that lets the reply in through the receive
// engine. Every wait polls the Clock and runs events on each pass.

namespace {
// The copy length is clamped to the record's data area, so a reply whose dataLen exceeds kDataSize
// yields kDataSize bytes. length becomes the number of bytes copied.
void copyReply(const Q7Frame& f, Q7Port::RequestBuffer& buffer, std::uint16_t& length)
{
    length = std::min<std::uint16_t>(f.dataLen, Q7Frame::kDataSize);
    std::copy_n(f.data.begin(), length, buffer.begin());
}

// Big-endian: 0x1234 becomes {0x12, 0x34}.
std::array<std::uint8_t, 2> be16(std::uint16_t v)
{
    std::array<std::uint8_t, 2> out{};
    ByteOrder::writeBe16(out, 0, v);
    return out;
}
} // namespace

// ---- the three request shapes ----------------------------------------------------------------

bool Q7Port::waitForReply(std::uint16_t timeout)
{
    // The timeout is in seconds and becomes a millisecond deadline; a timeout of 3 waits up to
    // 3000 ms for frameReceived.
    return waitForTraffic(m_clock.msecs() + std::int64_t(timeout) * 1000,
                          [this] { return frame().frameReceived; });
}

// buffer and length are in-out parameters. On entry they hold the arguments; on success they hold
// the reply's data and its length. On any failure they keep the arguments.
bool Q7Port::sendKalderFrame(std::uint8_t command, RequestBuffer& buffer, std::uint16_t& length,
                             std::uint16_t timeout)
{
    // The command byte and the arguments must fit the frame record's data area.
    if (length >= Q7Frame::kDataSize)
        return false;
    // The reset clears frameReceived before anything is sent, so a reply left from an earlier
    // request cannot end this wait.
    resetRxTxFrame(true);
    frame().kalderType = FrameType::kRequest;
    frame().data[0] = command;
    std::copy_n(buffer.begin(), length, frame().data.begin() + 1);
    // The command byte occupies data[0], so dataLen is one more than the arguments; with 6
    // arguments it is 7.
    frame().dataLen = static_cast<std::uint16_t>(length + 1);
    m_codec.transmitKalderFrame();

    if (!waitForReply(timeout))
        return false;
    // A reply to some other command (a late one) ends the wait at once.
    if (frame().function != command)
        return false;
    copyReply(frame(), buffer, length);
    return true;
}

// The ASCII start character goes out through PutChar ahead of the stepped transmitter. Both
// transmitters emit one byte per call until kTxComplete is set. Transport::None transmits nothing
// but still waits out the timeout. With pumpBetweenBytes, events run after every byte.
bool Q7Port::modbusRequest(Transport transport, std::uint8_t function, std::span<const std::uint8_t> body,
                           RequestBuffer& buffer, std::uint16_t& length, std::uint16_t timeout,
                           bool pumpBetweenBytes)
{
    // Unlike sendKalderFrame, the body may fill the data area exactly, because no command byte
    // precedes it here.
    if (body.size() > Q7Frame::kDataSize)
        return false;
    resetRxTxFrame(true);
    frame().address = static_cast<std::uint8_t>(m_codec.nodeAddress());
    frame().function = function;
    std::copy(body.begin(), body.end(), frame().data.begin());
    frame().dataLen = static_cast<std::uint16_t>(body.size());
    // index is where the stepped transmitter resumes, so zero starts the frame at its first byte.
    frame().index = 0;
    if (transport == Transport::Ascii) {
        PutChar(Modbus::kAsciiStart);
        while (!(frame().status & Q7Frame::kTxComplete)) {
            m_codec.frameTransmitterAscii();
            if (pumpBetweenBytes)
                ProcessCommunications();
        }
    } else if (transport == Transport::Rtu) {
        while (!(frame().status & Q7Frame::kTxComplete)) {
            m_codec.frameTransmitterRtu();
            if (pumpBetweenBytes)
                ProcessCommunications();
        }
    }

    bool result = false;
    if (waitForReply(timeout)) {
        // An exception reply returns false, with buffer[0] holding the exception code and length
        // set to 1.
        if (frame().exceptionCode != 0) {
            length = 1;
            buffer[0] = frame().exceptionCode;
        } else {
            copyReply(frame(), buffer, length);
            result = true;
        }
    }
    // The record is cleared again on every exit, so a late reply to this request arrives into an
    // idle record.
    resetRxTxFrame(true);
    return result;
}

namespace {
// Body of a register read: start and count, high bytes first.
std::array<std::uint8_t, 4> readBody(std::uint16_t start, std::uint16_t count)
{
    // For start 0x0100 and count 2, the body is {0x01, 0x00, 0x00, 0x02}.
    const auto s = be16(start);
    const auto c = be16(count);
    return {s[0], s[1], c[0], c[1]};
}

// Body of a write-multiple: start, count, byte count, then the values from the buffer; empty
// when the values would not fit the frame record.
std::vector<std::uint8_t> writeMultipleBody(std::uint16_t start, std::uint16_t count,
                                            const Q7Port::RequestBuffer& buffer)
{
    // Two bytes per register plus the five header bytes. For count 10 the values take 20 bytes and
    // the body 25. A count of 128 gives 256 bytes, which no longer fits the one-byte byte count
    // and is refused.
    const std::size_t bytes = 2u * count;
    if (5 + bytes > Q7Frame::kDataSize || bytes > 255)
        return {};
    std::vector<std::uint8_t> body;
    const auto s = be16(start);
    const auto c = be16(count);
    body = {s[0], s[1], c[0], c[1], static_cast<std::uint8_t>(bytes)};
    // The values are taken from the start of buffer; the same buffer later receives the reply.
    body.insert(body.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
    return body;
}
} // namespace

bool Q7Port::readRegisters(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                           std::uint16_t& length, std::uint16_t timeout)
{
    // The ASCII requests transmit without running events between bytes; only the RTU variants pump
    // events as they go.
    return modbusRequest(Transport::Ascii, Modbus::kReadRegisters, readBody(start, count), buffer, length,
                         timeout, false);
}

bool Q7Port::writeSingleRegister(std::uint16_t reg, std::uint16_t value, RequestBuffer& buffer,
                                 std::uint16_t& length, std::uint16_t timeout)
{
    // A single-register write has the same layout as a read body, register then value, so readBody
    // builds it too.
    return modbusRequest(Transport::Ascii, Modbus::kWriteSingleRegister, readBody(reg, value), buffer, length,
                         timeout, false);
}

bool Q7Port::writeRegisters(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                            std::uint16_t& length, std::uint16_t timeout)
{
    const auto body = writeMultipleBody(start, count, buffer);
    // An empty body means the values could not be framed, so nothing is sent and the request
    // fails.
    return !body.empty() &&
           modbusRequest(Transport::Ascii, Modbus::kWriteRegisters, body, buffer, length, timeout, false);
}

bool Q7Port::readRegistersRTU(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                              std::uint16_t& length, std::uint16_t timeout)
{
    return modbusRequest(Transport::Rtu, Modbus::kReadRegisters, readBody(start, count), buffer, length,
                         timeout, true);
}

bool Q7Port::writeSingleRegisterRTU(std::uint16_t reg, std::uint16_t value, RequestBuffer& buffer,
                                    std::uint16_t& length, std::uint16_t timeout)
{
    return modbusRequest(Transport::Rtu, Modbus::kWriteSingleRegister, readBody(reg, value), buffer, length,
                         timeout, true);
}

bool Q7Port::writeRegistersRTU(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                               std::uint16_t& length, std::uint16_t timeout)
{
    const auto body = writeMultipleBody(start, count, buffer);
    return !body.empty() &&
           modbusRequest(Transport::Rtu, Modbus::kWriteRegisters, body, buffer, length, timeout, true);
}

// The Modbus request is wrapped as the argument of a Kalder kEmbeddedModbus command: node,
// function and then the function's fields. The reply is unwrapped back into buffer and length.
bool Q7Port::sendEmbeddedFrame(std::uint8_t /*node: the link's own is sent*/, std::uint8_t function,
                               std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                               std::uint16_t& length, std::uint16_t timeout)
{
    resetRxTxFrame(true);
    // Clearing the abort flag here lets a later lost device be seen as a fresh abort.
    m_abortFlag = false;
    RequestBuffer payload{};
    payload[0] = static_cast<std::uint8_t>(m_codec.nodeAddress());
    payload[1] = function;
    switch (function) {
    case Modbus::kReadRegisters:
    case Modbus::kWriteRegisters: {
        // The payload has seven header bytes: node, function, start, count, byte count. For count
        // 4 the values take 8 bytes and length becomes 15.
        const std::size_t bytes = 2u * count;
        // The byte count travels in one byte; a block it cannot count is not sent at all.
        if (7 + bytes >= Q7Frame::kDataSize || bytes > 255)
            return false;
        const auto s = be16(start);
        const auto c = be16(count);
        payload[2] = s[0];
        payload[3] = s[1];
        payload[4] = c[0];
        payload[5] = c[1];
        payload[6] = static_cast<std::uint8_t>(bytes);
        std::copy_n(buffer.begin(), bytes, payload.begin() + 7);
        length = static_cast<std::uint16_t>(7 + bytes);
        break;
    }
    // A set-time request carries the six bytes the caller placed in buffer.
    case Modbus::kSetTime:
        std::copy_n(buffer.begin(), 6, payload.begin() + 2);
        length = 8;
        break;
    // Both of these commands carry one 16-bit value, taken as the first two bytes of buffer.
    case Modbus::kResetTotalisers:
    case Modbus::kSetCommsAccess:
        std::copy_n(buffer.begin(), 2, payload.begin() + 2);
        length = 4;
        break;
    // Any other function is reported as a fault, then sent anyway using the caller's length bytes
    // from buffer.
    default:
        showFault(kFaultEmbeddedFunction);
        if (length + 2 >= Q7Frame::kDataSize)
            return false;
        std::copy_n(buffer.begin(), length, payload.begin() + 2);
        break;
    }
    // replyLength is in-out for sendKalderFrame, so length keeps the request size until the reply
    // is unpacked.
    std::uint16_t replyLength = length;
    bool result = false;
    if (sendKalderFrame(Command::kEmbeddedModbus, payload, replyLength, timeout)) {
        // Reply: 0x80, 0x51, node, function, then the Modbus reply body.
        // A write is answered with an echo that may carry no result bytes at all.
        if (frame().dataLen >= 4 && frame().data[3] == function) {
            // Five bytes precede the result. A dataLen of 9 gives 4 result bytes copied from
            // data[5]; a dataLen of 4 or 5 gives 0.
            length = static_cast<std::uint16_t>(frame().dataLen > 5 ? frame().dataLen - 5 : 0);
            std::copy_n(frame().data.begin() + 5, length, buffer.begin());
            result = true;
        } else {
            length = 1;
            // When the reply is too short or names another function, only the byte at data offset
            // 4 is returned, with length 1, and the request fails.
            buffer[0] = frame().data[4];
        }
    }
    resetRxTxFrame(true);
    return result;
}

// The board's aliveness check. It tries up to five times with a one-second wait each and returns
// at the first reply. A lost device sets the abort flag and ends the retries early. The flush
// first drops any stale bytes.
bool Q7Port::sendNullCommand()
{
    m_abortFlag = false;
    FlushCommsBuffers();
    for (int attempt = 0; attempt < 5; ++attempt) {
        resetRxTxFrame(true);
        RequestBuffer buffer{};
        std::uint16_t length = 0;
        if (sendKalderFrame(Command::kNull, buffer, length, 1))
            return true;
        if (m_abortFlag)
            break;
    }
    return false;
}

// ---- typed register reads ----------------------------------------------------------------------

template <typename Convert>
bool Q7Port::typedRead(std::uint16_t address, std::uint16_t count, Convert convert)
{
    // Every typed read needs an open port that answers the null command first. The converter may
    // still reject the registers, and then the read fails.
    if (!portOpen || !sendNullCommand())
        return false;
    const auto registers = readRegisterBlock(*this, address, count, 4);
    return registers && convert(*registers);
}

bool Q7Port::readUI16Register(std::uint16_t address, std::uint16_t* value)
{
    // One register: a big-endian 16-bit value.
    return typedRead(address, 1, [&](std::span<const std::uint8_t> r) {
        *value = ByteOrder::readBe16(r, 0);
        return true;
    });
}

bool Q7Port::readUI32Register(std::uint16_t address, unsigned long* value)
{
    // Two registers: a big-endian 32-bit value.
    return typedRead(address, 2, [&](std::span<const std::uint8_t> r) {
        *value = ByteOrder::readBe32(r, 0);
        return true;
    });
}

bool Q7Port::readF32Register(std::uint16_t address, float* value)
{
    // Two registers: a big-endian 32-bit float.
    return typedRead(address, 2, [&](std::span<const std::uint8_t> r) {
        *value = ByteOrder::readBeF32(r, 0);
        return true;
    });
}

bool Q7Port::readTimeStampRegister(std::uint16_t address, TDateTime* value)
{
    return typedRead(address, Registers::kBoardDateTimeCount, [&](std::span<const std::uint8_t> r) {
        // Registers carry second, minute, hour, day, month, year - 2000: the reverse of a Timestamp.
        const QDate date(r[5] + 2000, r[4], r[3]);
        const QTime time(r[2], r[1], r[0]);
        if (!date.isValid() || !time.isValid())
            return false;
        *value = TDateTime::fromDateTime(date, time);
        return true;
    });
}

bool Q7Port::readTotals(Q7Data::Totalisers* totals)
{
    return typedRead(Registers::kTotals, Registers::kTotalsCount, [&](std::span<const std::uint8_t> r) {
        *totals =
            Registers::totalisersFromRegisters(r.first<Registers::byteCount(Registers::kTotalsCount)>());
        return true;
    });
}

// ---- protocol-selectable requests --------------------------------------------------------------

bool Q7Port::protocolRequest(std::uint8_t function, std::span<const std::uint8_t> body, RequestBuffer& buffer,
                             std::uint16_t& length, std::uint16_t timeout, Q7Data::ProtocolType protocol)
{
    // length starts as the body size. The embedded path uses it only for functions it does not
    // frame itself.
    length = static_cast<std::uint16_t>(body.size());
    switch (protocol) {
    case Q7Data::ptAscii:
        return modbusRequest(Transport::Ascii, function, body, buffer, length, timeout, true);
    case Q7Data::ptRtu:
        return modbusRequest(Transport::Rtu, function, body, buffer, length, timeout, true);
    case Q7Data::ptEmbedded:
        // The embedded frame takes its arguments from buffer, not from body, so the body is copied
        // there first.
        std::copy(body.begin(), body.end(), buffer.begin());
        return sendEmbeddedFrame(static_cast<std::uint8_t>(m_codec.nodeAddress()), function, 0, 0, buffer,
                                 length, timeout);
    }
    // An unknown transport sends nothing, but still waits out its time like the others.
    return modbusRequest(Transport::None, function, body, buffer, length, timeout, false);
}

bool Q7Port::setTime(TDateTime time, RequestBuffer& buffer, std::uint16_t& length, std::uint16_t timeout,
                     Q7Data::ProtocolType protocol)
{
    // The TDateTime is decoded into a timestamp and then encoded as the six bytes of the set-time
    // body.
    const auto body = Q7Data::encodeTimestamp(Q7Data::decodeTDateTime(time));
    return protocolRequest(Modbus::kSetTime, body, buffer, length, timeout, protocol);
}

bool Q7Port::resetTotalisers(std::uint16_t value, RequestBuffer& buffer, std::uint16_t& length,
                             std::uint16_t timeout, Q7Data::ProtocolType protocol)
{
    return protocolRequest(Modbus::kResetTotalisers, be16(value), buffer, length, timeout, protocol);
}

bool Q7Port::setCommsAccess(std::uint16_t value, RequestBuffer& buffer, std::uint16_t& length,
                            std::uint16_t timeout, Q7Data::ProtocolType protocol)
{
    return protocolRequest(Modbus::kSetCommsAccess, be16(value), buffer, length, timeout, protocol);
}

bool Q7Port::setDateTime(TDateTime time, bool useNow)
{
    if (!sendNullCommand())
        return false;
    // With useNow the board receives the PC clock's current time; the request always goes over
    // embedded Modbus with a three-second timeout.
    const TDateTime at = useNow ? TDateTime::fromDateTime(m_clock.currentDateTime()) : time;
    RequestBuffer buffer{};
    std::uint16_t length = 0;
    return setTime(at, buffer, length, 3, Q7Data::ptEmbedded);
}

// ---- embedded Modbus operations ----------------------------------------------------------------

std::uint16_t Q7Port::getCommsAccessLevel()
{
    // Reads one register over embedded Modbus. The level is the first two reply bytes, big-endian,
    // and 0 is returned whenever the request fails.
    RequestBuffer buffer{};
    std::uint16_t length = 0;
    if (!sendEmbeddedFrame(static_cast<std::uint8_t>(m_codec.nodeAddress()), Modbus::kReadRegisters,
                           Registers::kCommsAccessLevel, 1, buffer, length, 1))
        return 0;
    return ByteOrder::readBe16(buffer, 0);
}

// The code is written as a big-endian 16-bit value. The result is the access level read back
// afterwards, not anything in the write's reply.
std::uint16_t Q7Port::sendAccessCode(std::uint16_t code)
{
    RequestBuffer buffer{};
    const auto bytes = be16(code);
    buffer[0] = bytes[0];
    buffer[1] = bytes[1];
    std::uint16_t length = 2;
    if (!sendEmbeddedFrame(static_cast<std::uint8_t>(m_codec.nodeAddress()), Modbus::kSetCommsAccess, 0, 0,
                           buffer, length, 1))
        return 0;
    return getCommsAccessLevel();
}

std::uint16_t Q7Port::loggin(std::uint16_t code)
{
    // The code is checked against the config structure held on this side. When that structure does
    // not parse or rejects the code, 0 is returned and nothing is sent.
    const auto config = ConfigRecord::fromBytes(structure(StructureId::Config));
    if (!config || !config->acceptsAccessCode(code))
        return 0;
    return sendAccessCode(code);
}

std::uint16_t Q7Port::logout()
{
    // A code the board does not hold drops the access level.
    const auto config = ConfigRecord::fromBytes(structure(StructureId::Config));
    // When the config structure does not parse, the code sent is 0.
    return sendAccessCode(config ? config->lowestNonAccessCode() : 0);
}

bool Q7Port::verifySerialNumber()
{
    RequestBuffer buffer{};
    std::uint16_t length = 0;
    if (!sendEmbeddedFrame(static_cast<std::uint8_t>(m_codec.nodeAddress()), Modbus::kReadRegisters,
                           Registers::kEsn, Registers::kEsnCount, buffer, length, 3))
        return false;
    // The structure holds the serial number in the reverse order of the registers.
    for (int i = 0; i < 6; ++i)
        if (structure(StructureId::BoardInfo)[i] != buffer[5 - i])
            return false;
    return true;
}

// ---- Kalder commands ---------------------------------------------------------------------------

bool Q7Port::kalderCommand(std::uint8_t command, std::span<const std::uint8_t> payload, std::uint16_t timeout,
                           RequestBuffer* reply)
{
    // The payload is truncated to the request buffer. reply is written only when the command
    // succeeded, and then holds the whole reply buffer.
    m_abortFlag = false;
    RequestBuffer buffer{};
    std::uint16_t length = static_cast<std::uint16_t>(std::min<std::size_t>(payload.size(), buffer.size()));
    std::copy_n(payload.begin(), length, buffer.begin());
    const bool ok = sendKalderFrame(command, buffer, length, timeout);
    if (ok && reply)
        *reply = buffer;
    return ok;
}

bool Q7Port::jumpToBootCode()
{
    return kalderCommand(Command::kJumpToBootCode, {}, 2);
}
bool Q7Port::sendLcdPlusCommand()
{
    return kalderCommand(Command::kLcdPlus, {}, 2);
}
bool Q7Port::sendLcdMinusCommand()
{
    return kalderCommand(Command::kLcdMinus, {}, 2);
}
bool Q7Port::ClearAllDataFlashLogs()
{
    return kalderCommand(Command::kClearAllDataFlashLogs, {}, 120);
}

bool Q7Port::setID(std::uint8_t id)
{
    const std::uint8_t p[] = {id};
    return kalderCommand(Command::kSetId, p, 2);
}

bool Q7Port::sendTotalsUpdateCommand(std::span<const std::uint8_t> data)
{
    if (data.size() >= Q7Frame::kDataSize)
        return false;
    return kalderCommand(Command::kTotalsUpdate, data, 3);
}

bool Q7Port::setModemPower(std::uint8_t value)
{
    const std::uint8_t p[] = {value};
    return kalderCommand(Command::kModemPower, p, 2);
}

bool Q7Port::readChannel(std::uint16_t channel, float* value)
{
    // The channel's low byte, followed by five zero bytes.
    const std::uint8_t p[] = {static_cast<std::uint8_t>(channel & 0xFF), 0, 0, 0, 0, 0};
    RequestBuffer reply{};
    if (!kalderCommand(Command::kReadChannel, p, 10, &reply))
        return false;
    *value = ByteOrder::readLeF32(reply, 3);
    return true;
}

bool Q7Port::setState(std::uint8_t state)
{
    const std::uint8_t p[] = {state};
    return kalderCommand(Command::kSetState, p, 10);
}

bool Q7Port::setCoilCurrent(std::uint8_t a, std::uint16_t b)
{
    // b goes low byte first, after a.
    const std::uint8_t p[] = {a, static_cast<std::uint8_t>(b & 0xFF), static_cast<std::uint8_t>(b >> 8)};
    return kalderCommand(Command::kCoilCurrent, p, 5);
}

bool Q7Port::readSignal(std::uint8_t command, float* value)
{
    RequestBuffer reply{};
    if (!kalderCommand(command, {}, 10, &reply))
        return false;
    *value = ByteOrder::readLeF32(reply, 3);
    return true;
}

bool Q7Port::readInputSignal(float* value)
{
    return readSignal(Command::kInputSignal, value);
}
bool Q7Port::readPNFSignal(float* value)
{
    return readSignal(Command::kPnfSignal, value);
}
bool Q7Port::readECSignal(float* value)
{
    return readSignal(Command::kEcSignal, value);
}

bool Q7Port::setAccessLevel(std::uint8_t level)
{
    if (!sendNullCommand())
        return false;
    const std::uint8_t p[] = {level};
    return kalderCommand(Command::kAccessLevel, p, 10);
}

bool Q7Port::ClearDataFlashLog(std::uint8_t logId)
{
    const std::uint8_t p[] = {logId};
    return kalderCommand(Command::kClearDataFlashLog, p, 120);
}

bool Q7Port::backupLogsToSdcard()
{
    if (!sendNullCommand())
        return false;
    return kalderCommand(Command::kBackupLogsToSdcard, {}, 3);
}

bool Q7Port::sendSimpleCommand(std::uint8_t command)
{
    RequestBuffer reply{};
    // Success needs a reply that marks itself accepted and echoes the command in its second byte.
    return kalderCommand(command, {}, 5, &reply) && reply[0] == kAccepted && reply[1] == command;
}

// Structures, record and log files: the requests that start a transfer and what they keep.

// ---- structures --------------------------------------------------------------------------------

bool Q7Port::getStucture(std::uint8_t id)
{
    // Up to three attempts, each waiting three seconds. The request buffer is rebuilt every time,
    // because a failed attempt may leave other bytes in it.
    m_abortFlag = false;
    resetRxTxFrame(true);
    FlushCommsBuffers();
    RequestBuffer buffer{};
    std::uint16_t length = 0;
    bool ok = false;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        resetRxTxFrame(true);
        buffer.fill(0);
        buffer[0] = id;
        length = 1;
        ok = sendKalderFrame(Command::kGetStructure, buffer, length, 3);
    }
    if (!ok)
        return false;
    // An id beyond the local areas still returns true once the board replied, but nothing is
    // stored.
    if (id < structures.size()) {
        // Structure 1 is larger than any reply; copy only what came, the rest keeps its content.
        const std::size_t came = length > 2 ? length - 2u : 0u;
        const std::size_t n = std::min(structures[id].size(), came);
        std::copy_n(buffer.begin() + 2, n, structures[id].begin());
        // Whenever the status structure is refreshed, the board clock and its offset from the PC
        // are recomputed.
        if (id == Structures::wireId(StructureId::Status))
            loadStatusValues();
    }
    return true;
}

bool Q7Port::putStucture(std::uint8_t id)
{
    // Only ids inside the table and marked writable can be sent.
    if (id >= Structures::kCount || !Structures::isWritable(static_cast<StructureId>(id)))
        return false;
    // The board takes a record only at its own length; an area a caller resized would go out
    // short or long (or not fit the request at all).
    if (structures[id].size() != Structures::kSizes[id])
        return false;
    m_abortFlag = false;
    // Each attempt sends the null command first and pauses 50 ms before the write. A failed null
    // command uses up one of the three attempts.
    for (int attempt = 0; attempt < 3; ++attempt) {
        RequestBuffer buffer{};
        buffer[0] = id;
        std::copy(structures[id].begin(), structures[id].end(), buffer.begin() + 1);
        // The id byte precedes the structure, so length is the structure size plus one.
        std::uint16_t length = static_cast<std::uint16_t>(structures[id].size() + 1);
        if (!sendNullCommand())
            continue;
        DelayTicks(50);
        if (sendKalderFrame(Command::kPutStructure, buffer, length, 3))
            return true;
    }
    return false;
}

void Q7Port::loadStatusValues()
{
    const auto status = std::span<const std::uint8_t>(structure(StructureId::Status));
    // The board time is read from status bytes 2 through 7.
    m_boardClock = Q7Data::encodeTDateTime(Q7Data::decodeTimestamp(status.subspan<2, 6>()));
    const QDateTime pc = m_clock.currentDateTime();
    // The board keeps whole seconds; the PC's milliseconds are rounded away, not truncated.
    m_clockOffsetSeconds =
        static_cast<std::int32_t>(qRound64(pc.msecsTo(m_boardClock.toDateTime()) / 1000.0));
}

// ---- record and log files ----------------------------------------------------------------------

bool Q7Port::getRecordFile(std::uint8_t command, const QString& path, StructureId id)
{
    // Record files use the non-log file mode. The length rule is set only for this transfer and is
    // cleared again whether or not the transfer succeeds.
    resetRxTxFrame(true);
    m_files.setFileMode(false);
    m_abortFlag = false;
    RequestBuffer buffer{};
    std::uint16_t length = 0;
    if (!sendKalderFrame(command, buffer, length, 2))
        return false;
    // The length is checked before the transfer commits, so a wrong one keeps an earlier file.
    auto& target = structure(id);
    const auto size = static_cast<qint64>(Structures::sizeOf(id));
    m_files.requireLength(size);
    const bool received = getFile(path);
    m_files.requireLength(std::nullopt);
    if (!received)
        return false;
    // The file is read back from disk and must have exactly the structure's size before it may
    // replace the structure.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() != size)
        return false;
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return false;
    // The structure is replaced only after every check has passed; any failure leaves its earlier
    // content in place.
    target.assign(bytes.begin(), bytes.end());
    return true;
}

bool Q7Port::getConfigFile(const QString& path)
{
    return getRecordFile(Command::kConfigFile, path, StructureId::Config);
}
bool Q7Port::getCalFile(const QString& path)
{
    return getRecordFile(Command::kCalFile, path, StructureId::Cal);
}
bool Q7Port::getBasicCalFile(const QString& path)
{
    return getRecordFile(Command::kBasicCalFile, path, StructureId::BasicCal);
}

bool Q7Port::getLogFile(const QByteArray& name, const QString& path, bool mode)
{
    // The name and its NUL must fit the request after the command byte.
    if (name.size() > Q7Frame::kDataSize - 2 || name.contains('\0'))
        return false;
    resetRxTxFrame(true);
    m_files.setFileMode(mode);
    m_abortFlag = false;
    RequestBuffer buffer{};
    std::copy(name.begin(), name.end(), buffer.begin());
    // The buffer is zero-filled, so the byte after the name is already the NUL that length counts.
    std::uint16_t length = static_cast<std::uint16_t>(name.size() + 1);
    if (!sendKalderFrame(Command::kLogFile, buffer, length, 120))
        return false;
    return getFile(path);
}

bool Q7Port::getRTLogFile(const QByteArray& /*not sent*/, const QString& path, bool mode, std::uint8_t logId,
                          const Q7Data::sTimestamp* first, const Q7Data::sTimestamp* last)
{
    // first and last must both point to valid timestamps, because both are read without a check.
    resetRxTxFrame(true);
    m_files.setFileMode(mode);
    m_abortFlag = false;
    RequestBuffer buffer{};
    buffer[0] = logId;
    const auto from = Q7Data::encodeTimestamp(*first);
    const auto to = Q7Data::encodeTimestamp(*last);
    std::copy(from.begin(), from.end(), buffer.begin() + 1);
    std::copy(to.begin(), to.end(), buffer.begin() + 7);
    // The request is the log id followed by two six-byte timestamps: 1 + 6 + 6 = 13.
    std::uint16_t length = 13;
    if (!sendKalderFrame(Command::kRtLogFile, buffer, length, 120))
        return false;
    return getFile(path);
}

bool Q7Port::GetDateTimeBounds(std::uint8_t logId, Q7Data::sTimestamp* first, Q7Data::sTimestamp* last)
{
    resetRxTxFrame(true);
    m_abortFlag = false;
    RequestBuffer buffer{};
    buffer[0] = logId;
    std::uint16_t length = 1;
    // The reply must mark itself accepted and echo the command. The two six-byte timestamps follow
    // at offsets 2 and 8.
    if (!sendKalderFrame(Command::kDateTimeBounds, buffer, length, 120) || buffer[0] != kAccepted ||
        buffer[1] != Command::kDateTimeBounds)
        return false;
    *first = Q7Data::decodeTimestamp(std::span(buffer).subspan<2, 6>());
    *last = Q7Data::decodeTimestamp(std::span(buffer).subspan<8, 6>());
    return true;
}

bool Q7Port::getLogFileIndex(const QString& path, std::uint8_t logId, bool /*flag*/)
{
    m_files.setFileMode(false);
    try {
        bool replied = false;
        // Up to four attempts, each flushing the line and waiting five seconds. A 100 ms pause
        // then comes before the file transfer starts.
        for (int attempt = 0; attempt < 4 && !replied; ++attempt) {
            FlushCommsBuffers();
            resetRxTxFrame(true);
            m_abortFlag = false;
            RequestBuffer buffer{};
            buffer[0] = logId;
            std::uint16_t length = 1;
            replied = sendKalderFrame(Command::kLogFileIndex, buffer, length, 5);
        }
        if (!replied) {
            if (m_operator)
                m_operator->message(QStringLiteral("getLogFileIndex failed"));
            return false;
        }
        DelayTicks(100);
        const bool ok = getFile(path);
        if (!ok && m_operator)
            m_operator->message(QStringLiteral("getFile failed"));
        return ok;
    } catch (const TVaCommError& e) {
        showError(e.text());
        return false;
    }
}

// ---- the block protocol ------------------------------------------------------------------------

bool Q7Port::getFile(const QString& path)
{
    // The transfer target must open before any request is sent. After a port error the transfer is
    // still finished, and its result is what getFile returns.
    if (!m_files.open(path))
        return false;
    try {
        m_files.requestFirstBlock();
        // The comms timer ends a transfer the board has left, so the wait needs no deadline.
        waitForTraffic(std::numeric_limits<std::int64_t>::max(), [this] { return m_files.ended(); });
    } catch (const TVaCommError& e) {
        showError(e.text());
    }
    return m_files.finish();
}
