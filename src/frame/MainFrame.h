#pragma once

#include "StatusLine.h"

#include "common/Log.h"
#include "common/LoggingFlag.h"
#include "common/Settings.h"
#include "tracker/ConfigTree.h"
#include "tracker/ItemMap.h"
#include "tracker/ModuleTrackerHost.h"
#include "tracker/VariableStore.h"

#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace channels {
class IKeystrokeBackend;
class SimConnectClient;
}  // namespace channels
namespace common {
class IUserPrompts;
}
namespace device {
class CKestrovaControllers;
class ControllerChangeDetector;
}  // namespace device
namespace fsuipc {
class CFSUIPCWriter;
}
namespace platform {
class UiThread;
}
namespace tracker {
class CKestrovaModuleTracker;
}

namespace frame {

// The owner of every long-lived object of the program and the place where
// the GUI's commands land. It knows nothing of Qt: the desktop window and the
// headless runner are views of it.
class CMainFrame : public tracker::IModuleTrackerHost {
public:
    CMainFrame(platform::UiThread& ui, common::IUserPrompts& prompts, IStatusView* view);
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Start-up: data folder and file paths, a configuration file left beside
    // the program moved in, settings, logging, system variables. False when
    // the data folder cannot be made.
    bool Initialise(const std::filesystem::path& dataFolder);

    // Reads "loggingenabled" and switches the log and the logging flag.
    void ApplyLoggingSetting();

    // Uses these boards instead of the machine's (tests); before OpenControllers.
    void UseControllers(std::unique_ptr<device::CKestrovaControllers> controllers);
    // Watches for boards coming and going; each change reruns OpenControllers.
    bool StartChangeDetector();
    void StopChangeDetector();

    // After Initialise: watch for board changes and open the controllers.
    void Start();

    // Start-up, refresh and board changes: cleans up, opens every board,
    // creates the links to the simulator and one tracker per supported board.
    void OpenControllers();
    // Tears everything down in a fixed order (trackers before controllers).
    void CleanupData();
    void OnControllerChange();

    // Asks every board to report all its switches again; 0 when a resend runs already.
    int ResendSwitchStates() override;
    void LedTest(bool on) override;
    void LocateItem(const std::string& key) override;

    std::size_t TrackerCount() const;
    // The tracker of a module serial, or null; GUI thread.
    tracker::CKestrovaModuleTracker* FindTracker(const std::string& serial) const;

    // Writes every modified module and port; false when it aborted.
    bool SaveConfiguration();
    bool HasUnsavedChanges() const;

    // Status texts from any thread.
    bool PostStatusText(int kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool PostStatusId(int stringId, int kind);

    // The window is going: texts posted from now on are dropped.
    void BeginClosing();

    // What the module trackers reach.
    common::CLog& Log() override { return mLog; }
    common::CSettings& Settings() override { return mSettings; }
    tracker::CVariableStore& Variables() override { return mVariables; }
    tracker::CConfigTree& Tree() override { return mTree; }
    tracker::CItemMap& Items() override { return mItems; }
    common::IStatusSink& Status() override { return mStatus; }
    common::IUserPrompts& Prompts() override { return mPrompts; }
    std::filesystem::path PluginFolder() override;
    tracker::EventLookup EventCatalogue() override;
    bool FsuipcConnected() override;
    void DisplayText(const std::string& text, int seconds) override;
    fsuipc::CFSUIPCWriter* FsuipcWriter() override { return mWriter.get(); }
    channels::SimConnectClient* SimConnect() override { return mSimConnect.get(); }
    channels::IKeystrokeBackend& KeystrokeBackend() override;

    CStatusLine& StatusLine() { return mStatus; }
    // Where plug-ins and data files are looked for; the program folder unless set.
    void SetProgramFolder(const std::filesystem::path& folder) { mProgramFolder = folder; }
    const std::filesystem::path& DataFolder() const { return mDataFolder; }
    const std::filesystem::path& ConfigPath() const { return mConfigPath; }
    const std::filesystem::path& LogPath() const { return mLogPath; }

private:
    platform::UiThread& mUi;
    common::IUserPrompts& mPrompts;
    common::CLog mLog;
    common::CLoggingFlag mLoggingFlag;
    common::CSettings mSettings;
    tracker::CVariableStore mVariables;
    tracker::CConfigTree mTree;
    tracker::CItemMap mItems;
    CStatusLine mStatus;
    std::filesystem::path mDataFolder;
    std::filesystem::path mConfigPath;
    std::filesystem::path mLogPath;
    std::filesystem::path mProgramFolder;

    std::unique_ptr<device::CKestrovaControllers> mControllers;
    std::unique_ptr<device::ControllerChangeDetector> mDetector;
    std::unique_ptr<fsuipc::CFSUIPCWriter> mWriter;
    std::unique_ptr<channels::SimConnectClient> mSimConnect;
    std::unique_ptr<channels::IKeystrokeBackend> mKeystrokeBackend;
    // Switch threads walk the trackers (resend, LED test) while the GUI
    // thread replaces them; the list is swapped out under the lock and the
    // trackers are destroyed outside it.
    mutable std::shared_mutex mTrackersMutex;  // guards mTrackers (the list)
    std::vector<std::unique_ptr<tracker::CKestrovaModuleTracker>> mTrackers;
};

// Moves "<program>.xml" from beside the program to `configPath` when no
// configuration exists there yet.
void AdoptConfigurationBesideProgram(const std::filesystem::path& programPath, const std::filesystem::path& configPath);

}  // namespace frame
