// The frame record and the three framings: checksums, hex digits, the stepped transmitters
// and the parsers that turn a collected raw frame into the frame record.
#include "link/Q7FrameCodec.h"

#include "link/Q7Fault.h"

#include "link/Q7Protocol.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

using namespace Q7Protocol;

namespace {
// The largest Kalder body the frame record can take: address, type, then the data area,
// which holds the payload and the two CRC bytes.
constexpr std::size_t kMaxKalderBody = 2 + Q7Frame::kDataSize;

// Sets the complete bit and clears the in-progress bit, keeping the other status bits, and puts
// txState back to 0 for the next frame.
void markTxComplete(Q7Frame& f)
{
    f.status = static_cast<std::uint8_t>((f.status & ~Q7Frame::kTxInProgress) | Q7Frame::kTxComplete);
    f.txState = 0;
}

// Every transmitter step calls this, but it resets txState to 1 and index to 0 only while no
// transmission is in progress; later steps of the same frame get false and leave the state
// running. The status keeps its low nibble.
bool beginTx(Q7Frame& f)
{
    if (f.status & Q7Frame::kTxInProgress)
        return false;
    f.txState = 1;
    f.index = 0;
    f.status = static_cast<std::uint8_t>((f.status & 0x0F) | Q7Frame::kTxInProgress);
    return true;
}

// Replaces the whole status with the checksum verdict and returns it, so a receiver can return it
// directly.
bool checksumResult(Q7Frame& f, bool good)
{
    f.status = good ? Q7Frame::kChecksumGood : Q7Frame::kChecksumBad;
    return good;
}

bool isHexDigit(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// An exception reply goes out with the exception bit added to its function code.
std::uint8_t sentFunction(const Q7Frame& f)
{
    return f.exceptionCode ? static_cast<std::uint8_t>(f.function | Modbus::kExceptionBit) : f.function;
}

// Caps dataLen at the data area's size so no loop reads past it.
std::uint16_t boundedLen(const Q7Frame& f)
{
    return std::min<std::uint16_t>(f.dataLen, Q7Frame::kDataSize);
}
} // namespace

Q7FrameCodec::Q7FrameCodec(ByteSink put, FaultSink fault) : m_put(std::move(put)), m_fault(std::move(fault))
{
}

void Q7FrameCodec::put(std::uint8_t byte)
{
    if (m_put)
        m_put(byte);
}

void Q7FrameCodec::fault(unsigned short line)
{
    if (m_fault)
        m_fault(line);
}

// A partial reset, as the ASCII and RTU receivers do, keeps both CRCs, the ASCII receive state and
// txState; the Kalder receiver resets fully.
void Q7FrameCodec::resetFrame(bool full)
{
    if (full) {
        m_frame.rxCrc = 0;
        m_frame.txCrc = 0;
        m_frame.asciiRxState = 0;
        m_frame.txState = 0;
    }
    m_frame.hasByteCount = false;
    m_frame.status = 0;
    m_frame.address = 0;
    m_frame.function = 0;
    m_frame.exceptionCode = 0;
    m_frame.data.fill(0);
    m_frame.index = 0;
    m_frame.dataLen = 0;
    m_frame.frameReceived = false;
}

// Uppercase digits, high nibble in buffer[1]: 0x3A gives buffer[1] = '3' (3 + 48) and buffer[0] =
// 'A' (10 + 55).
void Q7FrameCodec::binToHex(std::uint8_t value, std::span<std::uint8_t, 2> buffer)
{
    auto digit = [](int nibble) {
        return static_cast<std::uint8_t>(nibble < 10 ? nibble + 48 : nibble + 55);
    };
    buffer[1] = digit(value >> 4);
    buffer[0] = digit(value & 0x0F);
}

// Reads buffer[1] as the high digit, the layout binToHex writes: {'A', '3'} gives 0x3A, and
// lowercase 'a' (97 - 87) gives 10 as 'A' does.
std::uint8_t Q7FrameCodec::hexToBin(std::span<const std::uint8_t, 2> buffer)
{
    // Not a validator: a stray character converts by the same arithmetic and fails the LRC.
    auto value = [](std::uint8_t c) -> std::uint8_t {
        if (c > 96)
            return static_cast<std::uint8_t>(c - 87);
        if (c > 64)
            return static_cast<std::uint8_t>(c - 55);
        return static_cast<std::uint8_t>(c - 48);
    };
    return static_cast<std::uint8_t>((value(buffer[1]) << 4) | value(buffer[0]));
}

// High byte first: 0x1234 gives {0x12, 0x34}.
void Q7FrameCodec::breakUnsignedInt16(std::uint16_t value, std::span<std::uint8_t, 2> out)
{
    out[0] = static_cast<std::uint8_t>(value >> 8);
    out[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// The float's bits, lowest byte first.
void Q7FrameCodec::breakFloat32(float value, std::span<std::uint8_t, 4> out)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The Modbus CRC-16, bit by bit: first starts from 0xFFFF and ignores the value passed in, and
// each set bit shifted out folds in 0xA001.
void Q7FrameCodec::updateCrc16(bool first, std::uint8_t byte, std::uint16_t& crc)
{
    crc = first ? static_cast<std::uint16_t>(0xFFFF ^ byte) : static_cast<std::uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) {
        const bool out = crc & 1;
        crc >>= 1;
        if (out)
            crc ^= 0xA001;
    }
}

// A table-free byte step: the byte is mixed with the CRC's low byte, the register shifts right by
// eight, and the mixed value enters shifted left 8, left 3 and right 4.
void Q7FrameCodec::updateCcittCrc(std::uint16_t& crc, std::uint8_t byte)
{
    std::uint8_t x = static_cast<std::uint8_t>(byte ^ (crc & 0xFF));
    x = static_cast<std::uint8_t>(x ^ (x << 4));
    crc = static_cast<std::uint16_t>(((crc >> 8) | (x << 8)) ^ (x << 3) ^ (x >> 4));
}

std::uint16_t Q7FrameCodec::blockCalcCcittCrc(std::span<const std::uint8_t> data, std::uint16_t start)
{
    // An empty block is a fault and leaves the CRC as it was; the Kalder code calls this only with
    // a non-empty payload.
    if (data.empty()) {
        fault(kFaultCrcOverNothing);
        return start;
    }
    std::uint16_t crc = start;
    for (std::uint8_t b : data)
        updateCcittCrc(crc, b);
    return crc;
}

// Two's complement of the byte sum: node 1, function 3 and data {0x0A} sum to 14, giving 242
// (0xF2). Only the first dataLen bytes count, so a received frame's own LRC, stored at
// data[dataLen], stays out.
std::uint8_t Q7FrameCodec::blockCalcLrc() const
{
    // Always the link's own node address: a reply from another node fails here.
    unsigned sum = (m_nodeAddress & 0xFF) + sentFunction(m_frame);
    if (m_frame.exceptionCode) {
        sum += m_frame.exceptionCode;
    } else {
        for (int i = 0; i < boundedLen(m_frame); ++i)
            sum += m_frame.data[i];
    }
    return static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

// Unlike the LRC this covers m_frame.address, which the RTU transmitter sets to the node address
// before it asks for the CRC and the RTU receiver fills from the frame.
std::uint16_t Q7FrameCodec::blockCalcCrc16() const
{
    std::uint16_t crc = 0;
    updateCrc16(true, m_frame.address, crc);
    updateCrc16(false, sentFunction(m_frame), crc);
    if (m_frame.exceptionCode) {
        updateCrc16(false, m_frame.exceptionCode, crc);
    } else {
        for (int i = 0; i < boundedLen(m_frame); ++i)
            updateCrc16(false, m_frame.data[i], crc);
    }
    return crc;
}

// Seven function codes count as commands; any other is refused.
bool Q7FrameCodec::isValidCommand(std::uint8_t function)
{
    switch (function) {
    case Modbus::kReadRegisters:
    case Modbus::kWriteSingleRegister:
    case Modbus::kWriteRegisters:
    case Modbus::kSetTime:
    case Modbus::kResetTotalisers:
    case Modbus::kSetCommsAccess:
    case Modbus::kFunction69:
        return true;
    default:
        return false;
    }
}

// Sends one character per call, so the caller repeats it until kTxComplete is set; n payload bytes
// take 8 + 2n calls, 12 for two bytes. sendHigh converts the byte and sends its high digit,
// keeping the pair for sendLow in the following step.
void Q7FrameCodec::frameTransmitterAscii()
{
    beginTx(m_frame);
    // Positions: 1-2 address, 3-4 function, 5-6 one payload byte (repeated), 7-8 LRC, 9 CR, 10 LF.
    auto sendHigh = [this](std::uint8_t v) {
        binToHex(v, m_frame.hexPair);
        put(m_frame.hexPair[1]);
    };
    auto sendLow = [this]() { put(m_frame.hexPair[0]); };
    // An exception frame carries just its exception code as a one-byte payload.
    const std::uint16_t payloadLen = m_frame.exceptionCode ? 1 : boundedLen(m_frame);
    switch (m_frame.txState) {
    case 1:
        sendHigh(static_cast<std::uint8_t>(m_nodeAddress));
        m_frame.txState = 2;
        break;
    case 2:
        sendLow();
        m_frame.txState = 3;
        break;
    case 3:
        sendHigh(sentFunction(m_frame));
        m_frame.txState = 4;
        break;
    case 4:
        sendLow();
        // An empty payload goes straight to the LRC.
        m_frame.txState = payloadLen > 0 ? 5 : 7;
        break;
    case 5:
        sendHigh(m_frame.exceptionCode ? m_frame.exceptionCode : m_frame.data[m_frame.index]);
        m_frame.txState = 6;
        break;
    case 6:
        sendLow();
        ++m_frame.index;
        m_frame.txState = m_frame.index < payloadLen ? 5 : 7;
        break;
    case 7:
        sendHigh(blockCalcLrc());
        m_frame.txState = 8;
        break;
    case 8:
        sendLow();
        m_frame.txState = 9;
        break;
    case 9:
        put(Modbus::kCR);
        m_frame.txState = 10;
        break;
    case 10:
        put(Modbus::kLF);
        markTxComplete(m_frame);
        break;
    // An unknown state is reported and ends the frame rather than leaving the transmitter stuck.
    default:
        fault(kFaultAsciiTxState);
        markTxComplete(m_frame);
        break;
    }
}

// One byte per call, n payload bytes in 4 + n calls; state 1 records the node address in
// m_frame.address so the CRC of state 4 covers the address actually sent, and the CRC goes low
// byte first.
void Q7FrameCodec::frameTransmitterRtu()
{
    beginTx(m_frame);
    const std::uint16_t payloadLen = m_frame.exceptionCode ? 1 : boundedLen(m_frame);
    switch (m_frame.txState) {
    case 1:
        put(static_cast<std::uint8_t>(m_nodeAddress));
        m_frame.address = static_cast<std::uint8_t>(m_nodeAddress);
        m_frame.txState = 2;
        break;
    case 2:
        put(sentFunction(m_frame));
        m_frame.txState = payloadLen > 0 ? 3 : 4;
        break;
    case 3:
        put(m_frame.exceptionCode ? m_frame.exceptionCode : m_frame.data[m_frame.index]);
        ++m_frame.index;
        m_frame.txState = m_frame.index < payloadLen ? 3 : 4;
        break;
    case 4:
        m_frame.txCrc = blockCalcCrc16();
        put(static_cast<std::uint8_t>(m_frame.txCrc & 0xFF));
        m_frame.txState = 5;
        break;
    case 5:
        put(static_cast<std::uint8_t>(m_frame.txCrc >> 8));
        markTxComplete(m_frame);
        break;
    default:
        fault(kFaultRtuParserState);
        markTxComplete(m_frame);
        break;
    }
}

// One byte per call: STX, address, type, payload, CRC low and high, DLE, ETX, with a kStuff byte
// after every DLE among address, payload and CRC. The CRC starts at 0 with address and type and
// takes the unstuffed payload in one go at its end; the leading DLE comes from
// transmitKalderFrame.
void Q7FrameCodec::frameTransmitterKalder()
{
    enum : std::uint8_t
    {
        kStx = 1,
        kAddress,
        kAddressStuff,
        kType,
        kPayload,
        kPayloadStuff,
        kCrcLow,
        kCrcLowStuff,
        kCrcHigh,
        kCrcHighStuff,
        kDle,
        kEtx
    };
    beginTx(m_frame);
    const std::uint16_t payloadLen = boundedLen(m_frame);
    auto afterPayload = [&]() {
        if (payloadLen > 0)
            m_frame.txCrc = blockCalcCcittCrc(std::span(m_frame.data).first(payloadLen), m_frame.txCrc);
        m_frame.txState = kCrcLow;
    };
    switch (m_frame.txState) {
    case kStx:
        put(STX);
        m_frame.txState = kAddress;
        break;
    case kAddress:
        m_frame.txCrc = 0;
        updateCcittCrc(m_frame.txCrc, m_kalderAddress);
        put(m_kalderAddress);
        m_frame.txState = m_kalderAddress == DLE ? kAddressStuff : kType;
        break;
    case kAddressStuff:
        put(kStuff);
        m_frame.txState = kType;
        break;
    case kType:
        updateCcittCrc(m_frame.txCrc, m_frame.kalderType);
        put(m_frame.kalderType);
        if (payloadLen > 0)
            m_frame.txState = kPayload;
        else
            afterPayload();
        break;
    // index advances before the stuff check, so a stuffed last byte reaches kPayloadStuff with
    // index at payloadLen and goes on to the CRC.
    case kPayload: {
        const std::uint8_t b = m_frame.data[m_frame.index++];
        put(b);
        if (b == DLE)
            m_frame.txState = kPayloadStuff;
        else if (m_frame.index >= payloadLen)
            afterPayload();
        break;
    }
    case kPayloadStuff:
        put(kStuff);
        if (m_frame.index >= payloadLen)
            afterPayload();
        else
            m_frame.txState = kPayload;
        break;
    case kCrcLow: {
        const auto b = static_cast<std::uint8_t>(m_frame.txCrc & 0xFF);
        put(b);
        m_frame.txState = b == DLE ? kCrcLowStuff : kCrcHigh;
        break;
    }
    case kCrcLowStuff:
        put(kStuff);
        m_frame.txState = kCrcHigh;
        break;
    case kCrcHigh: {
        const auto b = static_cast<std::uint8_t>(m_frame.txCrc >> 8);
        put(b);
        m_frame.txState = b == DLE ? kCrcHighStuff : kDle;
        break;
    }
    case kCrcHighStuff:
        put(kStuff);
        m_frame.txState = kDle;
        break;
    case kDle:
        put(DLE);
        m_frame.txState = kEtx;
        break;
    case kEtx:
        put(ETX);
        // Here status becomes exactly kTxComplete, dropping every other bit, where markTxComplete
        // keeps them.
        m_frame.status = Q7Frame::kTxComplete;
        m_frame.txState = 0;
        break;
    default:
        fault(kFaultKalderTxState);
        m_frame.status = Q7Frame::kTxComplete;
        m_frame.txState = 0;
        break;
    }
}

// Steps the transmitter to completion in one call. The caller clears status first: a kTxComplete
// bit left from the previous frame would end the loop before any step, leaving the leading DLE
// alone on the line.
void Q7FrameCodec::transmitKalderFrame()
{
    put(DLE);
    while (!(m_frame.status & Q7Frame::kTxComplete))
        frameTransmitterKalder();
}

// Skips to ':', then takes hex pairs up to CR, needing LF right after it and at least three pairs.
// Pairs 01 03 0A F2 give address 1, function 3, data {0x0A, 0xF2} and dataLen 1, so the LRC
// compared is data[1] = 0xF2, which blockCalcLrc yields for node 1.
bool Q7FrameCodec::frameReceiverAscii(std::span<const std::uint8_t> raw)
{
    resetFrame(false);
    std::size_t i = 0;
    while (i < raw.size() && raw[i] != ':')
        ++i;
    if (i == raw.size())
        return checksumResult(m_frame, false);
    ++i;
    int pairs = 0;
    for (;;) {
        if (i >= raw.size())
            return checksumResult(m_frame, false);
        if (raw[i] == Modbus::kCR)
            break;
        // A pair cut short by the end, CR or LF fails the frame.
        if (i + 1 >= raw.size() || raw[i + 1] == Modbus::kCR || raw[i + 1] == Modbus::kLF)
            return checksumResult(m_frame, false);
        // hexToBin converts any character by its arithmetic, and about one corrupted frame in
        // 256 would still pass the LRC: a frame with anything but hex digits is not taken.
        if (!isHexDigit(raw[i]) || !isHexDigit(raw[i + 1]))
            return checksumResult(m_frame, false);
        // Reversed so the digit sent first lands in index 1, where hexToBin reads the high nibble.
        const std::uint8_t pair[2] = {raw[i + 1], raw[i]};
        const std::uint8_t v = hexToBin(pair);
        if (pairs == 0) {
            m_frame.address = v;
        } else if (pairs == 1) {
            m_frame.function = v;
        } else {
            const int at = pairs - 2;
            // More pairs than the data area holds fail the frame before anything is written past
            // it.
            if (at >= Q7Frame::kDataSize)
                return checksumResult(m_frame, false);
            // An exception code is the first data pair of a function with the exception bit; it
            // stays in data[0] too.
            if (at == 0 && (m_frame.function & Modbus::kExceptionBit))
                m_frame.exceptionCode = v;
            m_frame.data[at] = v;
        }
        ++pairs;
        i += 2;
    }
    if (i + 1 >= raw.size() || raw[i + 1] != Modbus::kLF || pairs < 3)
        return checksumResult(m_frame, false);
    m_frame.dataLen = static_cast<std::uint16_t>(pairs - 3); // the last pair is the LRC
    m_frame.index = m_frame.dataLen;
    return checksumResult(m_frame, blockCalcLrc() == m_frame.data[m_frame.dataLen]);
}

// The payload length follows the function: a byte count for kReadRegisters and the other counted
// replies, four bytes for the writes, two for kFunction69, none for an unknown one, which is also
// reported. A read reply with count 2 has pos 3 and payload 2, so it must be exactly 7 bytes.
bool Q7FrameCodec::frameReceiverRtu(std::span<const std::uint8_t> raw)
{
    resetFrame(false);
    if (raw.size() < 2)
        return checksumResult(m_frame, false);
    m_frame.address = raw[0];
    m_frame.function = raw[1];
    std::uint16_t crc = 0;
    updateCrc16(true, raw[0], crc);
    updateCrc16(false, raw[1], crc);
    std::size_t pos = 2;
    std::size_t payload = 0;
    if (m_frame.function & Modbus::kExceptionBit) {
        if (pos >= raw.size())
            return checksumResult(m_frame, false);
        m_frame.exceptionCode = raw[pos];
        updateCrc16(false, raw[pos++], crc);
    } else {
        switch (m_frame.function) {
        case Modbus::kReadRegisters:
        case Modbus::kSetTime:
        case Modbus::kResetTotalisers:
        case Modbus::kSetCommsAccess:
            if (pos >= raw.size())
                return checksumResult(m_frame, false);
            m_frame.hasByteCount = true;
            payload = raw[pos];
            updateCrc16(false, raw[pos++], crc);
            break;
        case Modbus::kWriteSingleRegister:
        case Modbus::kWriteRegisters: // a write-multiple reply echoes start and quantity; no byte count
            payload = 4;
            break;
        case Modbus::kFunction69:
            payload = 2;
            break;
        default:
            fault(kFaultRtuFunction);
            break;
        }
    }
    // One frame per silence: a frame with more or fewer bytes than its layout is not taken.
    if (raw.size() != pos + payload + 2)
        return checksumResult(m_frame, false);
    for (std::size_t k = 0; k < payload; ++k) {
        m_frame.data[k] = raw[pos + k];
        updateCrc16(false, raw[pos + k], crc);
    }
    pos += payload;
    // The CRC's low byte is kept after the payload and counted in dataLen, which is therefore
    // payload + 1.
    m_frame.data[payload] = raw[pos];
    m_frame.dataLen = static_cast<std::uint16_t>(payload + 1);
    m_frame.index = m_frame.dataLen;
    m_frame.rxCrc = crc;
    // The CRC arrives low byte first.
    const std::uint16_t sent = static_cast<std::uint16_t>(raw[pos] | (raw[pos + 1] << 8));
    return checksumResult(m_frame, sent == crc);
}

// raw is taken as address, type, payload, then CRC low and high; everything after the type, CRC
// included, goes into data. For 6 bytes dataLen is 2, and the CRC runs from 0 over address, type
// and both payload bytes, as the transmitter computes it, against data[2] + 256 × data[3].
bool Q7FrameCodec::frameReceiverKalder(std::span<const std::uint8_t> raw)
{
    resetFrame(true);
    // Four bytes is address, type and CRC alone; the upper bound keeps the copy within the data
    // area.
    if (raw.size() < 4 || raw.size() > kMaxKalderBody)
        return checksumResult(m_frame, false);
    m_frame.address = raw[0];
    m_frame.kalderType = raw[1];
    std::copy(raw.begin() + 2, raw.end(), m_frame.data.begin());
    m_frame.function = raw[3];
    m_frame.index = static_cast<std::uint16_t>(raw.size() - 1);
    m_frame.dataLen = static_cast<std::uint16_t>(raw.size() - 4);
    std::uint16_t crc = 0;
    updateCcittCrc(crc, m_frame.address);
    updateCcittCrc(crc, m_frame.kalderType);
    if (m_frame.dataLen > 0)
        crc = blockCalcCcittCrc(std::span(m_frame.data).first(m_frame.dataLen), crc);
    m_frame.rxCrc = crc;
    const auto sent =
        static_cast<std::uint16_t>(m_frame.data[m_frame.dataLen] + 256 * m_frame.data[m_frame.dataLen + 1]);
    return checksumResult(m_frame, sent == crc);
}
