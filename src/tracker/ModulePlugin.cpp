/*
 * Loads a board description plug-in, a shared library whose name is built from two product bytes,
 * and reads an XML description and a picture out of its exports. Load turns the bytes into a file
 * name under a folder, and LoadFile opens that file. The constructor then looks up the three
 * exports once, and the read methods check each one for null before calling it. ReadDescription
 * calls GetModuleInfo twice, first for the size and then for the text, and parses the result.
 * ReadPicture gets an id, copies that picture's bytes and accepts them only when InspectPicture
 * finds a complete JPEG or bitmap, while ListModulePluginProducts scans a folder for files spelled
 * the way ModulePluginFileName spells them.
 */
#include "ModulePlugin.h"

#include "platform/DynamicLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace tracker {

namespace {

// Together with four hex digits these give a name of exactly 14 + 4 + 3 = 21 characters, the only
// length ListModulePluginProducts accepts.
constexpr std::string_view kPrefix = "KestrovaModule";
constexpr std::string_view kSuffix = ".so";

// Pictures larger than this on either side are taken for damaged headers.
constexpr std::int64_t kMaxPictureSide = 32768;

// Lower-case a to f are refused, so "KestrovaModule32e2.so" is not listed; this matches the
// upper-case digits that "%02X" produces.
bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Does no bounds check of its own, so callers first make sure at + 1 is inside the span. The bytes
// 0x01 0x2C give 300.
std::uint32_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1];
}

std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

// Two little-endian halves, low half first: the bytes 10 00 00 00 give 16.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

// Reads the same four bytes as a signed value, so 38 FF FF FF gives -200, as a bitmap's top-down
// height does.
std::int32_t Le32Signed(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(Le32(b, at));
}

bool PlausibleSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

bool IsStartOfFrame(std::uint8_t marker) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments up to the first scan; the frame header before it
// gives the size. The data must end with the end-of-image marker, which a
// truncated picture lacks.
std::optional<PictureInfo> InspectJpeg(std::span<const std::uint8_t> b) {
    const std::size_t n = b.size();
    // Requires the start-of-image marker at the front and the end-of-image marker as the very last
    // two bytes, so at least 4 bytes.
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[n - 2] != 0xFF || b[n - 1] != 0xD9) return std::nullopt;
    std::optional<PictureInfo> frame;
    std::size_t pos = 2;
    while (pos < n) {
        // Every segment starts with 0xFF; any other byte here means a length field led the walk
        // astray.
        if (b[pos] != 0xFF) return std::nullopt;
        while (pos < n && b[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= n) return std::nullopt;
        const std::uint8_t marker = b[pos++];
        // Restart markers and 0x01 stand alone, so the walk goes straight on to the next marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length follows
        // 0x00 only follows 0xFF inside scan data, and a second start or an end before any scan
        // means a broken stream.
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9) return std::nullopt;
        if (pos + 2 > n) return std::nullopt;
        // The length counts its own two bytes but not the marker, so pos + length is where the
        // next marker starts: FF E0 00 10 skips 16 bytes from the length field.
        const std::size_t length = Be16(b, pos);
        if (length < 2 || pos + length > n) return std::nullopt;
        // Returns nothing when no frame header came before the scan.
        if (marker == 0xDA) return frame;  // the scan starts; the frame header must have come first
        if (IsStartOfFrame(marker)) {
            // length, precision, height, width
            if (length < 7 || frame) return std::nullopt;
            // The check for 7 keeps the height at pos + 3 and the width at pos + 5 inside the
            // segment, which the earlier check already keeps inside the data.
            const std::int64_t height = Be16(b, pos + 3);
            const std::int64_t width = Be16(b, pos + 5);
            if (!PlausibleSize(width, height)) return std::nullopt;
            frame = PictureInfo{PictureFormat::Jpeg, static_cast<int>(width), static_cast<int>(height)};
        }
        pos += length;
    }
    return std::nullopt;
}

