/*
 * Reads a block of registers through the port, retrying until one reply holds every byte asked
 * for, and returns only those register bytes.
 */
#include "link/RegisterBlock.h"

#include "link/Q7Port.h"
#include "records/Registers.h"

namespace {
// Seconds each attempt waits for its reply.
constexpr std::uint16_t kReplyTimeout = 5;
} // namespace

std::optional<std::vector<std::uint8_t>> readRegisterBlock(Q7Port& port, std::uint16_t start,
                                                           std::uint16_t count, int attempts)
{
    const std::size_t bytes = Registers::byteCount(count);
    // Zero or negative attempts return nullopt without reading at all.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        Q7Port::RequestBuffer buffer{};
        std::uint16_t length = 0;
        // The reply's leading byte count is skipped, so a whole reply needs 1 + bytes; the size
        // check keeps the copy inside the fixed buffer.
        if (port.readRegisters(start, count, buffer, length, kReplyTimeout) && length >= 1 + bytes &&
            1 + bytes <= buffer.size())
            return std::vector<std::uint8_t>(buffer.begin() + 1,
                                             buffer.begin() + 1 + static_cast<std::ptrdiff_t>(bytes));
    }
    return std::nullopt;
}
