#include "channels/avionics/AvionicsChannels.h"

#include "platform/Folders.h"

namespace avionics {

std::filesystem::path AvionicsDataPath(const char* fileName) { return platform::ProgramFolder() / fileName; }

}  // namespace avionics
