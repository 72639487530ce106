#pragma once

#include "JobThread.h"
#include "PostedPrompts.h"
#include "StatusLine.h"

#include "common/Log.h"
#include "common/LoggingFlag.h"
#include "common/Settings.h"
#include "output/OutputWorkerHost.h"
#include "tracker/ConfigTree.h"
#include "tracker/ItemMap.h"
#include "tracker/ModuleTrackerHost.h"
#include "tracker/VariableStore.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
class CKestrovaController;
class CKestrovaControllers;
class ControllerChangeDetector;
}  // namespace device
namespace fsuipc {
class CFSUIPCWriter;
}
namespace output {
class COutputWorker;
}
namespace platform {
class UiThread;
}
namespace tracker {
class CConfigFile;
class CKestrovaModuleTracker;
}  // namespace tracker

namespace frame {

// The owner of every long-lived object of the program and the place where
// the GUI's commands land. It knows nothing of Qt: the desktop window and the
// headless runner are views of it.
class CMainFrame : public tracker::IModuleTrackerHost, public output::IOutputWorkerHost {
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

    // Uses these boards instead of the machine's (tests); before Start or OpenControllers.
    void UseControllers(std::unique_ptr<device::CKestrovaControllers> controllers);
    // Watches for boards coming and going; each change reloads the module list.
    bool StartChangeDetector();
    void StopChangeDetector();

    // After Initialise: logs the start, shows "Ready", watches for board
    // changes and starts opening the controllers.
    void Start();
    // The program ends: logs it, drops late status texts, stops watching
    // for boards and closes everything (waits for the job thread).
    void Shutdown();

    // What a rebuild of the module list does with edits not saved yet.
    enum class UnsavedEdits {
        Keep,  // carried over: the items stay as edited and marked modified
        Drop,  // the module list is read afresh from the file
    };
    // What a rebuild of the module list does with the boards.
    enum class Boards {
        Reopen,  // every board is closed and opened again, with the links to the simulator
        // Boards still present keep running (their trackers, switch threads
        // and LEDs, the links to the simulator and the output worker); only
        // boards that went away are closed and only new ones are opened.
        KeepPresent,
    };

    // Start-up, refresh and board changes. Asks nothing: edits not saved
    // yet are carried across (a board that went away keeps them with its
    // missing-controller entry) unless `edits` drops them. On the GUI thread
    // it empties the tree; cleaning up, opening every board, the links to the
    // simulator and one tracker per supported board are then built on the
    // frame's job thread into a new tree, which the GUI thread takes over when
    // it is done. A request while one runs is done once more afterwards.
    // `selectFirst`: the first item is selected at the end.
    // A request for KeepPresent reopens every board all the same when none is
    // open yet or the simulator settings no longer match the running links;
    // requests that meet during a reload reopen when any of them asked to.
    void RequestReload(bool selectFirst, UnsavedEdits edits = UnsavedEdits::Keep, Boards boards = Boards::Reopen);
    bool IsReloading() const { return mReloading; }
    // GUI thread: returns once no reload is under way (tests, shutdown).
    void WaitForReload();
    // RequestReload and WaitForReload: the whole opening sequence.
    void OpenControllers();
    // The refresh command: with unsaved edits it asks whether to save them
    // (Yes / No / Cancel) and then reloads. A save that fails keeps the edits
    // across the reload and says so. False when nothing was done (cancelled,
    // or another question is open).
    bool Refresh();
    // "Remove Module Data" of a configured module whose board is absent:
    // asks to save unsaved edits first (Cancel stops), removes the module from
    // the file and drops its kept edits, then rebuilds the module list.
    void RemoveModuleData(const std::string& serial, const std::string& name);
    // Waits for the job thread, then tears everything down in a fixed order
    // (output worker, trackers, simulator links, controllers).
    void CleanupData();
    // A board came or went: the status text, then a reload selecting the
    // first item that keeps the boards still present running. Changes that
    // arrive close together make one reload.
    void OnControllerChange();
    // How long the board list must be quiet before a reload for a board
    // change looks at it (tests shorten or lengthen it).
    void SetChangeSettleTime(std::chrono::milliseconds settle) { mSettleTime = settle; }
    // Returns once the job thread has run everything posted so far (tests).
    void WaitForBackgroundWork() { mJobs.WaitIdle(); }
    // Processor time of the job thread so far (benchmarks).
    double BackgroundCpuSeconds() { return mJobs.CpuSeconds(); }

