/*
 * Tests InspectPicture on JPEG and BMP streams built byte by byte, expecting the format and size
 * back or nothing at all. Jpeg and Bitmap assemble a picture from a parts struct whose defaults
 * give a valid file, and each field changed from its default breaks or varies one thing. A few
 * malformed streams are built by hand. Describe turns each result into text, so a failing case
 * prints both sides readably.
 */
#include "tracker/ModulePlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using tracker::PictureFormat;
using tracker::PictureInfo;
using Bytes = std::vector<std::uint8_t>;

// Keeps only the low byte of each value.
void Append(Bytes& out, std::initializer_list<int> bytes) {
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

// Big-endian, as JPEG lengths and sizes are stored: 420 gives 0x01 0xA4.
void Be16(Bytes& out, int value) { Append(out, {(value >> 8) & 0xFF, value & 0xFF}); }

// Little-endian, as BMP fields are stored.
void Le16(Bytes& out, std::uint32_t value) { Append(out, {int(value & 0xFF), int((value >> 8) & 0xFF)}); }

void Le32(Bytes& out, std::uint32_t value) {
    // Low half first, so 0x11223344 becomes 44 33 22 11.
    Le16(out, value & 0xFFFF);
    Le16(out, value >> 16);
}

// A marker segment: FF, marker, big-endian length (counting itself), payload.
void Segment(Bytes& out, int marker, const Bytes& payload, int length = -1) {
    Append(out, {0xFF, marker});
    // An explicit length lets a test write a segment whose declared size disagrees with its
    // payload.
    Be16(out, length >= 0 ? length : static_cast<int>(payload.size()) + 2);
    out.insert(out.end(), payload.begin(), payload.end());
}

Bytes FrameHeader(int width, int height) {
    // Precision 8, then height before width, then one component with sampling 0x11 and table 0.
    Bytes payload = {8};
    Be16(payload, height);
    Be16(payload, width);
    Append(payload, {1, 1, 0x11, 0});
    return payload;
}

// Scan header for one component, spectral range 0 to 63.
const Bytes kScanHeader = {1, 1, 0, 0, 63, 0};
const Bytes kApp0 = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};

struct JpegParts {
    // The defaults give a valid baseline JPEG of 420x256.
    int width = 420;
    int height = 256;
    int frameMarker = 0xC0;
    bool scanFirst = false;
    bool endMarker = true;
};

Bytes Jpeg(const JpegParts& parts) {
    Bytes out = {0xFF, 0xD8};
    Segment(out, 0xE0, kApp0);
    // Puts a scan ahead of the frame header when asked.
    if (parts.scanFirst) Segment(out, 0xDA, kScanHeader);
    Segment(out, 0xC4, {0x00, 0xFF, 0xD9});  // table bytes that look like markers are skipped
    // frameMarker picks the frame type; 0xC4 here yields a second table segment and no frame at
    // all.
    Segment(out, parts.frameMarker, FrameHeader(parts.width, parts.height));
    Segment(out, 0xDA, kScanHeader);
    Append(out, {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56});  // entropy data with a stuffed byte and a restart
    // Leaving out the end marker makes the stream unterminated.
    if (parts.endMarker) Append(out, {0xFF, 0xD9});
    return out;
}

struct BitmapParts {
    std::int32_t width = 3;
    std::int32_t height = 2;
    std::uint32_t headerSize = 40;
    std::uint32_t planes = 1;
    std::uint32_t bitCount = 24;
    int pixelBytesMissing = 0;
    std::uint32_t extraOffset = 0;
};

Bytes Bitmap(const BitmapParts& parts) {
    // A negative height means top-down rows; the value is widened to 64 bits before negation, so
    // INT32_MIN does not overflow.
    const std::uint32_t rows = static_cast<std::uint32_t>(parts.height < 0 ? -static_cast<std::int64_t>(parts.height) : parts.height);
    // Rows are padded to 4 bytes: 3 pixels at 24 bits is 72 bits, and (72 + 31) / 32 * 4 = 12
    // bytes.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(parts.width) * parts.bitCount + 31) / 32 * 4;
    // Pixels start after the 14-byte file header, the info header and any gap: 54 by default.
    const std::uint32_t offset = 14 + parts.headerSize + parts.extraOffset;
    Bytes out = {'B', 'M'};
    // File size field: 54 + 12 * 2 = 78 for the defaults.
    Le32(out, offset + rowBytes * rows);
    Le32(out, 0);
    Le32(out, offset);
    Le32(out, parts.headerSize);
    // A 12-byte header holds width, height, planes and bit count as 16-bit fields.
    if (parts.headerSize == 12) {
        Le16(out, static_cast<std::uint32_t>(parts.width));
        Le16(out, static_cast<std::uint32_t>(parts.height));
        Le16(out, parts.planes);
        Le16(out, parts.bitCount);
    } else {
        Le32(out, static_cast<std::uint32_t>(parts.width));
        Le32(out, static_cast<std::uint32_t>(parts.height));
        Le16(out, parts.planes);
        Le16(out, parts.bitCount);
        out.resize(14 + std::max<std::uint32_t>(parts.headerSize, 16), 0);  // compression 0 and the rest
    }
    // Pixel bytes are filled with 0x5A, and dropping pixelBytesMissing from the end makes the file
    // shorter than its header says.
    out.resize(offset + rowBytes * rows - parts.pixelBytesMissing, 0x5A);
    return out;
}

