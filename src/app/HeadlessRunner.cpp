/*
 * Builds the main frame on console prompts and a console status view, then runs the UI loop until
 * it quits. The frame is shut down before the UI thread is closed. The function returns the loop's
 * exit code, or 1 when the data folder cannot be set up.
 */
#include "HeadlessRunner.h"

#include "HeadlessPrompts.h"
#include "HeadlessStatusView.h"

#include "frame/MainFrame.h"
#include "platform/Folders.h"
#include "platform/UiThread.h"

#include <iostream>

namespace app {

int RunHeadless(platform::UiThread& ui, bool answerNo) {
    HeadlessPrompts prompts(std::cout, answerNo ? common::IUserPrompts::Answer::No : common::IUserPrompts::Answer::Yes);
    HeadlessStatusView view(std::cout);
    frame::CMainFrame mainFrame(ui, prompts, &view);
    if (!mainFrame.Initialise(platform::DataFolder())) {
        std::cerr << "kestrova: cannot create the data folder (see KESTROVA_DATA_DIR)\n";
        return 1;
    }
    mainFrame.Start();
    int code = ui.Run();
    mainFrame.Shutdown();
    ui.Close();
    return code;
}

}  // namespace app
