// A stand-in board description plug-in whose behaviour the tests choose,
// built once with GetModuleInfo and once without it.

#include <cstdint>
#include <cstring>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// How GetModuleInfo misbehaves.
enum Mode {
    kHonest = 0,       // the real contract
    kNoResource = 1,   // no description at all
    kNeverCopies = 2,  // reports the size again whatever the buffer
    kSizeMismatch = 3, // returns one size and stores another
};

std::string gDescription;
int gMode = kHonest;
std::string gPicture;
int gPictureId = 7;

}  // namespace

FAKE_EXPORT void FakeModule_Set(const char* description, std::uint32_t descriptionSize, int mode, const char* picture,
                                std::uint32_t pictureSize) {
    gDescription.assign(description, descriptionSize);
    gMode = mode;
    gPicture.assign(picture, pictureSize);
}

#ifndef FAKE_WITHOUT_MODULE_INFO
FAKE_EXPORT int GetModuleInfo(std::uint32_t* size, void* buffer) {
    const auto length = static_cast<std::uint32_t>(gDescription.size());
    switch (gMode) {
        case kNoResource:
            return 0;
        case kNeverCopies:
            *size = length;
            return static_cast<int>(length);
        case kSizeMismatch:
            *size = length;
            return static_cast<int>(length) + 1;
        default:
            break;
    }
    if (buffer == nullptr || *size < length) {
        *size = length;
        return static_cast<int>(length);
    }
    std::memcpy(buffer, gDescription.data(), length);
    return 0;
}
#endif

FAKE_EXPORT int GetImageID() { return gPictureId; }

FAKE_EXPORT int GetImageData(int id, const void** data, std::uint32_t* size) {
    if (id != gPictureId) return 0;
    *data = gPicture.data();
    *size = static_cast<std::uint32_t>(gPicture.size());
    return 1;
}
