// kestrova: the Kestrova Panel Manager program.
#include "DesktopRunner.h"
#include "HeadlessRunner.h"
#include "KestrovaApp.h"
#include "SignalWatcher.h"

#include "common/Xml.h"
#include "platform/UiThread.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

namespace {

// Goes to standard output; main calls it for --help and, after an error line on standard error,
// for an unknown argument.
void PrintUsage() {
    std::cout << "Usage: kestrova [--headless [--answer-no]] [--data-dir DIR]\n"
                 "\n"
                 "Connects USB IO boards to the flight simulator.\n"
                 "\n"
                 "  --headless       run without a window; status lines go to standard output\n"
                 "  --answer-no      headless only: answer No, not Yes, to the program's\n"
                 "                   questions (such as saving changes on exit)\n"
                 "  --data-dir DIR   keep the configuration and the log in DIR\n"
                 "                   (default: $KESTROVA_DATA_DIR, else\n"
                 "                   $XDG_DATA_HOME/Veltrane Limited/Kestrova KPM)\n"
                 "  --help           show this text\n"
                 "\n"
                 "Without --headless the program opens its window; with no display to open\n"
                 "it on, it runs headless.\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    bool answerNo = false;
    std::string dataDir;
    // Options are read left to right, and a repeated --data-dir keeps its last value; --answer-no
    // is accepted even without --headless.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--answer-no") {
            // Accepted on its own; the help text says it only matters headless.
            answerNo = true;
        } else if (arg == "--data-dir" && i + 1 < argc) {
            // Taken only when a value follows, so a trailing --data-dir reaches the
            // unknown-argument branch and exits with 2.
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
    if (!headless && !app::DisplayAvailable()) {
        std::cerr << "kestrova: no display found (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
                     "starting headless.\n";
        headless = true;
    }
    // Overwrite flag 1 replaces any inherited KESTROVA_DATA_DIR, so code that reads the variable
    // later sees the option's directory.
    if (!dataDir.empty()) ::setenv("KESTROVA_DATA_DIR", dataDir.c_str(), 1);

    platform::UiThread ui;
    // Set by the desktop runner on the GUI thread; the signal's task runs there too.
    std::function<void()> onSignal;
    // ui and onSignal are captured by reference and live until main returns. Headless, a signal
    // quits the UI loop with status 0; otherwise it posts onSignal to the UI thread, and an empty
    // onSignal does nothing.
    app::SignalWatcher signals([&ui, &onSignal, headless](int) {
        if (headless) {
            ui.Quit(0);
        } else {
            ui.Post([&onSignal] {
                if (onSignal) onSignal();
            });
        }
    });

    app::CKestrovaApp application;
    // The instance claim comes before XML setup and either runner, so a second copy exits with 0
    // before anything starts.
    switch (application.ClaimInstance()) {
    case app::CKestrovaApp::Claim::Another:
        return 0;  // a second instance ends silently
    case app::CKestrovaApp::Claim::Failed:
        std::cerr << "kestrova: cannot create the runtime folder's objects (see KESTROVA_RUNTIME_DIR)\n";
        return 1;
    case app::CKestrovaApp::Claim::First:
        break;
    }

    xml::Initialise();
    if (headless) return app::RunHeadless(ui, answerNo);
    // RunDesktop receives onSignal by reference so that it can set the handler the signal watcher
    // posts.
    return app::RunDesktop(ui, argc, argv, onSignal);
}
