/*
 * Writes pictures as files and reads them back: bmpWithAlpha builds a 32-bit BMP with a V5 header
 * in memory so alpha is kept, and saveIcon encodes ICO through Qt. Both savers hand their bytes to
 * writeBytes. loadPictureFile reads a regular file up to kMaxPictureFileBytes and lets
 * QImageReader pick the format from the bytes.
 */
#include "platform/qt/PictureFile.h"

#include "platform/Drive.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace corvane {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kV5HeaderSize = 124;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kLcsSrgb = 0x73524742; // 'sRGB'
constexpr uint32_t kLcsGmImages = 4;

void put16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void put32(QByteArray& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

bool writeBytes(const QByteArray& bytes, const QString& path, QString* error) {
    // An empty buffer stands for every earlier failure (null picture, too large, encoder error),
    // so the caller gets one message for all of them.
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("no picture to write");
        return false;
    }
    return writeFileAtomically(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), error);
}

} // namespace

QByteArray bmpWithAlpha(const QImage& picture) {
    if (picture.isNull())
        return {};
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const uint64_t width = static_cast<uint64_t>(image.width());
    const uint64_t height = static_cast<uint64_t>(image.height());
    // Computed in 64 bits so width times height cannot wrap; e.g. 2×3 pixels give 24 bytes and,
    // with the 138-byte offset, a 162-byte file.
    const uint64_t pixelBytes = width * height * 4;
    const uint64_t offset = kFileHeaderSize + kV5HeaderSize;
    // The whole file must stay within the signed 32-bit range, which keeps the uint32 header
    // fields and the reserve size exact.
    if (image.isNull() || pixelBytes + offset > std::numeric_limits<int32_t>::max())
        return {};
    QByteArray out;
    out.reserve(static_cast<qsizetype>(offset + pixelBytes));
    // BITMAPFILEHEADER
    out.append("BM", 2);
    put32(out, static_cast<uint32_t>(offset + pixelBytes));
    put32(out, 0);
    put32(out, static_cast<uint32_t>(offset));
    // BITMAPV5HEADER
    put32(out, kV5HeaderSize);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height)); // positive: bottom-up rows
    put16(out, 1);                             // planes
    put16(out, 32);                            // bits a pixel
    put32(out, kBiBitfields);
    put32(out, static_cast<uint32_t>(pixelBytes));
    put32(out, static_cast<uint32_t>(std::max(0, image.dotsPerMeterX())));
    put32(out, static_cast<uint32_t>(std::max(0, image.dotsPerMeterY())));
    put32(out, 0); // colours used
    put32(out, 0); // colours important
    // The red, green, blue and alpha masks, matching the 0xAARRGGBB words written below.
    put32(out, 0x00FF0000);
    put32(out, 0x0000FF00);
    put32(out, 0x000000FF);
    put32(out, 0xFF000000);
    put32(out, kLcsSrgb);
    out.append(QByteArray(36 + 12, '\0')); // end points and gamma: unused with sRGB
    put32(out, kLcsGmImages);
    put32(out, 0); // profile data
    put32(out, 0); // profile size
    put32(out, 0); // reserved
    // Each pixel 0xAARRGGBB, little-endian: blue, green, red, alpha.
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            put32(out, row[x]);
    }
    return out;
}

bool saveBmpWithAlpha(const QImage& picture, const QString& path, QString* error) {
    return writeBytes(bmpWithAlpha(picture), path, error);
}

bool saveIcon(const QImage& picture, const QString& path, QString* error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.isNull() && !picture.save(&buffer, "ICO"))
        bytes.clear();
    return writeBytes(bytes, path, error);
}

QImage loadPictureFile(const QString& path) {
    const FileRead read = readRegularFile(path, kMaxPictureFileBytes);
    if (read.status != FileRead::Status::Read)
        return {};
    // fromRawData does not copy; read stays alive until the image has been decoded and returned.
    QByteArray bytes = QByteArray::fromRawData(read.bytes.data(), static_cast<qsizetype>(read.bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true); // the format from the data, whatever the extension
    return reader.read();
}

} // namespace corvane