    // Asks every board to report all its switches again; 0 when a resend runs already.
    int ResendSwitchStates() override;
    // Every LED of every board on or off; done on the job thread.
    void LedTest(bool on) override;
    void LocateItem(const std::string& key) override;
    // Runs `work` on the job thread with the controller of module `serial`,
    // when a tracker of that module is still running by then.
    void RunOnController(const std::string& serial, std::function<void(device::CKestrovaController&)> work);

    std::size_t TrackerCount() const;
    // The tracker of a module serial, or null. On the GUI thread the pointer
    // stays good until the GUI thread next requests a reload or cleans up.
    tracker::CKestrovaModuleTracker* FindTracker(const std::string& serial) const;

    // Writes every modified module and port; false when it aborted.
    bool SaveConfiguration();
    // Options confirmed: the SimConnect client follows "simconnectdisabled" at once.
    void ApplySimConnectSetting();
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
    // Messages from other threads are shown on the GUI thread.
    common::IUserPrompts& Prompts() override { return mPostedPrompts; }
    std::filesystem::path PluginFolder() override;
    tracker::EventLookup EventCatalogue() override;
    bool FsuipcConnected() override;
    void DisplayText(const std::string& text, int seconds) override;
    fsuipc::CFSUIPCWriter* FsuipcWriter() override { return mWriter.get(); }
    channels::SimConnectClient* SimConnect() override { return mSimConnect.get(); }
    channels::IKeystrokeBackend& KeystrokeBackend() override;

    // What the output worker reaches: the controller of a module while its tracker runs.
    std::optional<device::CKestrovaController*> ModuleController(const std::string& serial) override;
    // Holds the tracker list while `use` runs, so a reload cannot close the board under it.
    bool WithModuleController(const std::string& serial,
                              const std::function<void(device::CKestrovaController*)>& use) override;

    // The output worker (null while the controllers are closed); GUI
    // thread, good as long as FindTracker's pointers.
    output::COutputWorker* OutputWorker() const;
    // Identify of a port: blinks it until removed (the removal writes it off
    // on the job thread).
    void AddIdentify(const tracker::TreeItemData& port);
    void RemoveIdentify(const tracker::TreeItemData& port);
    // The port no longer flashes; switched off on the job thread.
    void StopFlashing(const tracker::TreeItemData& port);

    CStatusLine& StatusLine() { return mStatus; }
    // Where plug-ins and data files are looked for; the program folder unless set.
    void SetProgramFolder(const std::filesystem::path& folder) { mProgramFolder = folder; }
    const std::filesystem::path& DataFolder() const { return mDataFolder; }
    const std::filesystem::path& ConfigPath() const { return mConfigPath; }
    const std::filesystem::path& LogPath() const { return mLogPath; }

private:
    // Edits not saved yet, taken from the item map when a reload is asked
    // for and put back into the rebuilt one. A save during the reload works
    // on them (the map is being rebuilt then).
    struct CarriedEdits {
        std::mutex mutex;  // guards items
        std::vector<tracker::TreeItemData> items;
    };
    // Per board serial: the state each switch was last reported in, handed
    // from the trackers torn down to those built next.
    using SwitchStates = std::map<std::string, std::map<int, int>>;

    using Trackers = std::vector<std::unique_ptr<tracker::CKestrovaModuleTracker>>;

