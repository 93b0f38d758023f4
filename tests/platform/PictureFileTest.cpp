// Pictures in files: a 32-bit bitmap written by the program gives back every pixel with its
// transparency; bitmaps from elsewhere and other formats under a ".BMP" name still load.
#include "platform/qt/PictureFile.h"
#include "tests/support/RowName.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace corvane {
namespace {

// Reads four bytes at `at` as one number; callers must keep at + 4 within the array, which is why
// the header test first asserts the size before reading any field.
uint32_t le32(const QByteArray& b, int at) {
    uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4); // the machines built for are little-endian
    return v;
}

uint16_t le16(const QByteArray& b, int at) {
    uint16_t v = 0;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// A picture as the program draws its arrows and switch faces: transparent corners, an opaque
// middle and a half-transparent edge.
QImage drawnPicture(QImage::Format format, int width, int height) {
    // Drawn in ARGB32 and converted only at the end, so every case starts from the same pixels.
    // The one-pixel border stays transparent, the inside is opaque, and the top middle pixel is
    // half transparent. For 3x5, the inside is x=1, y=1..3, and (1,0) gets alpha 128. For 1x1,
    // neither loop runs and the single pixel stays transparent.
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x)
            img.setPixel(x, y, qRgba(200, 30 + x, 40 + y, 255));
    // Needs width > 2 so the half-transparent pixel is not a corner.
    if (width > 2 && height > 1)
        img.setPixel(width / 2, 0, qRgba(10, 20, 30, 128));
    return img.convertToFormat(format);
}

struct Case {
    const char* name;
    std::function<QImage()> picture;
};

// gtest's hook for printing a parameter: failures show the case's name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The cases cover both ARGB layouts, an odd width, the smallest picture, a picture with no alpha,
// and a colour table.
const Case kPictures[] = {
    {"argb", [] { return drawnPicture(QImage::Format_ARGB32, 16, 12); }},
    {"premultiplied", [] { return drawnPicture(QImage::Format_ARGB32_Premultiplied, 17, 9); }},
    {"odd size", [] { return drawnPicture(QImage::Format_ARGB32, 3, 5); }},
    {"one pixel", [] { return drawnPicture(QImage::Format_ARGB32, 1, 1); }},
    {"opaque", [] { return drawnPicture(QImage::Format_RGB32, 10, 10); }},
    {"indexed with a transparent colour", [] { return drawnPicture(QImage::Format_Indexed8, 8, 8); }},
};

