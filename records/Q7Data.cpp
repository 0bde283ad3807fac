/*
 * Converts the totaliser values between named fields, an ordered float array and a little-endian
 * byte block in which value i starts at byte 4 × i.
 */
#include "records/Q7Data.h"

#include "records/ByteOrder.h"

namespace Q7Data {

std::array<float, Totalisers::kCount> Totalisers::values() const
{
    // This order sets each total's array index, and toBytes and fromValues both rely on it.
    return {ForwardTotal,     ReverseTotal,        NettTotal,       PeakForwardTotal, OffPeakForwardTotal,
            PeakReverseTotal, OffPeakReverseTotal, ForwardYTDTotal, ReverseYTDTotal,  NettYTDTotal};
}

Totalisers Totalisers::fromValues(const std::array<float, kCount>& v)
{
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
}

std::array<std::uint8_t, Totalisers::kBytes> Totalisers::toBytes() const
{
    std::array<std::uint8_t, kBytes> out{};
    const auto v = values();
    for (std::size_t i = 0; i < kCount; ++i)
        ByteOrder::writeLeF32(out, 4 * i, v[i]);
    return out;
}

std::optional<Totalisers> Totalisers::fromBytes(std::span<const std::uint8_t> bytes)
{
    // A block of any other length is rejected rather than partly read.
    if (bytes.size() != kBytes)
        return std::nullopt;
    std::array<float, kCount> v{};
    for (std::size_t i = 0; i < kCount; ++i)
        v[i] = ByteOrder::readLeF32(bytes, 4 * i);
    return fromValues(v);
}

} // namespace Q7Data