    // Job thread (or with the job thread idle): the heavy half of a reload.
    void BuildControllers(tracker::CConfigTree& tree, CarriedEdits& carried, Boards boards);
    // Whether the running boards, links and output worker can stay as they are.
    bool CanKeepBoards();
    // Tears everything down, then closes and reopens every board; true when a board opened.
    bool ReopenBoards();
    // Looks for boards that came or went: trackers of boards that went away
    // are torn down and their boards closed, their items leave the item map.
    // True when a board is open.
    bool RescanBoards();
    // One tracker per supported board into `tree`: running ones are rebuilt
    // in the tree, new ones bound, then enabled all at once.
    void BindBoards(tracker::CConfigTree& tree, CarriedEdits& carried, const tracker::CConfigFile& config);
    // Puts the carried edits of board `serial` into `items` and `tree`;
    // those of boards without a tracker into the item map when `serial` is empty.
    void ApplyCarriedEdits(tracker::CConfigTree& tree, CarriedEdits& carried, const std::string& serial,
                           tracker::CItemMap& items);
    void TearDown(bool quick = false);
    // Destroys `trackers` all at once (each waits on its own board) and keeps
    // the switch states each saw last in mSwitchStates.
    void TearDownTrackers(Trackers& trackers, bool quick);
    // Waits until no board change arrived for the settle time, or the frame closes.
    void SettleBoardChanges();
    bool AskingOpen() const { return mAsking; }
    // GUI thread: takes over a built tree; false when none is waiting.
    bool FinishReload();
    // Posts `task` to the GUI thread; dropped when the frame is gone by then.
    void PostToUi(std::function<void()> task);

    platform::UiThread& mUi;
    common::IUserPrompts& mPrompts;
    common::CLog mLog;
    CPostedPrompts mPostedPrompts {mUi, mPrompts, mLog};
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
    // Made on first use by whichever board's switch thread needs it first.
    std::once_flag mKeystrokeOnce;
    std::unique_ptr<channels::IKeystrokeBackend> mKeystrokeBackend;
    // Only the job thread replaces the trackers and the worker (and reads
    // them without the lock); switch threads (resend), the output worker's
    // threads (controller look-ups) and the GUI thread read them under it.
    // Both are swapped out under the lock and destroyed outside it.
    mutable std::shared_mutex mTrackersMutex;  // guards mTrackers (the list) and the mWorker pointer
    // The output worker also holds the lock (shared) while it writes to a
    // board, so replacing the list waits for such a write to end.
    Trackers mTrackers;
    std::unique_ptr<output::COutputWorker> mWorker;

    // Reload state; GUI thread only.
    bool mReloading = false;
    bool mReloadAgain = false;
    bool mSelectFirst = false;
    bool mDropAgain = false;  // a request during the reload dropped the edits
    bool mReopenAgain = false;  // a request during the reload asked to reopen the boards
    bool mAsking = false;     // a save question is open
    std::shared_ptr<CarriedEdits> mCarried;  // of the reload under way
    // Board changes: counted by the detector thread, the count a reload looked
    // at is kept by the job thread; a reload that finishes with more changes
    // counted than it saw is done once more.
    std::atomic<std::uint64_t> mChangesSeen {0};
    std::atomic<std::uint64_t> mChangesBuilt {0};
    std::atomic<std::int64_t> mLastChange {0};  // steady clock, nanoseconds
    std::atomic<bool> mClosing {false};
    std::chrono::milliseconds mSettleTime {250};
    SwitchStates mSwitchStates;  // job thread
    std::mutex mBuiltMutex;  // guards mBuilt, handed from the job thread to the GUI thread
    std::unique_ptr<tracker::CConfigTree> mBuilt;

    // Tasks posted to the GUI thread check this before touching the frame.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    // Last: it stops before anything its jobs use goes.
    JobThread mJobs;
};

// Moves "<program>.xml" from beside the program to `configPath` when no
// configuration exists there yet.
void AdoptConfigurationBesideProgram(const std::filesystem::path& programPath, const std::filesystem::path& configPath);

}  // namespace frame
