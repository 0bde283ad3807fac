#pragma once

#include "link/Q7FrameCodec.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class Clock;
class LinkTimer;

// Sorts the bytes arriving from the board into frames of the three framings, in whatever
// pieces the serial line delivers them. A Kalder frame ends at its DLE ETX, an ASCII frame at
// its CR LF, an RTU frame only at a silence of the line, which the engine measures in ticks of
// its own timer. Each complete frame goes through the codec into the frame record; a Modbus
// reply marks the record received, a Kalder frame is handed on for dispatch.
//
// Fed from a port or from bytes and ticks directly (receiveBytes, tick), with no event loop,
// which is how it is tested and fuzzed.
class Q7ReceiveEngine
{
public:
    enum class State : std::uint8_t
    {
        Idle,
        DleSeen,
        Kalder,
        KalderDle,
        Ascii,
        AsciiCr,
        Rtu
    };

    static constexpr int kRxBufferSize = 512;
    static constexpr int kRtuSilenceTicks = 10;
    static constexpr int kAbandonTicks = 1500;
    static constexpr int kTickMs = 10;

    struct Handlers
    {
        std::function<void()> bytesArrived; // before a batch of bytes is sorted
        std::function<void()> kalderFrame;  // a Kalder frame passed its CRC; it is in the record
        Q7FrameCodec::FaultSink fault;
    };

    Q7ReceiveEngine(Clock& clock, Q7FrameCodec& codec, Handlers handlers);
    ~Q7ReceiveEngine();

    // `count` bytes, each taken from next() in turn.
    template <typename NextByte> void receive(int count, NextByte next);
    void receiveBytes(std::span<const std::uint8_t> bytes);
    // One tick of the silence timer.
    void tick();

    // Clears the frame record and forgets any frame half collected.
    void reset(bool full);

    State state() const { return m_state; }
    int length() const { return m_length; }
    int silenceCount() const { return m_silenceCount; }
    LinkTimer& timer() { return *m_timer; }

    // A Kalder frame failed its CRC since the fault was last cleared; a file transfer holds its
    // acknowledgement back for it, so the board's block is asked for again.
    bool rxFault() const { return m_rxFault; }
    void clearRxFault() { m_rxFault = false; }

private:
    void beginBatch();
    void classify(std::uint8_t byte);
    void endBatch();
    void append(std::uint8_t byte);
    void armSilence();
    // Every parse starts the next frame from nothing.
    void frameTaken();
    void fault(unsigned short line);

    Q7FrameCodec& m_codec;
    Handlers m_handlers;
    std::unique_ptr<LinkTimer> m_timer;
    std::array<std::uint8_t, kRxBufferSize> m_buffer{};
    int m_length = 0;
    State m_state = State::Idle;
    bool m_rtuCandidate = false;
    int m_silenceCount = 0;
    bool m_rxFault = false;
};

template <typename NextByte> void Q7ReceiveEngine::receive(int count, NextByte next)
{
    beginBatch();
    if (count > 0 && m_handlers.bytesArrived)
        m_handlers.bytesArrived();
    for (int i = 0; i < count; ++i) {
        classify(next());
        if (m_length >= kRxBufferSize)
            m_state = State::Idle;
    }
    endBatch();
}