// nullopt prints as "nothing", a result as e.g. "JPEG 420x256".
std::string Describe(const std::optional<PictureInfo>& info) {
    if (!info) return "nothing";
    return std::string(info->format == PictureFormat::Jpeg ? "JPEG " : "bitmap ") + std::to_string(info->width) +
           "x" + std::to_string(info->height);
}

TEST(InspectPicture, ReadsTheSizeOrRefusesTheHeader) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<PictureInfo> expected;
    };
    Bytes fill = Jpeg({});
    fill.insert(fill.begin() + 2, {0xFF, 0xFF});  // fill bytes before a marker
    Bytes stray = Jpeg({});
    // A zero right after the start marker, where a segment's FF should be.
    stray.insert(stray.begin() + 2, 0x00);
    Bytes overlong = {0xFF, 0xD8};
    // APP0 claims 200 bytes, far more than follow.
    Segment(overlong, 0xE0, kApp0, 200);
    Append(overlong, {0xFF, 0xD9});
    Bytes tooShortLength = {0xFF, 0xD8};
    // A declared length of 1 is below the two bytes the length field itself takes.
    Segment(tooShortLength, 0xE0, {}, 1);
    Append(tooShortLength, {0xFF, 0xD9});
    Bytes shortFrame = {0xFF, 0xD8};
    Segment(shortFrame, 0xC0, {8, 0, 1, 0, 1}, 6);  // a header one byte short of its width
    Segment(shortFrame, 0xDA, kScanHeader);
    Append(shortFrame, {0xFF, 0xD9});
    Bytes twoFrames = {0xFF, 0xD8};
    // Two frame headers in one picture are refused, whatever their sizes.
    Segment(twoFrames, 0xC0, FrameHeader(4, 4));
    Segment(twoFrames, 0xC0, FrameHeader(8, 8));
    Segment(twoFrames, 0xDA, kScanHeader);
    Append(twoFrames, {0xFF, 0xD9});

    Bytes mostNegative = Bitmap({});
    // Bytes 22 to 25 hold the height: 14 file-header bytes, 4 of header size and 4 of width come
    // first.
    for (int i = 0; i < 4; ++i) mostNegative[22 + i] = i == 3 ? 0x80 : 0x00;  // height INT32_MIN

    // A JPEG height of 32768 is still accepted while 40000 is refused, and a 1-bit bitmap 1 << 20
    // pixels wide is refused.
    const Case cases[] = {
        {"baseline JPEG", Jpeg({}), PictureInfo{PictureFormat::Jpeg, 420, 256}},
        {"progressive JPEG", Jpeg({.width = 1, .height = 32768, .frameMarker = 0xC2}),
         PictureInfo{PictureFormat::Jpeg, 1, 32768}},
        {"absurd height", Jpeg({.height = 40000}), std::nullopt},
        {"fill bytes", fill, PictureInfo{PictureFormat::Jpeg, 420, 256}},
        {"no end marker", Jpeg({.endMarker = false}), std::nullopt},
        {"scan before frame", Jpeg({.scanFirst = true}), std::nullopt},
        {"no frame at all (C4 is not one)", Jpeg({.frameMarker = 0xC4}), std::nullopt},
        {"zero width", Jpeg({.width = 0}), std::nullopt},
        {"zero height", Jpeg({.height = 0}), std::nullopt},
        {"stray byte between segments", stray, std::nullopt},
        {"segment longer than the data", overlong, std::nullopt},
        {"segment length below two", tooShortLength, std::nullopt},
        {"short frame header", shortFrame, std::nullopt},
        {"two frame headers", twoFrames, std::nullopt},
        {"start and end only", {0xFF, 0xD8, 0xFF, 0xD9}, std::nullopt},

        {"24-bit bitmap", Bitmap({}), PictureInfo{PictureFormat::Bitmap, 3, 2}},
        {"4-bit bitmap", Bitmap({.width = 5, .height = 3, .bitCount = 4}), PictureInfo{PictureFormat::Bitmap, 5, 3}},
        {"top-down bitmap", Bitmap({.height = -2}), PictureInfo{PictureFormat::Bitmap, 3, 2}},
        {"core header", Bitmap({.headerSize = 12}), PictureInfo{PictureFormat::Bitmap, 3, 2}},
        {"version 5 header", Bitmap({.headerSize = 124}), PictureInfo{PictureFormat::Bitmap, 3, 2}},
        {"gap before the pixels", Bitmap({.extraOffset = 64}), PictureInfo{PictureFormat::Bitmap, 3, 2}},
        {"one pixel byte missing", Bitmap({.pixelBytesMissing = 1}), std::nullopt},
        {"unknown header size", Bitmap({.headerSize = 20}), std::nullopt},
        {"two planes", Bitmap({.planes = 2}), std::nullopt},
        {"3 bits a pixel", Bitmap({.bitCount = 3}), std::nullopt},
        {"zero width", Bitmap({.width = 0}), std::nullopt},
        {"absurd width", Bitmap({.width = 1 << 20, .height = 1, .bitCount = 1}), std::nullopt},
        {"most negative height", mostNegative, std::nullopt},

        {"empty", {}, std::nullopt},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, std::nullopt},
        {"bitmap signature only", {'B', 'M'}, std::nullopt},
        {"JPEG signature only", {0xFF, 0xD8}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto info = tracker::InspectPicture(c.bytes);
        // Compared as text so a mismatch shows both results.
        EXPECT_EQ(Describe(info), Describe(c.expected)) << c.what;
    }
}

}  // namespace
