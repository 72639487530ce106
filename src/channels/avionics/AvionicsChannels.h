#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace avionics {

// One avionics package reached through FSUIPC offsets.
struct AvionicsChannel {
    const char* szLabel;        // the action tree's label
    int nInputType;             // action type of its inputs
    int nOutputType;            // action type of its outputs
    const char* szDataFile;     // beside the program
    const char* szDisplayName;  // the chooser's caption starts with it
};

inline constexpr std::array<AvionicsChannel, 3> kAvionicsChannels = {{
    {"pmSystems", 9, 12, "SysVar.txt", "pmSystems"},
    {"Aircraft Simulation Technology", 16, 17, "AST_SDK.ini", "Aircraft Simulator Technologies"},
    {"Sim-Avionics FSUIPC", 20, 21, "Sim-Avionics.ini", "Sim-Avionics"},
}};

// Read errors the choosers show; the first takes the file name.
inline constexpr const char* kDataFileErrorText =
    "Error reading data from file %s.\nTry reinstalling or initiating a manual product update.\n\nPartial data may be displayed.";
inline constexpr const char* kPmSystemsErrorText =
    "Error reading pmSystems data from files.\nTry reinstalling or initiating a manual product update.";

// The data file's path beside the program.
std::filesystem::path AvionicsDataPath(const char* fileName);

}  // namespace avionics
