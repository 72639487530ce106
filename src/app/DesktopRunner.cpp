/*
 * Starts the Qt desktop program. It sets up the application, builds the main frame and window,
 * runs the event loop, then tears everything down in order. The frame is initialised before the
 * window exists and started after the window is shown. After the loop ends the window is destroyed
 * first, then the frame is shut down and the UI thread closed.
 */
#include "DesktopRunner.h"

#include "ApplicationLook.h"

#include "MainWindow.h"
#include "MessageBoxPrompts.h"
#include "UiDispatcher.h"

#include "frame/MainFrame.h"
#include "platform/Folders.h"
#include "platform/UiThread.h"

#include <QApplication>

#include <cstdlib>
#include <iostream>

namespace app {

namespace {
// True only for a variable that is set and non-empty.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}
}  // namespace

bool DisplayAvailable() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

int RunDesktop(platform::UiThread& ui, int argc, char** argv, std::function<void()>& onSignal) {
    QApplication::setOrganizationName(QStringLiteral("Veltrane Limited"));
    QApplication::setApplicationName(QStringLiteral("Kestrova KPM"));
    QApplication application(argc, argv);
    // The window hides in the notification area and dialogs may outlive it
    // on screen; the program ends when the main window closes, not before.
    QApplication::setQuitOnLastWindowClosed(false);

    int code = 0;
    {
        UiDispatcher dispatcher(ui);
        MessageBoxPrompts prompts;
        frame::CMainFrame mainFrame(ui, prompts, nullptr);
        if (!mainFrame.Initialise(platform::DataFolder())) {
            std::cerr << "kestrova: cannot create the data folder (see KESTROVA_DATA_DIR)\n";
            return 1;
        }
        // The look chosen last time (View -> Application Look).
        if (const QString look = StoredApplicationLook(); !look.isEmpty()) ApplyApplicationLook(look);
        {
            CMainWindow window(mainFrame, prompts);
            prompts.SetParent(&window);
            // Queued, so quitting happens after the Closed handler has returned rather than inside
            // it.
            QObject::connect(&window, &CMainWindow::Closed, &application, &QCoreApplication::quit,
                             Qt::QueuedConnection);
            onSignal = [&window] { window.CloseForSignal(); };
            window.show();
            window.raise();
            window.activateWindow();
            mainFrame.Start();
            code = QApplication::exec();
            // Cleared before the window is destroyed at the end of this scope, so a late signal
            // cannot reach a dead window.
            onSignal = nullptr;
            prompts.SetParent(nullptr);
        }
        mainFrame.Shutdown();
        ui.Close();
    }
    return code;
}

}  // namespace app
