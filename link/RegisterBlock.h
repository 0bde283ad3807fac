#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class Q7Port;

// The register bytes (after the reply's byte count) of the first whole reply to up to `attempts`
// reads of `count` registers from `start`, or nullopt. A reply shorter than the registers asked
// for is a failed attempt: decoded, its missing bytes would pass for zeros in a total or a
// version.
std::optional<std::vector<std::uint8_t>> readRegisterBlock(Q7Port& port, std::uint16_t start,
                                                           std::uint16_t count, int attempts);
