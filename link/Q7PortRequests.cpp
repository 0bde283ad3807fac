// Requests: one frame out, then a bounded wait that lets the reply in through the receive
// engine. Every wait polls the Clock and runs events on each pass.
#include "link/Q7Port.h"

#include "records/ByteOrder.h"
#include "platform/Clock.h"
#include "records/ConfigRecord.h"
#include "link/Q7Fault.h"
#include "link/Q7Protocol.h"
#include "records/Registers.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <bit>

using namespace Q7Protocol;

namespace {
// Copies the reply's data into the caller's buffer and sets length to the count copied. A dataLen
// larger than the data area is clamped to kDataSize, so the copy never runs past either array.
void copyReply(const Q7Frame& f, Q7Port::RequestBuffer& buffer, std::uint16_t& length)
{
    length = std::min<std::uint16_t>(f.dataLen, Q7Frame::kDataSize);
    std::copy_n(f.data.begin(), length, buffer.begin());
}

// Splits a 16-bit value into two bytes, high byte first; for example, 0x1234 becomes {0x12, 0x34}.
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
    // The timeout is in whole seconds and becomes a deadline in milliseconds on the injected
    // Clock; for example, timeout 3 at clock 10000 gives 13000. The wait ends early once the frame
    // record's frameReceived is set.
    return waitForTraffic(m_clock.msecs() + std::int64_t(timeout) * 1000,
                          [this] { return frame().frameReceived; });
}

// On entry, buffer holds the arguments and length their count. On success, both are replaced by
// the reply's data, and on failure both are left as they were. The command byte goes in data[0]
// and the arguments follow it, which is why a length that already fills the data area is refused.
bool Q7Port::sendKalderFrame(std::uint8_t command, RequestBuffer& buffer, std::uint16_t& length,
                             std::uint16_t timeout)
{
    // The command byte and the arguments must fit the frame record's data area.
    if (length >= Q7Frame::kDataSize)
        return false;
    // The frame record is fully reset before it is filled, so the request is built from nothing
    // and the wait watches this exchange's frameReceived.
    resetRxTxFrame(true);
    frame().kalderType = FrameType::kRequest;
    frame().data[0] = command;
    std::copy_n(buffer.begin(), length, frame().data.begin() + 1);
    // dataLen counts the command byte too; for example, two argument bytes give a dataLen of 3.
    frame().dataLen = static_cast<std::uint16_t>(length + 1);
    m_codec.transmitKalderFrame();

    // A timeout returns here with the caller's buffer and length untouched.
    if (!waitForReply(timeout))
        return false;
    // A reply to some other command (a late one) ends the wait at once.
    if (frame().function != command)
        return false;
    // The whole reply data area is handed back from index 0, so any status bytes ahead of the
    // values come with it.
    copyReply(frame(), buffer, length);
    return true;
}

