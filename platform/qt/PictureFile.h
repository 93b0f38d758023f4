#pragma once
// Pictures kept in files by the program's windows. A ".BMP" picture that must keep its
// transparency is written as a 32-bit bitmap with an alpha mask (a version 5 header with
// BI_BITFIELDS): Qt reads the alpha of such a file, but its own BMP writer writes 24 bits and
// drops it. Reading recognises the format from the data, so a file holding another format
// under a ".BMP" name, or a plain 24-bit bitmap from elsewhere, loads as well.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace corvane {

// The bytes of a 32-bit BMP file of the picture: straight (not premultiplied) alpha, rows
// from the bottom up. Empty for a null picture or one too large for the format.
QByteArray bmpWithAlpha(const QImage& picture);

// Writes the picture as a 32-bit BMP with its alpha, replacing the file at once (a temporary
// file renamed over it). False when the picture is null or the file cannot be written; *error
// then says why.
bool saveBmpWithAlpha(const QImage& picture, const QString& path, QString* error = nullptr);

// Writes the picture as an icon file (ICO data), replacing the file at once.
bool saveIcon(const QImage& picture, const QString& path, QString* error = nullptr);

// The largest picture file read (far above any picture a window shows).
constexpr long long kMaxPictureFileBytes = 64LL * 1024 * 1024;

// Reads a picture file whatever its name ends with; a null picture when it is not one. It is
// read as every file of the drive is (readRegularFile): a FIFO or a device at the name is never
// waited for, a file past kMaxPictureFileBytes is not read.
QImage loadPictureFile(const QString& path);

} // namespace corvane
