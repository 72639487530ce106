// kestrova: the Kestrova Panel Manager program.
#include "HeadlessPrompts.h"
#include "HeadlessStatusView.h"
#include "SignalWatcher.h"

#include "common/StatusStrings.h"
#include "common/Xml.h"
#include "frame/MainFrame.h"
#include "platform/Folders.h"
#include "platform/NamedMutex.h"
#include "platform/UiThread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstanceMutex = "Kestrova - Controller";

void PrintUsage() {
    std::cout << "Usage: kestrova [--headless] [--data-dir DIR]\n"
                 "\n"
                 "Connects USB IO boards to the flight simulator.\n"
                 "\n"
                 "  --headless       run without a window; status lines go to standard output\n"
                 "  --data-dir DIR   keep the configuration and the log in DIR\n"
                 "                   (default: $KESTROVA_DATA_DIR, else\n"
                 "                   $XDG_DATA_HOME/Veltrane Limited/Kestrova KPM)\n"
                 "  --help           show this text\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--data-dir" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage();
            return 0;
        } else {
            std::cerr << "kestrova: unknown argument '" << arg << "'\n\n";
            PrintUsage();
            return 2;
        }
    }
    if (!headless) {
        std::cerr << "kestrova: the desktop window is not available in this build; starting headless.\n";
    }
    if (!dataDir.empty()) ::setenv("KESTROVA_DATA_DIR", dataDir.c_str(), 1);

    platform::UiThread ui;
    app::SignalWatcher signals([&ui](int) { ui.Quit(0); });

    // One instance at a time: the instance mutex exists while one runs. A
    // second instance ends silently.
    bool existed = false;
    auto instance = platform::NamedMutex::Create(kInstanceMutex, true, &existed);
    if (existed) return 0;
    if (!instance) {
        std::cerr << "kestrova: cannot create the runtime folder's objects (see KESTROVA_RUNTIME_DIR)\n";
        return 1;
    }

    xml::Initialise();
    app::HeadlessPrompts prompts(std::cout);
    app::HeadlessStatusView view(std::cout);
    frame::CMainFrame mainFrame(ui, prompts, &view);
    if (!mainFrame.Initialise(platform::DataFolder())) {
        std::cerr << "kestrova: cannot create the data folder (see KESTROVA_DATA_DIR)\n";
        return 1;
    }
    mainFrame.Log().Write(1, "mainframe", "Kestrova KPM starting, data folder %s\n", mainFrame.DataFolder().c_str());
    mainFrame.PostStatusId(common::kIdReady, 2);
    int code = ui.Run();
    mainFrame.Log().Write(1, "mainframe", "Kestrova KPM stopping\n");
    mainFrame.BeginClosing();
    ui.Close();
    return code;
}