// Builds a Modbus frame from the codec's node address, the function and the body, then sends it
// byte by byte through the codec's transmitter. It returns true only for a reply without an
// exception code. With an exception code, buffer[0] holds that code, length is 1 and the result is
// still false. On a timeout, buffer and length are untouched.
bool Q7Port::modbusRequest(Transport transport, std::uint8_t function, std::span<const std::uint8_t> body,
                           RequestBuffer& buffer, std::uint16_t& length, std::uint16_t timeout,
                           bool pumpBetweenBytes)
{
    // A body larger than the data area is refused before anything is sent.
    if (body.size() > Q7Frame::kDataSize)
        return false;
    resetRxTxFrame(true);
    frame().address = static_cast<std::uint8_t>(m_codec.nodeAddress());
    frame().function = function;
    std::copy(body.begin(), body.end(), frame().data.begin());
    frame().dataLen = static_cast<std::uint16_t>(body.size());
    // The transmitter starts from the first byte. Each loop pass calls it again until it sets
    // kTxComplete in status, and with pumpBetweenBytes set, received bytes are let in between the
    // calls.
    frame().index = 0;
    if (transport == Transport::Ascii) {
        // Only ASCII framing puts a start character on the line here, ahead of the codec's
        // transmitter. The RTU branch sends none.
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

    // Transport::None skips both send loops, so nothing goes out, but the wait below still runs
    // until its deadline or until a reply arrives.
    bool result = false;
    if (waitForReply(timeout)) {
        if (frame().exceptionCode != 0) {
            length = 1;
            buffer[0] = frame().exceptionCode;
        } else {
            copyReply(frame(), buffer, length);
            result = true;
        }
    }
    // The frame record is reset again after every outcome, so this reply does not stay in it for
    // the next request.
    resetRxTxFrame(true);
    return result;
}

namespace {
// Body of a register read: start and count, high bytes first.
std::array<std::uint8_t, 4> readBody(std::uint16_t start, std::uint16_t count)
{
    // For example, start 0x0010 and count 2 give {0x00, 0x10, 0x00, 0x02}. The single-register
    // writes reuse this shape, with the register and value in place of start and count.
    const auto s = be16(start);
    const auto c = be16(count);
    return {s[0], s[1], c[0], c[1]};
}

// Body of a write-multiple: start, count, byte count, then the values from the buffer; empty
// when the values would not fit the frame record.
std::vector<std::uint8_t> writeMultipleBody(std::uint16_t start, std::uint16_t count,
                                            const Q7Port::RequestBuffer& buffer)
{
    // Each register is two bytes; for example, count 10 gives 20 value bytes and a 25-byte body.
    // The byte count must fit in one byte, so at most 127 registers, and the whole body must fit
    // the data area. Otherwise an empty vector signals refusal.
    const std::size_t bytes = 2u * count;
    if (5 + bytes > Q7Frame::kDataSize || bytes > 255)
        return {};
    std::vector<std::uint8_t> body;
    const auto s = be16(start);
    const auto c = be16(count);
    body = {s[0], s[1], c[0], c[1], static_cast<std::uint8_t>(bytes)};
    // The values are taken as they stand from the start of the caller's buffer, so the caller must
    // already have them in wire order.
    body.insert(body.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
    return body;
}
} // namespace

bool Q7Port::readRegisters(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                           std::uint16_t& length, std::uint16_t timeout)
{
    // The ASCII requests send the whole frame without letting received bytes in between its bytes.
    return modbusRequest(Transport::Ascii, Modbus::kReadRegisters, readBody(start, count), buffer, length,
                         timeout, false);
}

bool Q7Port::writeSingleRegister(std::uint16_t reg, std::uint16_t value, RequestBuffer& buffer,
                                 std::uint16_t& length, std::uint16_t timeout)
{
    return modbusRequest(Transport::Ascii, Modbus::kWriteSingleRegister, readBody(reg, value), buffer, length,
                         timeout, false);
}

bool Q7Port::writeRegisters(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                            std::uint16_t& length, std::uint16_t timeout)
{
    // When the values do not fit, the request returns false without sending anything, and buffer
    // and length stay as the caller left them.
    const auto body = writeMultipleBody(start, count, buffer);
    return !body.empty() &&
           modbusRequest(Transport::Ascii, Modbus::kWriteRegisters, body, buffer, length, timeout, false);
}

// The RTU requests let received bytes in between the bytes they send.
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

// Wraps a Modbus request in a Kalder kEmbeddedModbus frame: the codec's node address and the
// function come first, then a body that depends on the function. On success, buffer holds the
// Modbus reply body after the five leading reply bytes, and length holds its size.
bool Q7Port::sendEmbeddedFrame(std::uint8_t /*node: the link's own is sent*/, std::uint8_t function,
                               std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                               std::uint16_t& length, std::uint16_t timeout)
{
    resetRxTxFrame(true);
    // Clears any earlier abort so it cannot affect this request.
    m_abortFlag = false;
    RequestBuffer payload{};
    payload[0] = static_cast<std::uint8_t>(m_codec.nodeAddress());
    payload[1] = function;
    switch (function) {
    case Modbus::kReadRegisters:
    case Modbus::kWriteRegisters: {
        // A read builds the same block as a write, and it also copies 2 * count bytes from the
        // caller's buffer. For example, count 2 gives 4 value bytes and a payload length of 11.
        // The 7 header bytes plus the values must stay below kDataSize.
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
    // The set-time body is the six bytes at the start of the caller's buffer.
    case Modbus::kSetTime:
        std::copy_n(buffer.begin(), 6, payload.begin() + 2);
        length = 8;
        break;
    // Both of these functions carry one two-byte value from the caller's buffer.
    case Modbus::kResetTotalisers:
    case Modbus::kSetCommsAccess:
        std::copy_n(buffer.begin(), 2, payload.begin() + 2);
        length = 4;
        break;
    // Any other function raises a fault, then still sends the caller's length bytes unchanged
    // after the node and function.
    default:
        showFault(kFaultEmbeddedFunction);
        if (length + 2 >= Q7Frame::kDataSize)
            return false;
        std::copy_n(buffer.begin(), length, payload.begin() + 2);
        break;
    }
    // replyLength is a separate copy because sendKalderFrame overwrites it. The reply is read
    // straight from the frame record below, not from the payload buffer.
    std::uint16_t replyLength = length;
    bool result = false;
    if (sendKalderFrame(Command::kEmbeddedModbus, payload, replyLength, timeout)) {
        // Reply: 0x80, 0x51, node, function, then the Modbus reply body.
        // A write is answered with an echo that may carry no result bytes at all.
        if (frame().dataLen >= 4 && frame().data[3] == function) {
            // The five bytes ahead of the result are skipped; for example, a dataLen of 9 gives 4
            // result bytes from data[5]. A write echo of 5 bytes or fewer gives a length of 0,
            // which still counts as success.
            length = static_cast<std::uint16_t>(frame().dataLen > 5 ? frame().dataLen - 5 : 0);
            std::copy_n(frame().data.begin() + 5, length, buffer.begin());
            result = true;
        } else {
            // A reply that does not echo the function leaves data[4] as the only byte and returns
            // false.
            length = 1;
            buffer[0] = frame().data[4];
        }
    }
    // The frame record is reset on every path past the switch; a send failure leaves length at the
    // payload size set above.
    resetRxTxFrame(true);
    return result;
}

// Probes the link with up to five null commands, each waiting 1 second, after flushing the port's
// buffers. An abortCommand during an attempt stops further tries, so the worst case is about five
// seconds.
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
    // Each typed read first needs an open port and an answered null command. It then makes up to
    // four register reads, each with a 5-second timeout.
    if (!portOpen || !sendNullCommand())
        return false;
    // The values start at offset 1, so the reply must hold 1 + 2 * count bytes; for example, two
    // registers need a length of at least 5. A short reply counts as a failed attempt.
    for (int attempt = 0; attempt < 4; ++attempt) {
        RequestBuffer buffer{};
        std::uint16_t length = 0;
        // A reply shorter than the registers asked for would decode zeros as the value.
        if (readRegisters(address, count, buffer, length, 5) && length >= 1 + 2 * count)
            return convert(buffer, length);
    }
    return false;
}

bool Q7Port::readUI16Register(std::uint16_t address, std::uint16_t* value)
{
    // Reads one register, high byte first, from just after the reply's leading byte.
    return typedRead(address, 1, [&](const RequestBuffer& b, std::uint16_t) {
        *value = ByteOrder::readBe16(b, 1);
        return true;
    });
}

bool Q7Port::readUI32Register(std::uint16_t address, unsigned long* value)
{
    // Reads two registers as one 32-bit value, with the bytes taken high first from offset 1.
    return typedRead(address, 2, [&](const RequestBuffer& b, std::uint16_t) {
        *value = ByteOrder::readBe32(b, 1);
        return true;
    });
}

bool Q7Port::readF32Register(std::uint16_t address, float* value)
{
    return typedRead(address, 2, [&](const RequestBuffer& b, std::uint16_t) {
        *value = ByteOrder::readBeF32(b, 1);
        return true;
    });
}

bool Q7Port::readTimeStampRegister(std::uint16_t address, TDateTime* value)
{
    // When the converter returns false, typedRead returns false at once; an invalid date or time
    // is not retried.
    return typedRead(address, Registers::kBoardDateTimeCount, [&](const RequestBuffer& b, std::uint16_t) {
        // Registers carry second, minute, hour, day, month, year - 2000: the reverse of a Timestamp.
        const QDate date(b[6] + 2000, b[5], b[4]);
        // For example, bytes 1 to 6 holding 30, 15, 12, 25, 6, 24 give 25 June 2024 at 12:15:30.
        const QTime time(b[3], b[2], b[1]);
        if (!date.isValid() || !time.isValid())
            return false;
        *value = TDateTime::fromDateTime(date, time);
        return true;
    });
}

bool Q7Port::readTotals(Q7Data::Totalisers* totals)
{
    // The fixed-size subspan starts after the leading byte. typedRead's length check has already
    // confirmed that the reply holds all the totaliser bytes.
    return typedRead(Registers::kTotals, Registers::kTotalsCount, [&](const RequestBuffer& b, std::uint16_t) {
        *totals = Registers::totalisersFromRegisters(
            std::span(b).subspan<1, Registers::byteCount(Registers::kTotalsCount)>());
        return true;
    });
}

// ---- protocol-selectable requests --------------------------------------------------------------

bool Q7Port::protocolRequest(std::uint8_t function, std::span<const std::uint8_t> body, RequestBuffer& buffer,
                             std::uint16_t& length, std::uint16_t timeout, Q7Data::ProtocolType protocol)
{
    // length starts at the body's size. For the three functions used here, the embedded path sets
    // its own length inside its switch.
    length = static_cast<std::uint16_t>(body.size());
    switch (protocol) {
    case Q7Data::ptAscii:
        return modbusRequest(Transport::Ascii, function, body, buffer, length, timeout, true);
    case Q7Data::ptRtu:
        return modbusRequest(Transport::Rtu, function, body, buffer, length, timeout, true);
    case Q7Data::ptEmbedded:
        // The embedded path reads its arguments from the caller's buffer, so the body is copied
        // there first. Start and count are 0 because these functions do not use them.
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

// Sends an embedded set-time request with a 3-second timeout, after a successful null command.
// useNow takes the time from the injected Clock instead of the argument.
bool Q7Port::setDateTime(TDateTime time, bool useNow)
{
    if (!sendNullCommand())
        return false;
    const TDateTime at = useNow ? TDateTime::fromDateTime(m_clock.currentDateTime()) : time;
    RequestBuffer buffer{};
    std::uint16_t length = 0;
    return setTime(at, buffer, length, 3, Q7Data::ptEmbedded);
}

// ---- embedded Modbus operations ----------------------------------------------------------------

std::uint16_t Q7Port::getCommsAccessLevel()
{
    // Returns 0 on any failure, which cannot be told apart from a level of 0. The level is at
    // offset 0 because sendEmbeddedFrame has already removed the reply's header bytes.
    RequestBuffer buffer{};
    std::uint16_t length = 0;
    if (!sendEmbeddedFrame(static_cast<std::uint8_t>(m_codec.nodeAddress()), Modbus::kReadRegisters,
                           Registers::kCommsAccessLevel, 1, buffer, length, 1))
        return 0;
    return ByteOrder::readBe16(buffer, 0);
}

// Writes the code, then reads the level back. The result is that level, or 0 if either request
// fails.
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
    // No request is sent unless the fetched Config structure parses and accepts the code. In that
    // case the result is 0.
    const auto config = ConfigRecord::fromBytes(structure(StructureId::Config));
    if (!config || !config->acceptsAccessCode(code))
        return 0;
    return sendAccessCode(code);
}

std::uint16_t Q7Port::logout()
{
    // A code the board does not hold drops the access level.
    const auto config = ConfigRecord::fromBytes(structure(StructureId::Config));
    // If the Config structure does not parse, code 0 is sent.
    return sendAccessCode(config ? config->lowestNonAccessCode() : 0);
}

bool Q7Port::verifySerialNumber()
{
    RequestBuffer buffer{};
    std::uint16_t length = 0;
    // The six serial bytes are compared in reverse order: structure byte 0 against reply byte 5,
    // and so on. Any mismatch or failed read gives false.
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
    // Clears any earlier abort and copies the payload, clamped to the buffer's size, as the
    // arguments. A payload that fills the whole buffer is then refused by sendKalderFrame. The
    // reply is copied out only on success.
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
    // Clearing every log gets a 120-second wait, against 2 to 10 seconds for most other commands.
    return kalderCommand(Command::kClearAllDataFlashLogs, {}, 120);
}

bool Q7Port::setID(std::uint8_t id)
{
    const std::uint8_t p[] = {id};
    return kalderCommand(Command::kSetId, p, 2);
}

bool Q7Port::sendTotalsUpdateCommand(std::span<const std::uint8_t> data)
{
    // One byte of the data area is taken by the command, so the data must be smaller than
    // kDataSize.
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
    // Only the channel's low byte is sent, followed by five zero bytes; for example, channel
    // 0x0103 sends 0x03.
    const std::uint8_t p[] = {static_cast<std::uint8_t>(channel & 0xFF), 0, 0, 0, 0, 0};
    RequestBuffer reply{};
    // The value is a little-endian float at reply offset 3, unlike the big-endian Modbus register
    // reads.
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
    // The current value goes low byte first; for example, 0x01F4 is sent as 0xF4, 0x01.
    const std::uint8_t p[] = {a, static_cast<std::uint8_t>(b & 0xFF), static_cast<std::uint8_t>(b >> 8)};
    return kalderCommand(Command::kCoilCurrent, p, 5);
}

bool Q7Port::readSignal(std::uint8_t command, float* value)
{
    RequestBuffer reply{};
    // The signal reads send no arguments, wait 10 seconds and take a little-endian float from
    // reply offset 3.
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
    // A null command must be answered before the access level is sent.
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
    // A null command must be answered before the backup command is sent.
    if (!sendNullCommand())
        return false;
    return kalderCommand(Command::kBackupLogsToSdcard, {}, 3);
}

bool Q7Port::sendSimpleCommand(std::uint8_t command)
{
    RequestBuffer reply{};
    // Success needs the reply to start with kAccepted followed by the echoed command. The reply
    // stays zero-filled when the request fails.
    return kalderCommand(command, {}, 5, &reply) && reply[0] == kAccepted && reply[1] == command;
}
