#include "link/Q7FileTransfer.h"

#include "platform/Clock.h"
#include "link/LinkTimer.h"
#include "link/Q7Fault.h"
#include "link/Q7Protocol.h"
#include "link/Q7ReceiveEngine.h"
#include "platform/WholeFile.h"

#include <algorithm>
#include <utility>

using namespace Q7Protocol;

namespace {
constexpr int kCommsCountdownStart = 10;
constexpr int kAckPauseMs = 50;
} // namespace

Q7FileTransfer::Q7FileTransfer(Clock& clock, Q7FrameCodec& codec, Q7ReceiveEngine& receiver,
                               Handlers handlers)
    : m_clock(clock), m_codec(codec), m_receiver(receiver), m_handlers(std::move(handlers)),
      m_fileTimer(std::make_unique<LinkTimer>(clock, kFileTransferTimerMs, [this] { fileTimerExpired(); })),
      m_commsTimer(std::make_unique<LinkTimer>(clock, kCommsTimerMs, [this] { commsTimerExpired(); }))
{
}

Q7FileTransfer::~Q7FileTransfer() = default;

void Q7FileTransfer::fault(unsigned short line)
{
    if (m_handlers.fault)
        m_handlers.fault(line);
}

bool Q7FileTransfer::open(const QString& path)
{
    m_blocks.start();
    m_receiver.reset(true);
    // Left over from an earlier exchange (a corrupted frame of a request that was retried and
    // then succeeded), it would hold back the first acknowledgement.
    m_receiver.clearRxFault();
    // The blocks go to a temporary file beside the target, which replaces the target only when
    // the board signals the end of the file: a transfer that fails leaves an earlier file whole.
    m_file = std::make_unique<WholeFileWriter>(path);
    m_fileBytes.clear();
    if (!m_file->open().ok) {
        m_file.reset();
        fault(kFaultFileCreate);
        return false;
    }
    return true;
}

void Q7FileTransfer::requestFirstBlock()
{
    m_commsCountdown = kCommsCountdownStart;
    m_commsTimer->start();
    receiveFile(Block::kData, false);
}

bool Q7FileTransfer::finish()
{
    // Nothing is resent for a transfer its caller has given up on.
    m_fileTimer->stop();
    m_commsTimer->stop();
    close();
    return m_blocks.fileDone;
}

void Q7FileTransfer::close()
{
    m_file.reset();
    m_fileBytes.clear();
}

void Q7FileTransfer::onBoardBlock(std::uint8_t type)
{
    m_commsCountdown = kCommsCountdownStart;
    receiveFile(type, false);
}

bool Q7FileTransfer::receiveFile(std::uint8_t type, bool isRetry)
{
    m_fileTimer->stop();
    if (m_handlers.progress)
        m_handlers.progress(static_cast<int>(m_fileSize), static_cast<int>(m_blocks.bytesWritten),
                            static_cast<int>(m_blocks.lastReported));
    if (m_receiver.rxFault()) {
        // A corrupted block: no acknowledgement, so the timer's resend asks for it again.
        m_fileTimer->start();
        fault(kFaultFileRxFault);
        return false;
    }
    if (isRetry) {
        m_receiver.reset(false);
        m_fileTimer->start();
        sendAck(m_blocks.resend());
        return false;
    }

    const BlockTransfer::Step step = m_blocks.onBlock(type);
    const Q7Frame& frame = m_codec.frame();
    if (step.storesData && m_file && frame.dataLen > 0) {
        const auto n = std::min<std::uint16_t>(frame.dataLen, Q7Frame::kDataSize);
        m_file->write(reinterpret_cast<const char*>(frame.data.data()), n);
        m_fileBytes.append(reinterpret_cast<const char*>(frame.data.data()), n);
        m_blocks.bytesWritten += n;
    }
    switch (step.end) {
    case BlockTransfer::End::BoardStop:
        close();
        return true;
    case BlockTransfer::End::EndOfFile:
        commit();
        return true;
    case BlockTransfer::End::None:
        break;
    }
    if (step.unknownBlock)
        fault(kFaultFileBlockType);

    m_receiver.reset(true);
    if (step.noAckExists)
        fault(kFaultFileNoAck);
    m_fileTimer->start();
    if (step.ack) {
        sendAck(*step.ack);
        m_blocks.acknowledged(step.ack->type);
    }
    return false;
}

void Q7FileTransfer::commit()
{
    // A record of the wrong length is no backup of this board: it must not replace a good file
    // already at the path. Otherwise the file takes the target's place only now; if that fails
    // the transfer failed.
    const bool rightLength =
        !m_requiredLength || *m_requiredLength == static_cast<qint64>(m_blocks.bytesWritten);
    if (rightLength && m_file && m_file->commit().ok) {
        m_blocks.fileDone = true;
        tellWholeFileObservers(m_file->fileName(), m_fileBytes);
    } else
        m_blocks.transferStop = true;
    close();
}

void Q7FileTransfer::sendAck(const BlockTransfer::Acknowledgement& ack)
{
    m_clock.delay(kAckPauseMs);
    // Built after the pause, so a frame that arrived meanwhile cannot leave its bytes in it;
    // stepped without running events, so none can arrive half way through.
    Q7Frame& frame = m_codec.frame();
    frame.kalderType = ack.type;
    frame.data.fill(0);
    const auto payload = ack.bytes();
    std::copy(payload.begin(), payload.end(), frame.data.begin());
    frame.dataLen = static_cast<std::uint16_t>(payload.size());
    frame.index = 0;
    frame.txState = 0;
    frame.status = 0;
    m_codec.transmitKalderFrame();
}

void Q7FileTransfer::fileTimerExpired()
{
    fault(kFaultFileTimer);
    if (m_blocks.timerExpired()) {
        // The resend is what recovers a corrupted block, so the fault it left must not hold it
        // back: waiting for a second expiry (14 s) would let the silent-transfer stop (11 s)
        // end the transfer first.
        m_receiver.clearRxFault();
        receiveFile(m_blocks.lastAck, true);
    }
}

void Q7FileTransfer::commsTimerExpired()
{
    const std::int32_t noted = m_commsCountdown--;
    if (noted <= 0)
        m_blocks.transferStop = true;
}
