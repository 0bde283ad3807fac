#pragma once

#include "link/BlockTransfer.h"
#include "link/Q7FrameCodec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class LinkTimer;
class Q7ReceiveEngine;
class WholeFileWriter;

// The PC's side of a board-driven file transfer over a link: the blocks the receive engine
// hands over go to a temporary file beside the target, each answered by the acknowledgement
// BlockTransfer decides on, and the file replaces the target only when the board signals its
// end. Two timers keep it going: the file-transfer timer resends the last acknowledgement of a
// block that went missing, the comms timer stops a transfer the board has left.
//
// The caller opens the file, asks for the first block, lets events run until ended(), then
// finishes; the waiting is the caller's, so the transfer runs without a port in a test.
class Q7FileTransfer
{
public:
    static constexpr int kFileTransferTimerMs = 7000;
    static constexpr int kCommsTimerMs = 1000;

    struct Handlers
    {
        Q7FrameCodec::FaultSink fault;
        std::function<void(int size, int downloaded, int temp)> progress;
    };

    Q7FileTransfer(Clock& clock, Q7FrameCodec& codec, Q7ReceiveEngine& receiver, Handlers handlers);
    ~Q7FileTransfer();

    // A new transfer into `path`: false (and a fault) when the file cannot be created.
    bool open(const QString& path);
    // Starts the board streaming by answering the request's reply as if it were a first block.
    void requestFirstBlock();
    bool ended() const { return m_blocks.fileDone || m_blocks.transferStop; }
    // Stops the timers and drops an uncommitted file; true when the target now holds the file.
    bool finish();

    // A file block the receive engine took from the board; it also keeps the comms stop away.
    void onBoardBlock(std::uint8_t type);
    bool receiveFile(std::uint8_t type, bool isRetry);
    void stop() { m_blocks.transferStop = true; }

    // Windowed mode (acknowledgements every few blocks) for the next transfer.
    void setFileMode(bool windowed) { m_blocks.fileMode = windowed; }
    // Set while a record file is fetched: the only length the transfer may commit.
    void requireLength(std::optional<qint64> length) { m_requiredLength = length; }
    // The size a log transfer's first reply announced, for the progress.
    void announceSize(std::uint32_t size) { m_fileSize = size; }
    std::uint32_t fileSize() const { return m_fileSize; }
    std::int32_t commsCountdown() const { return m_commsCountdown; }

    // The block protocol's state, under the names it gives it.
    BlockTransfer& blocks() { return m_blocks; }
    const BlockTransfer& blocks() const { return m_blocks; }

    void fileTimerExpired();
    void commsTimerExpired();
    LinkTimer& fileTimer() { return *m_fileTimer; }
    LinkTimer& commsTimer() { return *m_commsTimer; }

private:
    void sendAck(const BlockTransfer::Acknowledgement& ack);
    void close();
    void commit();
    void fault(unsigned short line);

    Clock& m_clock;
    Q7FrameCodec& m_codec;
    Q7ReceiveEngine& m_receiver;
    Handlers m_handlers;
    std::unique_ptr<LinkTimer> m_fileTimer;
    std::unique_ptr<LinkTimer> m_commsTimer;
    BlockTransfer m_blocks;
    std::uint32_t m_fileSize = 0;
    std::int32_t m_commsCountdown = 0;
    std::unique_ptr<WholeFileWriter> m_file;
    QByteArray m_fileBytes; // what m_file holds so far, for the observers of files written
    std::optional<qint64> m_requiredLength;
};
