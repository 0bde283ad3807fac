// Structures, record and log files: the requests that start a transfer and what they keep.
#include "link/Q7Port.h"

#include "platform/Clock.h"
#include "platform/Operator.h"
#include "link/Q7Protocol.h"
#include "link/TVaComm.h"

#include <QFile>

#include <algorithm>
#include <limits>

using namespace Q7Protocol;

// ---- structures --------------------------------------------------------------------------------

bool Q7Port::getStucture(std::uint8_t id)
{
    // Clears the abort flag and any half-collected frame, then makes up to three attempts. Each
    // attempt rebuilds the one-byte request because sendKalderFrame hands the reply back in the
    // same buffer and length.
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
    // Reply data starts after two bytes, the accepted byte and the echoed command, so a reply of
    // two bytes or fewer copies nothing. An id beyond the known structures is still requested, but
    // its reply is dropped.
    if (id < structures.size()) {
        // Structure 1 is larger than any reply; copy only what came, the rest keeps its content.
        const std::size_t came = length > 2 ? length - 2u : 0u;
        // For example, a 40-byte area and a reply length of 30 copy 28 bytes, and bytes 28 to 39
        // keep what they held.
        const std::size_t n = std::min(structures[id].size(), came);
        std::copy_n(buffer.begin() + 2, n, structures[id].begin());
        // A fresh Status record also refreshes the board clock and its offset from the PC clock.
        if (id == Structures::wireId(StructureId::Status))
            loadStatusValues();
    }
    return true;
}

// Only a writable structure at its declared size is sent. The request is the id followed by the
// whole area, so its length is the size plus one.
bool Q7Port::putStucture(std::uint8_t id)
{
    if (id >= Structures::kCount || !Structures::isWritable(static_cast<StructureId>(id)))
        return false;
    // The board takes a record only at its own length; an area a caller resized would go out
    // short or long (or not fit the request at all).
    if (structures[id].size() != Structures::kSizes[id])
        return false;
    m_abortFlag = false;
    // Each of the three attempts first sends a null command and waits 50 ticks before the put. If
    // the null command fails, that attempt skips the put.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Rebuilt inside the loop, so every attempt sends the same bytes whatever an earlier
        // attempt left in buffer and length.
        RequestBuffer buffer{};
        buffer[0] = id;
        std::copy(structures[id].begin(), structures[id].end(), buffer.begin() + 1);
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
    // Bytes 2 to 7 of the Status record hold the board's timestamp, which is kept as a TDateTime.
    const auto status = std::span<const std::uint8_t>(structure(StructureId::Status));
    m_boardClock = Q7Data::encodeTDateTime(Q7Data::decodeTimestamp(status.subspan<2, 6>()));
    // The offset is board minus PC, so it is positive when the board is ahead. For example, board
    // 12:00:05 and PC 12:00:03.600 give 1400 ms, which rounds to 1 s.
    const QDateTime pc = m_clock.currentDateTime();
    // The board keeps whole seconds; the PC's milliseconds are rounded away, not truncated.
    m_clockOffsetSeconds =
        static_cast<std::int32_t>(qRound64(pc.msecsTo(m_boardClock.toDateTime()) / 1000.0));
}

// ---- record and log files ----------------------------------------------------------------------

bool Q7Port::getRecordFile(std::uint8_t command, const QString& path, StructureId id)
{
    // The command goes out with an empty request and file mode off. The file is then received
    // under a required length equal to the structure's size.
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
    // The required length applies only to this getFile call and is cleared even when the transfer
    // fails, so later transfers are not held to it.
    m_files.requireLength(size);
    const bool received = getFile(path);
    m_files.requireLength(std::nullopt);
    if (!received)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file on disk is checked again, and a file of the wrong length leaves the structure
    // untouched.
    if (file.size() != size)
        return false;
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return false;
    // Only at this point is the structure replaced, taking the file's length.
    target.assign(bytes.begin(), bytes.end());
    return true;
}

// Each of these three wrappers pairs a file command with the structure its content replaces.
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
    // The buffer starts zeroed, so the byte after the name is the NUL counted in length. For
    // example, the name "AB" gives a length of 3.
    std::copy(name.begin(), name.end(), buffer.begin());
    std::uint16_t length = static_cast<std::uint16_t>(name.size() + 1);
    if (!sendKalderFrame(Command::kLogFile, buffer, length, 120))
        return false;
    return getFile(path);
}

bool Q7Port::getRTLogFile(const QByteArray& /*not sent*/, const QString& path, bool mode, std::uint8_t logId,
                          const Q7Data::sTimestamp* first, const Q7Data::sTimestamp* last)
{
    // The request is 13 bytes: the log id, then the first and last timestamps encoded at offsets 1
    // and 7, six bytes each. first and last must both point at timestamps.
    resetRxTxFrame(true);
    m_files.setFileMode(mode);
    m_abortFlag = false;
    RequestBuffer buffer{};
    buffer[0] = logId;
    const auto from = Q7Data::encodeTimestamp(*first);
    const auto to = Q7Data::encodeTimestamp(*last);
    std::copy(from.begin(), from.end(), buffer.begin() + 1);
    std::copy(to.begin(), to.end(), buffer.begin() + 7);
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
    // Success needs the reply to start with kAccepted and echo the command. Bytes 2 to 7 and 8 to
    // 13 then decode into first and last, and on any failure neither output is written.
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
    // The flag parameter is unused. There are up to four attempts, each flushing the comms buffers
    // and clearing the frame first. A TVaCommError thrown inside is shown and returns false.
    try {
        bool replied = false;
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
        // After the reply, the code waits 100 ticks before the block transfer begins.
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
    // If the file cannot be opened, no block is requested. Otherwise the wait lasts until the file
    // layer reports that the transfer has ended.
    if (!m_files.open(path))
        return false;
    try {
        m_files.requestFirstBlock();
        // The comms timer ends a transfer the board has left, so the wait needs no deadline.
        waitForTraffic(std::numeric_limits<std::int64_t>::max(), [this] { return m_files.ended(); });
    } catch (const TVaCommError& e) {
        showError(e.text());
    }
    // finish runs even after a comms error, so its result decides the return value.
    return m_files.finish();
}
