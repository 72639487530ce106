// A board description plug-in. Every board product builds this source with its
// own ModuleResources.inc (description, picture and their ids); the plug-in
// does nothing but hand those two resources out.

#include <cstdint>
#include <cstring>

#define KESTROVA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#include "ModuleResources.inc"

// The two kinds of resource a plug-in carries: raw data (the XML text) and
// pictures, which keep their historical type name "JPEG" even when a board
// ships a bitmap.
enum class ResourceType { RawData, Jpeg };

struct Resource {
    int id;
    ResourceType type;
    const unsigned char* data;
    std::uint32_t size;
};

const Resource kResources[] = {
    {kDescriptionId, ResourceType::RawData, kDescription, sizeof(kDescription)},
    {kPictureId, ResourceType::Jpeg, kPicture, sizeof(kPicture)},
};

const Resource* FindResource(int id, ResourceType type) {
    for (const Resource& resource : kResources) {
        if (resource.id == id && resource.type == type) return &resource;
    }
    return nullptr;
}

}  // namespace

// The board description. With a null buffer or a count smaller than the text,
// stores the text's size in the count and returns it; with a buffer of at
// least that size copies the text and returns 0. 0 without touching the count
// when there is no description (or no count to report it in).
KESTROVA_EXPORT int GetModuleInfo(std::uint32_t* size, void* buffer) {
    const Resource* description = FindResource(kDescriptionId, ResourceType::RawData);
    if (description == nullptr || size == nullptr) return 0;
    if (buffer == nullptr || *size < description->size) {
        *size = description->size;
        return static_cast<int>(description->size);
    }
    std::memcpy(buffer, description->data, description->size);
    return 0;
}

// The resource id of the board picture.
KESTROVA_EXPORT int GetImageID() { return kPictureId; }

// Our stand-in for looking a picture resource up: points `data` at the bytes
// of picture `id` (valid while the plug-in stays loaded) and returns 1, or
// returns 0 and leaves both outputs alone when there is no such picture.
KESTROVA_EXPORT int GetImageData(int id, const void** data, std::uint32_t* size) {
    const Resource* picture = FindResource(id, ResourceType::Jpeg);
    if (picture == nullptr || data == nullptr || size == nullptr) return 0;
    *data = picture->data;
    *size = picture->size;
    return 1;
}
