/*
 * A byte-by-byte state machine sorts incoming bytes into Kalder, Modbus ASCII and Modbus RTU
 * frames, with a LinkTimer ticking every kTickMs to measure line silence. Each batch stops the
 * timer, classifies its bytes, and re-arms the silence count for whatever frame is still open.
 * Each tick counts that down, and at zero a pending RTU frame is parsed through the codec. Kalder
 * frames reach the handler only after their CRC passes, while ASCII and RTU frames set the codec's
 * frameReceived flag.
 */
#include "link/Q7ReceiveEngine.h"

#include "link/LinkTimer.h"
#include "link/Q7Fault.h"
#include "link/Q7Protocol.h"

#include <utility>

using namespace Q7Protocol;

Q7ReceiveEngine::Q7ReceiveEngine(Clock& clock, Q7FrameCodec& codec, Handlers handlers)
    : m_codec(codec), m_handlers(std::move(handlers)),
      m_timer(std::make_unique<LinkTimer>(clock, kTickMs, [this] { tick(); }))
{
}

Q7ReceiveEngine::~Q7ReceiveEngine() = default;

void Q7ReceiveEngine::receiveBytes(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 0;
    // receive calls next exactly count times, so the lambda reads the span in order.
    receive(static_cast<int>(bytes.size()), [&] { return bytes[at++]; });
}

void Q7ReceiveEngine::beginBatch()
{
    m_timer->stop();
}

void Q7ReceiveEngine::endBatch()
{
    armSilence();
}

void Q7ReceiveEngine::reset(bool full)
{
    // full goes to the codec. The engine returns to Idle either way, and m_length is only cleared
    // when the next frame starts.
    m_codec.resetFrame(full);
    frameTaken();
}

void Q7ReceiveEngine::frameTaken()
{
    m_state = State::Idle;
    m_rtuCandidate = false;
}

void Q7ReceiveEngine::fault(unsigned short line)
{
    if (m_handlers.fault)
        m_handlers.fault(line);
}

void Q7ReceiveEngine::armSilence()
{
    // An open frame gets kRtuSilenceTicks (100 ms at 10 ms ticks) if it may be RTU, otherwise
    // kAbandonTicks (15 s), before tick gives it up. When idle, the count is zeroed so the node
    // address may start an RTU frame.
    if (m_state != State::Idle) {
        m_silenceCount = m_rtuCandidate ? kRtuSilenceTicks : kAbandonTicks;
        m_timer->start();
    } else {
        m_silenceCount = 0;
    }
}

void Q7ReceiveEngine::append(std::uint8_t byte)
{
    // Bytes past kRxBufferSize are dropped, and receive then returns the state to Idle.
    if (m_length < kRxBufferSize)
        m_buffer[m_length++] = byte;
}

void Q7ReceiveEngine::classify(std::uint8_t byte)
{
    using Codec = Q7FrameCodec;
    switch (m_state) {
    case State::Idle:
        if (byte == Codec::DLE) {
            m_length = 0;
            m_state = State::DleSeen;
        } else if (byte == Modbus::kAsciiStart) {
            m_buffer[0] = byte;
            m_length = 1;
            m_state = State::Ascii;
        } else if (byte == (m_codec.nodeAddress() & 0xFF) && m_silenceCount == 0) {
            m_buffer[0] = byte;
            m_length = 1;
            m_rtuCandidate = true;
            m_state = State::Rtu;
        }
        break;
    case State::DleSeen:
        if (byte == Codec::STX) {
            m_state = State::Kalder;
        } else if (Codec::isValidCommand(byte)) {
            m_buffer[0] = Codec::DLE;
            m_buffer[1] = byte;
            m_length = 2;
            m_rtuCandidate = true;
            m_state = State::Rtu;
        } else {
            m_state = State::Idle;
        }
        break;
    case State::Kalder:
        if (byte == Codec::DLE)
            m_state = State::KalderDle;
        else
            append(byte);
        break;
    case State::KalderDle:
        if (byte == Codec::ETX) {
            // The engine is set to Idle and cleared before the handler runs, so the handler sees
            // no half-collected frame.
            m_state = State::Idle;
            const bool good = m_codec.frameReceiverKalder(std::span(m_buffer).first(m_length));
            frameTaken();
            if (good) {
                if (m_handlers.kalderFrame)
                    m_handlers.kalderFrame();
            } else {
                // rxFault stays set until clearRxFault is called.
                m_rxFault = true;
                fault(kFaultKalderCrc);
            }
        } else if (byte == Codec::kStuff) {
            append(Codec::DLE);
            m_state = State::Kalder;
        } else {
            fault(kFaultKalderDle);
            m_state = State::Idle;
        }
        break;
    case State::Ascii:
        if (byte == Modbus::kCR) {
            append(byte);
            m_state = State::AsciiCr;
        } else if (m_length == 1 && Codec::isValidCommand(byte)) {
            m_buffer[0] = Modbus::kAsciiStart;
            m_buffer[1] = byte;
            m_length = 2;
            m_rtuCandidate = true;
            m_state = State::Rtu;
        } else {
            append(byte);
        }
        break;
    case State::AsciiCr:
        // Any byte other than LF after CR drops the frame silently.
        m_state = State::Idle;
        if (byte == Modbus::kLF) {
            append(byte);
            const bool good = m_codec.frameReceiverAscii(std::span(m_buffer).first(m_length));
            frameTaken();
            if (good)
                m_codec.frame().frameReceived = true;
            else
                fault(kFaultAsciiLrc);
        }
        break;
    case State::Rtu:
        append(byte);
        break;
    default:
        fault(kFaultRxState);
        m_state = State::Idle;
        break;
    }
}

void Q7ReceiveEngine::tick()
{
    if (--m_silenceCount > 0)
        return;
    m_silenceCount = 0;
    m_timer->stop();
    if (m_rtuCandidate) {
        // An RTU candidate is parsed only if its first byte equals the node address. Any other
        // open frame, including an unfinished Kalder one, is abandoned by returning to Idle.
        if (m_length > 0 && m_buffer[0] == (m_codec.nodeAddress() & 0xFF)) {
            if (m_codec.frameReceiverRtu(std::span(m_buffer).first(m_length)))
                m_codec.frame().frameReceived = true;
            else
                fault(kFaultRtuCrc);
        }
        m_rtuCandidate = false;
    }
    m_state = State::Idle;
}
