// The pictures must open in the decoder the desktop program shows them with,
// at the size their headers claim.

#include "tracker/ModulePlugin.h"

#include "TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Decodes every shipped plug-in's picture with Qt and compares the size with what InspectPicture
// read from the header.
TEST(ShippedPictures, DecodeAtTheSizeTheirHeadersGive) {
    const auto products = tracker::ListModulePluginProducts(testsupport::BinDir());
    ASSERT_FALSE(products.empty());
    for (const auto& product : products) {
        // Each product code is four hex digits, two per byte, e.g. "32E2" gives 0x32 and 0xE2.
        const auto high = static_cast<std::uint8_t>(std::stoi(product.substr(0, 2), nullptr, 16));
        const auto low = static_cast<std::uint8_t>(std::stoi(product.substr(2, 2), nullptr, 16));
        std::string error;
        auto plugin = tracker::ModulePlugin::Load(testsupport::BinDir(), high, low, &error);
        ASSERT_NE(plugin, nullptr) << error;
        auto picture = plugin->ReadPicture(&error);
        ASSERT_TRUE(picture) << error;

        // Any format other than JPEG is handed to Qt as BMP.
        const char* format = picture->info.format == tracker::PictureFormat::Jpeg ? "JPEG" : "BMP";
        QImage image;
        ASSERT_TRUE(image.loadFromData(picture->bytes.data(), static_cast<int>(picture->bytes.size()), format))
            << product;
        EXPECT_EQ(image.width(), picture->info.width) << product;
        EXPECT_EQ(image.height(), picture->info.height) << product;
    }
}

}  // namespace
