#pragma once

#include "reportengine/PagedDocument.h"

#include <QByteArray>

#include <cstddef>
#include <optional>

// JPEG through libjpeg, so that the quality a report's pictures are stored with is ours to
// choose rather than a toolkit's.
namespace JpegCodec {

// The report decodes only its template's logo (312 x 100, printed 31.2 x 10 mm); a megapixel
// would print that cell at over 1,200 dpi, so a header claiming more is broken or hostile.
inline constexpr std::size_t kMaxPixels = 1 << 20;

// Grey and RGB pictures; CMYK and other colour spaces come back as RGB. Nothing on broken data
// or on a picture of more than kMaxPixels.
std::optional<RasterImage> decode(const QByteArray& jpeg);
// Baseline DCT at the given quality (1..100). Same pixels, same bytes, every time.
QByteArray encode(const RasterImage& image, int quality);

} // namespace JpegCodec
