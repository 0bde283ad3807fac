#pragma once

#include "link/Q7Frame.h"

#include <cstdint>
#include <functional>
#include <span>

// The frame record and the three framings (Modbus ASCII, Modbus RTU, Kalder): checksums, hex
// digits, the stepped transmitters and the parsers that turn a collected raw frame into the
// frame record. It knows nothing of ports or time: the transmitters hand each byte to a sink
// and faults go to a second sink as the number of the check that failed, so the codec can be
// driven on golden frames alone.
class Q7FrameCodec
{
public:
    using ByteSink = std::function<void(std::uint8_t byte)>;
    using FaultSink = std::function<void(unsigned short line)>;

    static constexpr std::uint8_t DLE = 0x10;
    static constexpr std::uint8_t STX = 0x02;
    static constexpr std::uint8_t ETX = 0x03;
    static constexpr std::uint8_t kStuff = 0x90;

    explicit Q7FrameCodec(ByteSink put = {}, FaultSink fault = {});

    Q7Frame& frame() { return m_frame; }
    const Q7Frame& frame() const { return m_frame; }
    std::uint16_t nodeAddress() const { return m_nodeAddress; }

    // Clears the frame record for the next frame; `full` also forgets the CRCs and the stepping.
    void resetFrame(bool full);

    static void binToHex(std::uint8_t value, std::span<std::uint8_t, 2> buffer);
    static std::uint8_t hexToBin(std::span<const std::uint8_t, 2> buffer);
    static void breakUnsignedInt16(std::uint16_t value, std::span<std::uint8_t, 2> out);
    static void breakFloat32(float value, std::span<std::uint8_t, 4> out);
    static void updateCrc16(bool first, std::uint8_t byte, std::uint16_t& crc);
    static void updateCcittCrc(std::uint16_t& crc, std::uint8_t byte);
    std::uint16_t blockCalcCcittCrc(std::span<const std::uint8_t> data, std::uint16_t start);
    std::uint8_t blockCalcLrc() const;
    std::uint16_t blockCalcCrc16() const;
    static bool isValidCommand(std::uint8_t function);

    // One byte per call, from the frame record; kTxComplete in its status ends the frame.
    void frameTransmitterAscii();
    void frameTransmitterRtu();
    void frameTransmitterKalder();
    // The whole Kalder frame in the record: its leading DLE, then the stepped transmitter.
    void transmitKalderFrame();

    // Each fills the frame record from one collected frame and says whether its check held.
    bool frameReceiverAscii(std::span<const std::uint8_t> raw);
    bool frameReceiverRtu(std::span<const std::uint8_t> raw);
    bool frameReceiverKalder(std::span<const std::uint8_t> raw);

private:
    void put(std::uint8_t byte);
    void fault(unsigned short line);

    ByteSink m_put;
    FaultSink m_fault;
    Q7Frame m_frame;
    std::uint16_t m_nodeAddress = 1;
    std::uint8_t m_kalderAddress = 1;
};