class PictureFile : public ::testing::TestWithParam<Case> {
protected:
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_P(PictureFile, BitmapKeepsEveryPixelAndItsTransparency) {
    const QImage picture = GetParam().picture();
    // The expectation is the picture itself, converted to ARGB32, not the image drawnPicture began
    // with. Rounding from premultiplied storage, or alpha dropped by RGB32, is then already in
    // what the loaded file must match.
    const QImage expected = picture.convertToFormat(QImage::Format_ARGB32);
    // The name ends in ".BMP" like the files the program writes.
    const QString path = file("Skin_Picture_FLECHE_SERIAL.BMP");
    ASSERT_TRUE(saveBmpWithAlpha(picture, path));

    const QImage back = loadPictureFile(path);
    ASSERT_FALSE(back.isNull());
    ASSERT_EQ(back.size(), picture.size());
    EXPECT_TRUE(back.hasAlphaChannel());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(back.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
}

TEST_P(PictureFile, HeaderIsAVersion5BitmapWithAnAlphaMask) {
    const QImage picture = GetParam().picture();
    const QByteArray b = bmpWithAlpha(picture);
    ASSERT_GE(b.size(), 14 + 124);
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    EXPECT_EQ(le32(b, 2), static_cast<uint32_t>(b.size()));
    EXPECT_EQ(le32(b, 10), 14u + 124u); // pixels right after the headers
    EXPECT_EQ(le32(b, 14), 124u);       // BITMAPV5HEADER
    EXPECT_EQ(le32(b, 18), static_cast<uint32_t>(picture.width()));
    // A positive height means rows run bottom-up.
    EXPECT_EQ(le32(b, 22), static_cast<uint32_t>(picture.height())); // bottom-up
    EXPECT_EQ(le16(b, 26), 1);
    EXPECT_EQ(le16(b, 28), 32);
    EXPECT_EQ(le32(b, 30), 3u); // BI_BITFIELDS
    // The pixel data size is four bytes per pixel. For 16x12 that is 768 bytes, so the whole file
    // is 14 + 124 + 768 = 906 bytes, as checked two lines below.
    EXPECT_EQ(le32(b, 34), static_cast<uint32_t>(picture.width() * picture.height() * 4));
    // Red, green, blue, then alpha.
    EXPECT_EQ(le32(b, 54), 0x00FF0000u);
    EXPECT_EQ(le32(b, 58), 0x0000FF00u);
    EXPECT_EQ(le32(b, 62), 0x000000FFu);
    EXPECT_EQ(le32(b, 66), 0xFF000000u);
    EXPECT_EQ(b.size(), 14 + 124 + picture.width() * picture.height() * 4);
    // The first pixel of the file is the bottom left one, blue green red alpha.
    const QRgb bottomLeft = picture.convertToFormat(QImage::Format_ARGB32).pixel(0, picture.height() - 1);
    // The file stores blue, green, red, alpha. Read little-endian, these bytes give 0xAARRGGBB,
    // the same layout as QRgb, so the raw number compares directly.
    EXPECT_EQ(le32(b, 138), static_cast<uint32_t>(bottomLeft));
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureFile, ::testing::ValuesIn(kPictures), test::RowName());

TEST(PictureFileLoad, BitmapsFromElsewhereAndOtherFormatsUnderABmpName) {
    QTemporaryDir dir;
    const QImage picture = drawnPicture(QImage::Format_ARGB32, 12, 10);
    struct Format {
        const char* format;
        bool keepsAlpha;
    };
    // All three formats go under one ".BMP" name, so loading has to go by the content. A BMP
    // written by Qt's own writer is expected back with opaque corners, while PNG and ICO keep the
    // transparent corner.
    for (const Format& f : {Format{"BMP", false}, Format{"PNG", true}, Format{"ICO", true}}) {
        SCOPED_TRACE(f.format);
        const QString path = dir.filePath(QStringLiteral("Skin_Picture_PIC_MANUAL.BMP"));
        // Clears the previous format's file before the next one is written to the same path.
        QFile::remove(path);
        ASSERT_TRUE(picture.save(path, f.format));
        const QImage back = loadPictureFile(path);
        ASSERT_FALSE(back.isNull());
        // Compares colour only, masking the alpha. (5,5) is an inside, opaque pixel.
        EXPECT_EQ(back.pixel(5, 5) & 0xFFFFFFu, picture.pixel(5, 5) & 0xFFFFFFu);
        EXPECT_EQ(qAlpha(back.pixel(0, 0)), f.keepsAlpha ? 0 : 255);
    }
    // A missing file gives a null picture.
    EXPECT_TRUE(loadPictureFile(dir.filePath(QStringLiteral("missing.BMP"))).isNull());
}

TEST(PictureFileLoad, IconKeepsItsTransparency) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Skin_Icon_F_MAIN.ICO"));
    const QImage picture = drawnPicture(QImage::Format_ARGB32, 32, 32);
    ASSERT_TRUE(saveIcon(picture, path));
    const QImage back = loadPictureFile(path);
    ASSERT_EQ(back.size(), picture.size());
    // (0,0) is a transparent border pixel, and (10,10) is opaque and must come back exactly.
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    EXPECT_EQ(back.pixel(10, 10), picture.pixel(10, 10));
}

TEST(PictureFileSave, NullPictureWritesNothingAndAnOlderFileIsReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Skin_Button_B_SAVE.BMP"));
    // A null picture makes both writers return false, and no file is created.
    EXPECT_FALSE(saveBmpWithAlpha(QImage(), path));
    EXPECT_FALSE(saveIcon(QImage(), path));
    EXPECT_FALSE(QFile::exists(path));
    // An older, larger BMP is put in place first. The 6x4 size read back afterwards shows the new
    // file replaced it instead of failing or leaving it.
    ASSERT_TRUE(drawnPicture(QImage::Format_RGB32, 20, 20).save(path, "BMP"));
    ASSERT_TRUE(saveBmpWithAlpha(drawnPicture(QImage::Format_ARGB32, 6, 4), path));
    EXPECT_EQ(loadPictureFile(path).size(), QSize(6, 4));
}

} // namespace
} // namespace corvane
