#pragma once

#include "common/Xml.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
class DynamicLibrary;
}

namespace tracker {

// The exports of a board description plug-in.
using GetModuleInfoFn = int (*)(std::uint32_t* size, void* buffer);
using GetImageIDFn = int (*)();
using GetImageDataFn = int (*)(int id, const void** data, std::uint32_t* size);

// "KestrovaModule4102.so" for the product bytes 0x41 0x02.
std::string ModulePluginFileName(std::uint8_t productHigh, std::uint8_t productLow);

// The product texts ("4102", "32E2") of the plug-ins in `folder`, sorted: the
// files named "KestrovaModule" + four upper-case hex digits + ".so". Only
// upper-case digits count, because that is the only spelling
// ModulePluginFileName ever loads.
std::vector<std::string> ListModulePluginProducts(const std::filesystem::path& folder);

enum class PictureFormat { Jpeg, Bitmap };

// What a picture's header says about it.
struct PictureInfo {
    PictureFormat format = PictureFormat::Jpeg;
    int width = 0;
    int height = 0;
};

// Recognises a JPEG or a Windows bitmap by its signature and reads its pixel
// size from the header; nothing for anything else, and for short, truncated
// or implausible headers.
std::optional<PictureInfo> InspectPicture(std::span<const std::uint8_t> bytes);

// A board picture copied out of its plug-in.
struct ModulePicture {
    int id = 0;
    PictureInfo info;
    std::vector<std::uint8_t> bytes;
};

// How fetching the description went.
enum class DescriptionStatus {
    Ok,
    NoExport,     // the plug-in has no GetModuleInfo
    NoResource,   // GetModuleInfo reported no description
    BadSize,      // an empty or implausibly large size
    CopyFailed,   // the second call did not hand the text over
    ParseFailed,  // the text is not well-formed XML
};

struct ModuleDescription {
    DescriptionStatus status = DescriptionStatus::NoExport;
    // The bytes GetModuleInfo reported (a trailing NUL included, when the plug-in has one).
    std::uint32_t size = 0;
    // The text up to its first NUL, as the XML parser sees it.
    std::string text;
    xml::Document document;      // set when Ok
    xml::ParseError parseError;  // set when ParseFailed
    std::string error;           // a readable reason when not Ok
};

// The description behind a plug-in's GetModuleInfo (null: NoExport), as
// ModulePlugin::ReadDescription fetches it; `fileName` names it in errors.
ModuleDescription ReadModuleDescription(GetModuleInfoFn getModuleInfo, const std::string& fileName);

// One loaded board description plug-in; unloaded when the object goes.
class ModulePlugin {
public:
    // Larger descriptions or pictures are refused rather than trusted.
    static constexpr std::uint32_t kMaxResourceBytes = 16u * 1024u * 1024u;

    // Loads the plug-in of a board product from `folder` (the program folder
    // for the program itself). Null with `error` filled when it cannot be loaded.
    static std::unique_ptr<ModulePlugin> Load(const std::filesystem::path& folder, std::uint8_t productHigh,
                                              std::uint8_t productLow, std::string* error = nullptr);
    static std::unique_ptr<ModulePlugin> LoadFile(const std::filesystem::path& path, std::string* error = nullptr);

    ~ModulePlugin();
    ModulePlugin(const ModulePlugin&) = delete;
    ModulePlugin& operator=(const ModulePlugin&) = delete;

    const std::filesystem::path& Path() const;
    std::string FileName() const { return Path().filename().string(); }
    bool HasModuleInfo() const { return mGetModuleInfo != nullptr; }

    // Asks for the size with a null buffer, then fills size + 1 zeroed bytes
    // and parses the text.
    ModuleDescription ReadDescription() const;

    // The picture named by GetImageID, checked to be a JPEG or a bitmap.
    std::optional<ModulePicture> ReadPicture(std::string* error = nullptr) const;

private:
    explicit ModulePlugin(std::unique_ptr<platform::DynamicLibrary> library);

    std::unique_ptr<platform::DynamicLibrary> mLibrary;
    GetModuleInfoFn mGetModuleInfo = nullptr;
    GetImageIDFn mGetImageID = nullptr;
    GetImageDataFn mGetImageData = nullptr;
};

}  // namespace tracker
