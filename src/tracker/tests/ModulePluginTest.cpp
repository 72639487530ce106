/*
 * Checks how module plug-ins are named, found, loaded and read: the file name built from two
 * product bytes, the listing of a folder, the description resource parsed as XML, and the picture
 * checked by InspectPicture. Shipped plug-ins beside the test binaries are loaded by product
 * bytes, while fixture libraries are loaded by path. The FakeModule fixture loads one fixture
 * library twice, once as a ModulePlugin and once raw to reach its FakeModule_Set export. Each case
 * calls Set before reading, so every read sees the resource and mode just stored.
 */
#include "tracker/ModulePlugin.h"

#include "platform/DynamicLibrary.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tracker::DescriptionStatus;
using tracker::ModulePlugin;
using tracker::PictureFormat;

// Folder of the fixture libraries, fixed at build time by the KESTROVA_PLUGIN_FIXTURES macro.
const std::filesystem::path kFixtures = KESTROVA_PLUGIN_FIXTURES;

// Writes a single byte, giving a file that exists under the wanted name but is no shared library.
void Touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

TEST(ModulePluginFileName, SpellsTheProductBytesInUpperCaseHex) {
    struct Case {
        std::uint8_t high, low;
        const char* name;
    };
    const Case cases[] = {
        {0x41, 0x02, "KestrovaModule4102.so"},
        {0x32, 0xE2, "KestrovaModule32E2.so"},
        {0x00, 0x0A, "KestrovaModule000A.so"},
        {0xDE, 0xC8, "KestrovaModuleDEC8.so"},
    };
    // Each byte becomes two upper-case hex digits, zero-padded, so 0x00 and 0x0A give "000A"
    // rather than "A".
    for (const auto& c : cases) EXPECT_EQ(tracker::ModulePluginFileName(c.high, c.low), c.name);
}

TEST(ListModulePluginProducts, TakesOnlyNamesItCanLoad) {
    testsupport::TempDir dir;
    // Only the first two names have exactly four upper-case hex digits between the exact prefix
    // and ".so". The rest differ in case, digit count, extension, prefix or suffix, or contain a
    // space or non-hex letters.
    for (const char* name : {"KestrovaModule4102.so", "KestrovaModule32E2.so", "KestrovaModule32e2.so",
                             "KestrovaModule410.so", "KestrovaModule41020.so", "KestrovaModule4102.dll",
                             "libKestrovaModule4103.so", "KestrovaModuleGGGG.so", "KestrovaModule4102.so.bak",
                             "kestrovamodule4103.so", "KestrovaModule 410.so"}) {
        Touch(dir / name);
    }
    // A directory with a valid name is skipped, so only regular files count.
    std::filesystem::create_directory(dir / "KestrovaModuleABCD.so");
    // Codes come back without prefix or extension, in ascending order.
    EXPECT_EQ(tracker::ListModulePluginProducts(dir.Path()), (std::vector<std::string>{"32E2", "4102"}));
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(tracker::ListModulePluginProducts(dir / "missing").empty());
}

TEST(ListModulePluginProducts, FindsTheShippedPluginsBesideTheProgram) {
    const auto products = tracker::ListModulePluginProducts(testsupport::BinDir());
    // Only presence is checked, so extra plug-ins beside the program do not fail the test.
    for (const char* product : {"3323", "32E2", "4102", "4103"}) {
        EXPECT_NE(std::find(products.begin(), products.end(), product), products.end()) << product;
    }
}

struct Shipped {
    std::uint8_t high, low;
    const char* name;
    PictureFormat format;
    // Whether the board's description resource carries its own terminating NUL.
    bool endsWithNul;
};

// Lets GoogleTest name a failing parameter by its board name instead of printing its raw bytes.
void PrintTo(const Shipped& board, std::ostream* out) { *out << board.name; }

class ShippedModule : public testing::TestWithParam<Shipped> {};

