/*
 * Sets up a main frame for benchmarks in folders of its own: the constructor writes the
 * configuration file when one is given, initialises the frame, switches off both simulator links
 * in its settings, then plugs one emulated board per serial into a backend it hands to the frame;
 * the destructor cleans up the frame's data.
 */
#include "BenchFrame.h"

#include "device/KestrovaControllers.h"

#include "EmulatedHidBackend.h"

#include <fstream>

namespace benchsupport {

BenchFrame::BenchFrame(const std::vector<std::string>& serials, const std::string& configuration)
    : mFrame(mUi, mPrompts, nullptr) {
    // An empty configuration writes no file before Initialise reads the data folder.
    if (!configuration.empty()) std::ofstream(mFolders.Data() / "Kestrova.xml") << configuration;
    mFrame.Initialise(mFolders.Data());
    mFrame.Settings().SetInt("fsuipcdisabled", 1, "");
    mFrame.Settings().SetInt("simconnectdisabled", 1, "");
    mFrame.SetProgramFolder(testsupport::BinDir());
    auto backend = std::make_unique<devicetest::EmulatedHidBackend>();
    for (const std::string& serial : serials) {
        mBoards.push_back(backend->Plug(devicetest::MakeBoard(std::u16string(serial.begin(), serial.end()), 0x03EA,
                                                              boardemu::BoardProduct::P4103)));
    }
    mFrame.UseControllers(std::make_unique<device::CKestrovaControllers>(std::move(backend)));
}

BenchFrame::~BenchFrame() { mFrame.CleanupData(); }

}  // namespace benchsupport