// File header (14 bytes) and the core (12 bytes) or the longer information
// header; uncompressed pixel data must be there in full.
std::optional<PictureInfo> InspectBitmap(std::span<const std::uint8_t> b) {
    constexpr std::size_t kFileHeader = 14;
    const std::size_t n = b.size();
    // Needs at least 18 bytes, so that the header size at offsets 14 to 17 can be read.
    if (n < kFileHeader + 4 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    const std::uint64_t pixelOffset = Le32(b, 10);
    const std::uint64_t headerSize = Le32(b, 14);
    // 12 is the core header; 40 and more covers the information header and its longer forms, and
    // every size in between is refused.
    if (headerSize != 12 && headerSize < 40) return std::nullopt;
    // The 64-bit sums cannot wrap. The pixel data must begin after the headers and before the end
    // of the data.
    if (kFileHeader + headerSize > n || pixelOffset < kFileHeader + headerSize || pixelOffset >= n) return std::nullopt;

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = 0;
    // The core header holds unsigned 16-bit sides and the longer one signed 32-bit sides, so a
    // negative width fails PlausibleSize below.
    if (headerSize == 12) {
        width = Le16(b, 18);
        height = Le16(b, 20);
        planes = Le16(b, 22);
        bitCount = Le16(b, 24);
    } else {
        width = Le32Signed(b, 18);
        height = Le32Signed(b, 22);
        height = height < 0 ? -height : height;  // negative: rows stored top-down
        planes = Le16(b, 26);
        bitCount = Le16(b, 28);
        compression = Le32(b, 30);
    }
    if (!PlausibleSize(width, height) || planes != 1) return std::nullopt;
    switch (bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return std::nullopt;
    }
    constexpr std::uint32_t kRgb = 0;
    constexpr std::uint32_t kBitFields = 3;
    // Only uncompressed and bit-field pixels have a length that follows from the header;
    // compressed data is accepted without a length check.
    if (compression == kRgb || compression == kBitFields) {
        // Rows are padded to 4 bytes. Width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes a
        // row, so 10 rows need pixelOffset + 320 bytes.
        const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
        if (pixelOffset + rowBytes * static_cast<std::uint64_t>(height) > n) return std::nullopt;
    }
    return PictureInfo{PictureFormat::Bitmap, static_cast<int>(width), static_cast<int>(height)};
}

std::string DescribeSize(std::uint32_t size) { return std::to_string(size) + " bytes"; }

}  // namespace

// "%02X" writes each byte as two upper-case hex digits, and the five-byte buffer holds the four
// digits and the NUL: 0x32 0xE2 gives "KestrovaModule32E2.so".
std::string ModulePluginFileName(std::uint8_t productHigh, std::uint8_t productLow) {
    char product[5];
    std::snprintf(product, sizeof product, "%02X%02X", productHigh, productLow);
    return std::string(kPrefix) + product + std::string(kSuffix);
}

std::vector<std::string> ListModulePluginProducts(const std::filesystem::path& folder) {
    std::vector<std::string> products;
    std::error_code ec;
    // The error_code forms never throw. A folder that cannot be opened or read ends the loop and
    // returns what was found so far, which is empty for a missing folder.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != kPrefix.size() + 4 + kSuffix.size() || !name.starts_with(kPrefix) ||
            !name.ends_with(kSuffix)) {
            continue;
        }
        const std::string product = name.substr(kPrefix.size(), 4);
        if (!std::all_of(product.begin(), product.end(), IsUpperHexDigit)) continue;
        std::error_code typeError;
        // Entries that are not regular files, or whose type cannot be read, are skipped.
        if (!it->is_regular_file(typeError)) continue;
        products.push_back(product);
    }
    // Sorted so the result does not depend on the order the directory returns its entries.
    std::sort(products.begin(), products.end());
    return products;
}

std::optional<PictureInfo> InspectPicture(std::span<const std::uint8_t> bytes) {
    // The two-byte test only picks which inspector runs; each one checks the whole signature
    // again.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return InspectJpeg(bytes);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return InspectBitmap(bytes);
    return std::nullopt;
}

std::unique_ptr<ModulePlugin> ModulePlugin::Load(const std::filesystem::path& folder, std::uint8_t productHigh,
                                                 std::uint8_t productLow, std::string* error) {
    return LoadFile(folder / ModulePluginFileName(productHigh, productLow), error);
}

std::unique_ptr<ModulePlugin> ModulePlugin::LoadFile(const std::filesystem::path& path, std::string* error) {
    // An absolute path keeps the loader from searching the library path for a bare name.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // When the absolute form cannot be made, the path is loaded as given.
    if (ec) absolute = path;
    std::string reason;
    auto library = platform::DynamicLibrary::Load(absolute, &reason);
    if (!library) {
        if (error) *error = "Cannot load " + path.filename().string() + ": " + reason;
        return nullptr;
    }
    // Uses new rather than std::make_unique, because the constructor is private.
    return std::unique_ptr<ModulePlugin>(new ModulePlugin(std::move(library)));
}

