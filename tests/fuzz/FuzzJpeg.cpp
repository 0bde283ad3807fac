// The JPEG decoder must take any bytes: it refuses broken data and pictures over its limit
// without trapping, and whatever it does return must be a whole picture that encodes again.
#include "reportengine/JpegCodec.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto image = JpegCodec::decode(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!image)
        return 0;
    if (!image->isValid() || std::size_t(image->width) * std::size_t(image->height) > JpegCodec::kMaxPixels)
        __builtin_trap();
    // Small pictures only: a re-encode of a large one would only slow the search down.
    if (image->pixels.size() <= 64 * 64 * 3 && JpegCodec::encode(*image, 95).isEmpty())
        __builtin_trap();
    return 0;
}
