/*
 * Reads and writes the calibration record's indexed float arrays, each entry 4 bytes wide at a
 * fixed base offset.
 */
#include "records/CalRecord.h"

#include <stdexcept>

namespace {

// Checks the index before any byte is touched, so a bad index throws instead of reading a
// neighbouring field.
std::size_t entry(std::size_t base, int index, int count)
{
    if (index < 0 || index >= count)
        throw std::out_of_range("record entry index out of range");
    return base + 4 * static_cast<std::size_t>(index);
}

} // namespace

float CalRecord::tubeSelect(int index) const
{
    return f32(entry(20, index, kTubeSelects));
}

float CalRecord::tubeFactor(int index) const
{
    return f32(entry(32, index, kTubeFactors));
}

float CalRecord::tubeZero(int index) const
{
    return f32(entry(48, index, kTubeZeros));
}

float CalRecord::currentOutputSpan(int index) const
{
    // Index 1 reads offset 72; the offset array follows at 76 with the same count.
    return f32(entry(68, index, kCurrentOutputs));
}

float CalRecord::currentOutputOffset(int index) const
{
    return f32(entry(76, index, kCurrentOutputs));
}

void CalRecord::setTubeFactor(int index, float v)
{
    setF32(entry(32, index, kTubeFactors), v);
}

void CalRecord::setTubeZero(int index, float v)
{
    setF32(entry(48, index, kTubeZeros), v);
}