// mLibrary is declared before the three export pointers, so it is set before the lookups below use
// it; reordering the members would break this.
ModulePlugin::ModulePlugin(std::unique_ptr<platform::DynamicLibrary> library)
    : mLibrary(std::move(library)),
      mGetModuleInfo(mLibrary->Function<GetModuleInfoFn>("GetModuleInfo")),
      mGetImageID(mLibrary->Function<GetImageIDFn>("GetImageID")),
      mGetImageData(mLibrary->Function<GetImageDataFn>("GetImageData")) {}

// Defined here, where DynamicLibrary is a complete type, as std::unique_ptr needs for its
// deletion.
ModulePlugin::~ModulePlugin() = default;

const std::filesystem::path& ModulePlugin::Path() const { return mLibrary->Path(); }

ModuleDescription ModulePlugin::ReadDescription() const { return ReadModuleDescription(mGetModuleInfo, FileName()); }

ModuleDescription ReadModuleDescription(GetModuleInfoFn getModuleInfo, const std::string& fileName) {
    ModuleDescription result;
    auto fail = [&](DescriptionStatus status, const std::string& why) {
        result.status = status;
        result.error = fileName + ": " + why;
        return std::move(result);
    };
    if (!getModuleInfo) return fail(DescriptionStatus::NoExport, "no GetModuleInfo");

    std::uint32_t size = 0;
    // The first call passes a null buffer and must return the same number it stores in size.
    const int reported = getModuleInfo(&size, nullptr);
    result.size = size;
    // Returning 0 with a size of 0 means the plug-in has no description, which is kept apart from
    // BadSize.
    if (reported == 0 && size == 0) return fail(DescriptionStatus::NoResource, "no module description");
    // A reply of 120 with a size of 120 passes; 0 with 120, or any size above 16 MiB, is BadSize.
    if (size == 0 || size > ModulePlugin::kMaxResourceBytes || reported != static_cast<std::int64_t>(size)) {
        return fail(DescriptionStatus::BadSize, "implausible description size " + DescribeSize(size) +
                                                    " (returned " + std::to_string(reported) + ")");
    }

    // One zero byte more than the plug-in may fill ends the text even when the
    // description carries no NUL of its own.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    // A separate count, so a plug-in that changes it cannot change the size recorded above.
    std::uint32_t count = size;
    // On this second call, 0 means the text was copied.
    const int copied = getModuleInfo(&count, buffer.data());
    if (copied != 0) {
        return fail(DescriptionStatus::CopyFailed,
                    "the description was not handed over (returned " + std::to_string(copied) + ")");
    }
    // strnlen stops at the first NUL within size, so a 120-byte description ending in NUL gives
    // 119 characters of text.
    result.text.assign(buffer.data(), ::strnlen(buffer.data(), size));

    result.document = xml::ParseMemory(result.text, &result.parseError);
    if (!result.document) {
        return fail(DescriptionStatus::ParseFailed, "description is not well-formed XML (error " +
                                                        std::to_string(result.parseError.code) + ", line " +
                                                        std::to_string(result.parseError.line) + " - " +
                                                        result.parseError.message + ")");
    }
    result.status = DescriptionStatus::Ok;
    return result;
}

std::optional<ModulePicture> ModulePlugin::ReadPicture(std::string* error) const {
    auto fail = [&](const std::string& why) -> std::optional<ModulePicture> {
        if (error) *error = FileName() + ": " + why;
        return std::nullopt;
    };
    if (!mGetImageID) return fail("no GetImageID");
    if (!mGetImageData) return fail("no GetImageData");

    ModulePicture picture;
    // Unlike GetModuleInfo, GetImageData returns 0 on failure, and a null data pointer counts as
    // failure too.
    picture.id = mGetImageID();
    const void* data = nullptr;
    std::uint32_t size = 0;
    if (mGetImageData(picture.id, &data, &size) == 0 || data == nullptr) {
        return fail("no picture with id " + std::to_string(picture.id));
    }
    if (size == 0 || size > kMaxResourceBytes) {
        return fail("implausible picture size " + DescribeSize(size));
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bytes are copied, so the ModulePicture does not point into the library's memory.
    picture.bytes.assign(bytes, bytes + size);
    auto info = InspectPicture(picture.bytes);
    if (!info) return fail("picture " + std::to_string(picture.id) + " is neither a whole JPEG nor a whole bitmap");
    picture.info = *info;
    return picture;
}

}  // namespace tracker