TEST_P(ShippedModule, LoadsByProductBytesAndReadsEverything) {
    const Shipped& board = GetParam();
    std::string error;
    auto plugin = ModulePlugin::Load(testsupport::BinDir(), board.high, board.low, &error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(plugin->FileName(), tracker::ModulePluginFileName(board.high, board.low));
    EXPECT_TRUE(plugin->HasModuleInfo());

    auto description = plugin->ReadDescription();
    ASSERT_EQ(description.status, DescriptionStatus::Ok) << description.error;
    // Without a NUL of its own the whole description is text; the caller's extra byte ends it.
    EXPECT_EQ(description.size, description.text.size() + (board.endsWithNul ? 1 : 0));
    // The module element's name attribute must match the board, e.g. "KSV-HIO-64-128" for 0x41
    // 0x02.
    xmlNode* module = xml::FirstNode(description.document.get(), "/veltranelimited/kestrova/module");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(xml::AttrText(module, "name"), board.name);

    auto picture = plugin->ReadPicture(&error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->info.format, board.format);
    // Only a lower bound on the size is checked here; PictureDecodeTest compares the exact size
    // with a real decoder.
    EXPECT_GT(picture->info.width, 100);
    EXPECT_GT(picture->info.height, 100);

    // Any cut-off copy of the picture is refused, whatever the cut.
    for (std::size_t length = 0; length < picture->bytes.size(); ++length) {
        // Lengths run from 0 to one short of the full picture, so both the empty span and a copy
        // missing only its last byte are tried.
        ASSERT_FALSE(tracker::InspectPicture(std::span(picture->bytes.data(), length))) << "cut at " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, ShippedModule,
                         testing::Values(Shipped{0x41, 0x02, "KSV-HIO-64-128", PictureFormat::Jpeg, true},
                                         Shipped{0x33, 0x23, "PNX-OM1", PictureFormat::Bitmap, false},
                                         Shipped{0x41, 0x03, "KSV-HIO-128-256", PictureFormat::Jpeg, true},
                                         Shipped{0x32, 0xE2, "PNX-SYS2", PictureFormat::Jpeg, true}),
                         [](const testing::TestParamInfo<Shipped>& param) {
                             // Room for "Product", four hex digits and the NUL: 12 of 16 bytes,
                             // e.g. "Product4102".
                             char name[16];
                             std::snprintf(name, sizeof name, "Product%02X%02X", param.param.high, param.param.low);
                             return std::string(name);
                         });

TEST(ModulePlugin, MissingPluginNamesTheFile) {
    testsupport::TempDir empty;
    std::string error;
    EXPECT_EQ(ModulePlugin::Load(empty.Path(), 0x41, 0x02, &error), nullptr);
    // The error must name the expected file so a user knows what is missing.
    EXPECT_NE(error.find("KestrovaModule4102.so"), std::string::npos) << error;

    // Not a shared library at all.
    Touch(empty / "KestrovaModule4102.so");
    // Cleared so the second check sees only the new error.
    error.clear();
    EXPECT_EQ(ModulePlugin::Load(empty.Path(), 0x41, 0x02, &error), nullptr);
    EXPECT_NE(error.find("KestrovaModule4102.so"), std::string::npos) << error;
}

TEST(ModulePlugin, PluginWithoutGetModuleInfoHasNoDescription) {
    std::string error;
    // Loaded by path, since this fixture is not named after product bytes.
    auto plugin = ModulePlugin::LoadFile(kFixtures / "FakeModuleWithoutInfo.so", &error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_FALSE(plugin->HasModuleInfo());
    auto description = plugin->ReadDescription();
    EXPECT_EQ(description.status, DescriptionStatus::NoExport);
    EXPECT_EQ(description.document, nullptr);
    // The error names both the missing export and the library.
    EXPECT_NE(description.error.find("GetModuleInfo"), std::string::npos) << description.error;
    EXPECT_NE(description.error.find("FakeModuleWithoutInfo.so"), std::string::npos) << description.error;
}

// Drives the stand-in plug-in that misbehaves on request.
class FakeModule : public testing::Test {
protected:
    using SetFn = void (*)(const char*, std::uint32_t, int, const char*, std::uint32_t);

    void SetUp() override {
        std::string error;
        mPlugin = ModulePlugin::LoadFile(kFixtures / "FakeModuleWithInfo.so", &error);
        ASSERT_NE(mPlugin, nullptr) << error;
        // A second handle on the same file. The tests rely on it reaching the same loaded library,
        // so what FakeModule_Set stores is what mPlugin reads.
        mLibrary = platform::DynamicLibrary::Load(mPlugin->Path(), &error);
        ASSERT_NE(mLibrary, nullptr) << error;
        mSet = mLibrary->Function<SetFn>("FakeModule_Set");
        ASSERT_NE(mSet, nullptr);
    }

    // Passes the bytes with explicit sizes, so descriptions with embedded NULs or no NUL at all
    // reach the library unchanged; an empty picture passes size 0.
    void Set(const std::string& description, int mode, const std::vector<std::uint8_t>& picture = {}) {
        mSet(description.data(), static_cast<std::uint32_t>(description.size()), mode,
             reinterpret_cast<const char*>(picture.data()), static_cast<std::uint32_t>(picture.size()));
    }

    std::unique_ptr<ModulePlugin> mPlugin;
    std::unique_ptr<platform::DynamicLibrary> mLibrary;
    SetFn mSet = nullptr;
};

TEST_F(FakeModule, DescriptionFailuresAreToldApart) {
    const std::string good = "<veltranelimited><kestrova><module name=\"M\"/></kestrova></veltranelimited>";
    struct Case {
        const char* what;
        std::string description;
        int mode;
        DescriptionStatus status;
        std::string text;
    };
    // Mode 0 serves the given description as it is; modes 1 to 3 produce the failures their case
    // names give. On Ok the text stops at the first NUL, a parse failure keeps the raw text, and
    // the other failures leave it empty.
    const Case cases[] = {
        {"no trailing NUL", good, 0, DescriptionStatus::Ok, good},
        {"text ends at the first NUL", good + std::string("\0<junk", 6), 0, DescriptionStatus::Ok, good},
        {"unterminated", "<veltranelimited>\n<kestrova>", 0, DescriptionStatus::ParseFailed, "<veltranelimited>\n<kestrova>"},
        {"only a NUL", std::string(1, '\0'), 0, DescriptionStatus::ParseFailed, ""},
        {"document type", "<!DOCTYPE veltranelimited [<!ENTITY m \"M\">]>" + good, 0, DescriptionStatus::ParseFailed,
         "<!DOCTYPE veltranelimited [<!ENTITY m \"M\">]>" + good},
        {"empty resource", "", 0, DescriptionStatus::NoResource, ""},
        {"no resource", good, 1, DescriptionStatus::NoResource, ""},
        {"never copies", good, 2, DescriptionStatus::CopyFailed, ""},
        {"size and count disagree", good, 3, DescriptionStatus::BadSize, ""},
        {"huge", std::string(ModulePlugin::kMaxResourceBytes + 1, ' '), 0, DescriptionStatus::BadSize, ""},
    };
    for (const auto& c : cases) {
        Set(c.description, c.mode);
        auto description = mPlugin->ReadDescription();
        EXPECT_EQ(description.status, c.status) << c.what << ": " << description.error;
        EXPECT_EQ(description.text, c.text) << c.what;
        // A document exists only on Ok, and an error text is empty only on Ok.
        EXPECT_EQ(description.document != nullptr, c.status == DescriptionStatus::Ok) << c.what;
        EXPECT_EQ(description.error.empty(), c.status == DescriptionStatus::Ok) << c.what;
    }
}

TEST_F(FakeModule, ParseFailureKeepsTheParsersReport) {
    Set("<veltranelimited>\n<kestrova>\n<module name=\"M\">\n</kestrova>", 0);
    auto description = mPlugin->ReadDescription();
    ASSERT_EQ(description.status, DescriptionStatus::ParseFailed);
    EXPECT_NE(description.parseError.code, 0);
    EXPECT_EQ(description.parseError.line, 4);
    EXPECT_FALSE(description.parseError.message.empty());
}

TEST_F(FakeModule, PictureMustBeAWholeJpegOrBitmap) {
    // A real JPEG from a shipped board serves as the fixture's picture.
    auto shipped = ModulePlugin::Load(testsupport::BinDir(), 0x41, 0x02);
    ASSERT_NE(shipped, nullptr);
    auto jpeg = shipped->ReadPicture();
    ASSERT_TRUE(jpeg);

    Set("", 0, jpeg->bytes);
    std::string error;
    auto picture = mPlugin->ReadPicture(&error);
    ASSERT_TRUE(picture) << error;
    // 7 is the id the fixture library reports for its picture.
    EXPECT_EQ(picture->id, 7);
    EXPECT_EQ(picture->bytes, jpeg->bytes);
    EXPECT_EQ(picture->info.width, jpeg->info.width);

    auto cut = jpeg->bytes;
    // One byte short is enough for the picture to be refused, and the error names its id.
    cut.pop_back();
    Set("", 0, cut);
    EXPECT_FALSE(mPlugin->ReadPicture(&error));
    EXPECT_NE(error.find("picture 7"), std::string::npos) << error;

    // An empty picture is refused too.
    Set("", 0, {});
    EXPECT_FALSE(mPlugin->ReadPicture(&error));
}

}  // namespace
