/*
 * Picks a server's base address from the environment, else the configuration file, else a
 * fallback.
 */
#include "ServerAddress.h"

#include "common/Settings.h"
#include "platform/Folders.h"

#include <cstdlib>
#include <filesystem>

namespace http {

std::string ServerAddress(const char* variable, const char* setting, const char* fallback) {
    std::string address;
    // An empty variable counts as unset.
    if (const char* value = std::getenv(variable); value && *value) {
        address = value;
    } else {
        common::CSettings settings;
        const std::filesystem::path data = platform::DataFolder();
        if (!data.empty()) common::LoadSettingsFromFile(settings, data / "Kestrova.xml");
        address = settings.GetString(setting);
        if (address.empty()) address = fallback;
    }
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

}  // namespace http
