/*
 * Coordinates the boards, the simulator links and the configuration tree. Reloads are requested on
 * the GUI thread and built on the job thread into a tree of their own. The built tree goes back
 * through PostToUi, where FinishReload adopts it and starts another reload if one was asked for
 * meanwhile. While a reload runs, unsaved edits live in a shared CarriedEdits record that saving,
 * the builder and FinishReload read under its mutex. Changes to the tracker list and the output
 * worker take mTrackersMutex exclusively, and readers off the job thread take it shared. Teardown
 * removes the output worker before the trackers, then the links and the controllers, and it keeps
 * the closed trackers' switch states per serial for the next binding.
 */
#include "MainFrame.h"

#include "tracker/ActionItems.h"
#include "tracker/ConfigFile.h"
#include "tracker/KestrovaModuleTracker.h"
#include "tracker/ModulePlugin.h"
#include "tracker/TreeKey.h"

#include "channels/EventCatalog.h"
#include "channels/KeystrokeBackend.h"
#include "channels/SimConnectClient.h"
#include "common/AtomicFile.h"
#include "common/StatusStrings.h"
#include "device/ControllerChangeDetector.h"
#include "device/KestrovaControllers.h"
#include "fsuipc/FSUIPCWriter.h"
#include "output/OutputWorker.h"
#include "platform/NamedMutex.h"
#include "platform/UiThread.h"

#include "common/UserPrompts.h"
#include "platform/Folders.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <list>
#include <set>
#include <thread>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace frame {

namespace fs = std::filesystem;

CMainFrame::CMainFrame(platform::UiThread& ui, common::IUserPrompts& prompts, IStatusView* view)
    : mUi(ui), mPrompts(prompts), mStatus(ui, view) {}

namespace {
constexpr const char* kCategory = "ModuleFrame";
// Name of a system-wide named mutex that ResendSwitchStates takes so that only one resend runs at
// a time.
constexpr const char* kResendMutex = "Kestrova - Resend Switch - {19C47EAD-1F63-41c6-8D97-E5143CCA492F}";
constexpr const char* kEditsKeptText = "The configuration could not be saved.  Your changes are kept; save them again.";

// A plain nanosecond count on the monotonic clock, so it fits the atomic mLastChange that the
// detector thread writes and SettleBoardChanges reads.
std::int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs `work` for every element at once, one thread each, and waits for all:
// each board's teardown waits on its own board.
template <typename Range, typename Work>
void ForEachAtOnce(Range& range, Work work) {
    std::vector<std::thread> threads;
    threads.reserve(range.size());
    // Each thread captures work and the element by reference; both outlive the threads because
    // every thread is joined before returning.
    for (auto& element : range) threads.emplace_back([&work, &element] { work(element); });
    for (auto& thread : threads) thread.join();
}
}  // namespace

// Order matters: the status line stops taking posts, then the detector stops posting changes, then
// the data is torn down quickly because mClosing is set. The job thread stops only after that,
// since CleanupData posts its teardown to it.
CMainFrame::~CMainFrame() {
    mClosing = true;
    BeginClosing();
    StopChangeDetector();
    CleanupData();
    mJobs.Stop();
}

// Same closing path as the destructor except that the job thread keeps running; FSUIPC waits are
// released before the boards are closed.
void CMainFrame::Shutdown() {
    mLog.Write(1, "mainframe", "Kestrova KPM stopping\n");
    mClosing = true;
    BeginClosing();
    // Switch actions waiting on a pause or on a simulator that does not
    // answer give up now: their boards are closed next.
    fsuipc::CFSUIPCWriter::StopWaiting();
    StopChangeDetector();
    CleanupData();
}

// Moves a configuration found beside the program into the data folder, but only when the data
// folder has none. For example, with program dir/kpm and configuration data/Kestrova.xml it tries
// dir/Kestrova.xml, then dir/kpm.xml, and copies the first one that exists.
void AdoptConfigurationBesideProgram(const fs::path& programPath, const fs::path& configPath) {
    std::error_code ec;
    // The error_code overloads do not throw: a failing check counts as absent.
    if (fs::exists(configPath, ec)) return;
    // The configuration's own name first, then the program's name with ".xml":
    // file names are case-sensitive here.
    fs::path named = programPath.parent_path() / configPath.filename();
    fs::path beside = programPath;
    beside.replace_extension(".xml");
    if (!fs::exists(named, ec)) named = beside;
    if (!fs::exists(named, ec)) return;
    // The source is removed only after a successful copy, so a failed copy leaves it in place for
    // the next start.
    if (fs::copy_file(named, configPath, fs::copy_options::overwrite_existing, ec) && !ec) fs::remove(named, ec);
}

// Fails only on an empty folder. Stale temporaries go first, and a configuration beside the
// program is adopted before the settings are loaded, so the settings come from the adopted file.
bool CMainFrame::Initialise(const fs::path& dataFolder) {
    if (dataFolder.empty()) return false;
    mDataFolder = dataFolder;
    mConfigPath = dataFolder / "Kestrova.xml";
    mLogPath = dataFolder / "Kestrova.log";
    mLog.SetFileName(mLogPath);
    common::RemoveStaleTemporaryFiles(mConfigPath);  // left by a save that was killed
    AdoptConfigurationBesideProgram(platform::ProgramPath(), mConfigPath);
    common::LoadSettingsFromFile(mSettings, mConfigPath);
    ApplyLoggingSetting();
    mVariables.InitSystemVariables();
    return true;
}

void CMainFrame::ApplyLoggingSetting() { mLoggingFlag.Apply(mSettings, mLog); }

// Either the carried copies (while a reload runs) or the live item map holding a modified record
// counts as unsaved.
bool CMainFrame::HasUnsavedChanges() const {
    if (mReloading && mCarried) {
        std::lock_guard lock(mCarried->mutex);
        for (const auto& item : mCarried->items) {
            if (item.bModified) return true;
        }
    }
    for (const auto& item : mItems.Items()) {
        if (item->bModified) return true;
    }
    return false;
}

bool CMainFrame::SaveConfiguration() {
    if (mReloading && mCarried) {
        // The item map is being rebuilt: the edits are those carried across.
        std::lock_guard lock(mCarried->mutex);
        // The carried mutex is held through the whole save, so the builder on the job thread
        // cannot place or change these edits while they are written.
        std::vector<tracker::TreeItemData> copies;
        for (const auto& item : mCarried->items) {
            if (item.bModified) copies.push_back(item);
        }
        std::vector<tracker::TreeItemData*> pointers;
        for (auto& copy : copies) pointers.push_back(&copy);
        if (!tracker::SaveConfiguration(mConfigPath, pointers, mPrompts, mLog)) return false;
        // Every carried edit is marked saved, and FinishReload then clears the flag of the
        // matching records in mItems.
        for (auto& item : mCarried->items) item.bModified = false;
        return true;
    }
    // The writer works on copies; the map's records are cleared afterwards.
    std::vector<tracker::TreeItemData> copies;
    for (const auto& item : mItems.Items()) {
        if (item->bModified) copies.push_back(*item);
    }
    std::vector<tracker::TreeItemData*> pointers;
    for (auto& copy : copies) pointers.push_back(&copy);
    if (!tracker::SaveConfiguration(mConfigPath, pointers, mPrompts, mLog)) return false;
    for (const auto& copy : copies) {
        if (copy.bModified) continue;  // the writer could not store it
        mItems.Update(copy.szConfigKey, [](tracker::TreeItemData& item) { item.bModified = false; });
    }
    return true;
}

// The setting is read now, on the calling thread, and applied when the job thread reaches this
// job, after any reload already queued.
void CMainFrame::ApplySimConnectSetting() {
    const bool enabled = !mSettings.GetBool("simconnectdisabled");
    // The client is replaced only on the job thread.
    mJobs.Post([this, enabled] {
        if (mSimConnect) mSimConnect->SetEnabled(enabled);
    });
}

bool CMainFrame::PostStatusText(int kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool posted = mStatus.PostStatusFormatV(kind, format, args);
    va_end(args);
    return posted;
}

bool CMainFrame::PostStatusId(int stringId, int kind) { return mStatus.PostStatusId(stringId, kind); }

void CMainFrame::BeginClosing() { mStatus.BeginClosing(); }

// An explicitly set program folder wins; otherwise the running program's folder is used.
fs::path CMainFrame::PluginFolder() { return mProgramFolder.empty() ? platform::ProgramFolder() : mProgramFolder; }

tracker::EventLookup CMainFrame::EventCatalogue() {
    // One copy of the catalogue serves a whole binding pass.
    auto all = std::make_shared<channels::SimEventMap>(channels::EventCatalog::BuildCategory(
        channels::EventCatalog::kAllCategories));
    // The lookup captures the shared map, so it stays valid after this returns; an unknown name
    // gives a default EventEntry.
    return [all](const std::string& name) {
        auto it = all->find(name);
        if (it == all->end()) return tracker::EventEntry {};
        return tracker::EventEntry {static_cast<std::int32_t>(it->second.id), it->second.name, it->second.description};
    };
}

// False when no writer exists, as when FSUIPC is disabled in the settings.
bool CMainFrame::FsuipcConnected() { return mWriter && mWriter->HasLink() && mWriter->IsConnected(); }

void CMainFrame::DisplayText(const std::string& text, int seconds) {
    if (mWriter) mWriter->DisplayText(text, seconds, false);
}

channels::IKeystrokeBackend& CMainFrame::KeystrokeBackend() {
    // Every board's switch thread may ask at once: exactly one back end is made.
    std::call_once(mKeystrokeOnce, [this] { mKeystrokeBackend = channels::CreateKeystrokeBackend(&mLog); });
    return *mKeystrokeBackend;
}

// ReopenBoards uses this set instead of making one, and CanKeepBoards requires it to be opened.
void CMainFrame::UseControllers(std::unique_ptr<device::CKestrovaControllers> controllers) {
    mControllers = std::move(controllers);
}

bool CMainFrame::StartChangeDetector() {
    // The detector is made once and reused by later starts.
    if (!mDetector) mDetector = std::make_unique<device::ControllerChangeDetector>();
    return mDetector->Start(
        [this](std::uint32_t, void*) {
            // On the detector thread: count the change and hand the news to the GUI thread.
            mLastChange = SteadyNow();
            // FinishReload compares this count with mChangesBuilt to learn whether a change came
            // after the boards were looked at.
            ++mChangesSeen;
            PostToUi([this] { OnControllerChange(); });
            return 1;
        },
        nullptr);
}

void CMainFrame::StopChangeDetector() {
    if (mDetector) mDetector->Stop();
}

// The task carries only a weak reference to mAlive. Once the frame's mAlive is gone, a task still
// queued does nothing instead of touching the frame.
void CMainFrame::PostToUi(std::function<void()> task) {
    mUi.Post([alive = std::weak_ptr<bool>(mAlive), task = std::move(task)] {
        if (alive.lock()) task();
    });
}

void CMainFrame::Start() {
    mLog.Write(1, "mainframe", "Kestrova KPM starting, data folder %s\n", mDataFolder.c_str());
    // Lets FSUIPC waits proceed again after a Shutdown stopped them.
    fsuipc::CFSUIPCWriter::ResumeWaiting();
    PostStatusId(common::kIdReady, common::kStatusInfo);
    if (!StartChangeDetector()) mLog.Write(2, kCategory, "Board changes cannot be watched on this machine\n");
    RequestReload(false);
}

void CMainFrame::OnControllerChange() {
    PostStatusText(common::kStatusInfo, "Controller change detected.  Refreshing module list.");
    // A reload under way that has not looked at the boards yet takes this
    // change in; one that has is done once more when it finishes.
    if (mReloading) {
        mSelectFirst = true;
        return;
    }
    // Boards still plugged in keep running, and unsaved edits are carried across.
    RequestReload(true, UnsavedEdits::Keep, Boards::KeepPresent);
}

void CMainFrame::RequestReload(bool selectFirst, UnsavedEdits edits, Boards boards) {
    // A selection request is never lost: it is ORed into mSelectFirst, which FinishReload
    // consumes.
    mSelectFirst = mSelectFirst || selectFirst;
    // While a reload runs, requests merge into one follow-up. Drop and Reopen win over Keep and
    // KeepPresent once any caller asks for them.
    if (mReloading) {
        mReloadAgain = true;
        mDropAgain = mDropAgain || edits == UnsavedEdits::Drop;
        mReopenAgain = mReopenAgain || boards == Boards::Reopen;
        return;
    }
    mLog.Write(0, kCategory, "Opening controllers\n");
    // Shared by the job and FinishReload; with Drop it stays empty, so no modified record is
    // carried.
    auto carried = std::make_shared<CarriedEdits>();
    if (edits == UnsavedEdits::Keep) {
        for (const auto& item : mItems.Items()) {
            if (item->bModified) carried->items.push_back(*item);
        }
    }
    // The old tree names trackers that are about to go: nobody may pick from it.
    mTree.DeleteAllItems();
    mReloading = true;
    mCarried = carried;
    const tracker::TreeHandle firstHandle = mTree.NextHandle();
    const bool posted = mJobs.Post([this, firstHandle, carried, boards] {
        // Built on the job thread into a separate tree; the GUI's emptied tree stays until
        // FinishReload adopts this one.
        auto built = std::make_unique<tracker::CConfigTree>(firstHandle);
        BuildControllers(*built, *carried, boards);
        {
            // Handed over under mBuiltMutex because FinishReload and CleanupData take it from
            // other threads.
            std::lock_guard lock(mBuiltMutex);
            mBuilt = std::move(built);
        }
        PostToUi([this] { FinishReload(); });
    });
    // Post fails once the job thread has stopped; clearing mReloading keeps later requests from
    // merging into a reload that never runs.
    if (!posted) {
        mReloading = false;
        mCarried.reset();
    }
}

// mAsking keeps a second question from opening while one is shown. Yes saves first, and a failed
// save still reloads with the edits carried. No drops the edits, and Cancel returns false without
// reloading.
bool CMainFrame::Refresh() {
    if (mAsking) return false;
    UnsavedEdits edits = UnsavedEdits::Keep;
    if (HasUnsavedChanges()) {
        mAsking = true;
        const auto answer = mPrompts.MessageBox(tracker::kSaveChangesQuestion, common::IUserPrompts::Icon::Question,
                                                common::IUserPrompts::Buttons::YesNoCancel);
        mAsking = false;
        if (answer == common::IUserPrompts::Answer::Cancel) return false;
        if (answer == common::IUserPrompts::Answer::No) {
            edits = UnsavedEdits::Drop;
        } else if (!SaveConfiguration()) {
            PostStatusText(common::kStatusError, "%s", kEditsKeptText);
        }
    }
    PostStatusId(common::kIdManualRefresh, common::kStatusInfo);
    RequestReload(true, edits);
    return true;
}

void CMainFrame::RemoveModuleData(const std::string& serial, const std::string& name) {
    if (mAsking) return;
    if (HasUnsavedChanges()) {
        mAsking = true;
        const auto answer = mPrompts.MessageBox(tracker::kSaveChangesQuestion, common::IUserPrompts::Icon::Question,
                                                common::IUserPrompts::Buttons::YesNoCancel);
        mAsking = false;
        if (answer == common::IUserPrompts::Answer::Cancel) return;
        if (answer == common::IUserPrompts::Answer::Yes && !SaveConfiguration()) {
            // Removing now would write the file without the edits the user wanted saved.
            PostStatusText(common::kStatusError, "%s", kEditsKeptText);
            RequestReload(true);
            return;
        }
    }
    // The file is changed by serial; the in-memory edits of that module are removed only when it
    // reports Deleted.
    const auto result = tracker::DeleteModuleConfiguration(mConfigPath, serial, mPrompts, mLog);
    if (result == tracker::DeleteResult::Deleted) {
        PostStatusText(common::kStatusInfo, "Deleted %s module data", name.c_str());
        // Edits kept for the absent board went with its data.
        for (const auto& item : mItems.Items()) {
            if (item->szModuleSerialNumber == serial && item->bModified) mItems.Remove(item->szConfigKey);
        }
    }
    // The module list is built afresh whatever the outcome.
    RequestReload(true);
}

// Runs on the GUI thread, either queued by the reload job or called from WaitForReload. Returns
// false when no built tree is waiting, as when it was already adopted or CleanupData discarded it.
bool CMainFrame::FinishReload() {
    std::unique_ptr<tracker::CConfigTree> built;
    {
        std::lock_guard lock(mBuiltMutex);
        built = std::move(mBuilt);
    }
    if (!built) return false;
    mTree.Adopt(std::move(*built));
    mReloading = false;
    if (auto carried = std::exchange(mCarried, nullptr)) {
        // Edits saved while the reload ran are no longer unsaved.
        std::lock_guard lock(carried->mutex);
        for (const auto& item : carried->items) {
            if (item.bModified) continue;
            mItems.Update(item.szConfigKey, [](tracker::TreeItemData& record) { record.bModified = false; });
        }
    }
    mLog.Write(0, kCategory, "Opening controllers - finished\n");
    // A change counted after BuildControllers took its snapshot means the boards were looked at
    // too early, so the boards are looked at once more.
    const bool boardsChanged = mChangesSeen.load() != mChangesBuilt.load();
    if (std::exchange(mReloadAgain, false) || boardsChanged) {
        // Board changes alone keep the boards still there running.
        const bool reopen = std::exchange(mReopenAgain, false);
        // The follow-up does not select: mSelectFirst stays set, and the last reload of the chain
        // selects the first item.
        RequestReload(false, std::exchange(mDropAgain, false) ? UnsavedEdits::Drop : UnsavedEdits::Keep,
                      reopen ? Boards::Reopen : Boards::KeepPresent);
    } else if (std::exchange(mSelectFirst, false)) {
        mTree.Select(mTree.FirstItem());
    }
    return true;
}

// Blocking form for callers that cannot wait for the posted FinishReload. Once the job thread is
// idle the tree is adopted here, and any follow-up reload it starts is waited for too. The posted
// FinishReload then finds mBuilt empty and returns false.
void CMainFrame::WaitForReload() {
    while (mReloading) {
        mJobs.WaitIdle();
        if (!FinishReload()) break;
    }
}

void CMainFrame::OpenControllers() {
    RequestReload(false);
    WaitForReload();
}

std::size_t CMainFrame::TrackerCount() const {
    std::shared_lock lock(mTrackersMutex);
    return mTrackers.size();
}

// The pointer is used after the lock is released; it is valid only while that tracker stays in the
// list.
tracker::CKestrovaModuleTracker* CMainFrame::FindTracker(const std::string& serial) const {
    std::shared_lock lock(mTrackersMutex);
    for (const auto& tracker : mTrackers) {
        if (tracker->SerialNumber() == serial) return tracker.get();
    }
    return nullptr;
}

void CMainFrame::SettleBoardChanges() {
    // A board pulled and plugged back, or several boards plugged at once,
    // make one reload rather than one each.
    for (;;) {
        const auto quietFor = std::chrono::nanoseconds(SteadyNow() - mLastChange.load());
        // It waits until no change has been seen for mSettleTime, sleeping at most 50 ms per round
        // so that closing is noticed soon. With a 500 ms settle time and a change 120 ms ago, it
        // sleeps 50 ms, checks again, and returns once quietFor reaches 500 ms.
        if (mClosing || quietFor >= mSettleTime) return;
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(mSettleTime - quietFor, std::chrono::milliseconds(50)));
    }
}

bool CMainFrame::CanKeepBoards() {
    // The links follow the settings as a reopening would make them; when
    // they no longer do, everything is made afresh.
    const bool fsuipcDisabled = mSettings.GetBool("fsuipcdisabled");
    // For example, with FSUIPC enabled in the settings but no writer present, the check fails and
    // every board is reopened.
    return mControllers && mControllers->IsOpened() && mWorker && mSimConnect && fsuipcDisabled == (mWriter == nullptr);
}

// Everything built on the old boards is torn down first. Then the boards are closed if still open
// and opened again, and the result is whether opening succeeded.
bool CMainFrame::ReopenBoards() {
    TearDown();
    if (!mControllers) mControllers = std::make_unique<device::CKestrovaControllers>();
    if (mControllers->IsOpened()) {
        mLog.Write(0, kCategory, "Controllers already opened.  Closing them.\n");
        mControllers->CloseAll();
    }
    return mControllers->OpenAll();
}

bool CMainFrame::RescanBoards() {
    mLog.Write(0, kCategory, "Controllers already opened.  Looking for boards that came or went.\n");
    const auto changes = mControllers->Rescan();
    // Trackers are matched to boards by controller address: a tracker whose controller is not in
    // the rescanned set has lost its board.
    std::set<const device::CKestrovaController*> present;
    for (const auto& [key, controller] : mControllers->Controllers()) present.insert(controller.get());
    Trackers gone;
    {
        // Also waits for an output write to a board that went away to end.
        std::unique_lock lock(mTrackersMutex);
        // Trackers whose board remains come first, in their old order; from the returned point on
        // are those to drop.
        auto kept = std::stable_partition(mTrackers.begin(), mTrackers.end(),
                                          [&](const auto& tracker) { return present.count(tracker->Controller()) != 0; });
        std::move(kept, mTrackers.end(), std::back_inserter(gone));
        mTrackers.erase(kept, mTrackers.end());
    }
    for (const auto& tracker : gone) {
        // The worker forgets each module before its tracker is destroyed.
        if (mWorker) mWorker->ForgetModule(tracker->SerialNumber());
    }
    if (!gone.empty()) mLog.Write(0, kCategory, "Deleting trackers\n");
    // Not quick: the trackers of boards that left unload the normal way.
    TearDownTrackers(gone, false);
    if (!changes.gone.empty()) {
        mLog.Write(0, kCategory, "Closing the controllers of boards that went away\n");
        // The controllers of boards that went away are dropped only after their trackers are gone.
        mControllers->DropGone();
    }
    // Only the running boards' items stay until their rebuilt ones replace them.
    std::set<std::string> running;
    for (const auto& tracker : mTrackers) running.insert(tracker->SerialNumber());
    for (const auto& item : mItems.Items()) {
        if (running.count(item->szModuleSerialNumber) == 0) mItems.Remove(item->szConfigKey);
    }
    return mControllers->IsOpened();
}

// Runs on the job thread. It builds the root, binds the boards through BindBoards, and adds the
// monitors. It then adds entries for stored modules that have no running tracker and places the
// remaining carried edits.
void CMainFrame::BuildControllers(tracker::CConfigTree& tree, CarriedEdits& carried, Boards boards) {
    SettleBoardChanges();
    // Changes counted from here on are after the boards were looked at.
    mChangesBuilt = mChangesSeen.load();
    // Boards::Reopen, or links that no longer match the settings, rebuild everything.
    const bool keep = boards == Boards::KeepPresent && CanKeepBoards();
    const bool opened = keep ? RescanBoards() : ReopenBoards();

    const std::string rootKey = tracker::MakeTreeKey("", 0, 0, 0);
    tracker::TreeHandle root = tree.InsertItem(0, "Kestrova", opened ? "Kestrova Controller" : "No Kestrova controllers found",
                                               tracker::TreeImage::Root, tracker::CConfigTree::Position::Last, rootKey);
    // A copy of what InsertItem filled in; the key and type are set on the copy that goes into
    // mItems.
    tracker::TreeItemData rootData = tree.Get(root)->ownData;
    rootData.szConfigKey = rootKey;
    rootData.enumTreeItemType = tracker::kItemRoot;
    mItems.Put(rootKey, rootData);

    const bool simConnectDisabled = mSettings.GetBool("simconnectdisabled");
    if (keep) {
        // The running links serve the boards still there; the client only follows its setting.
        mSimConnect->SetEnabled(!simConnectDisabled);
    } else {
        mLog.Write(0, kCategory, "Opening SimConnect module\n");
        if (mSimConnect) {
            mLog.Write(0, kCategory, "Deleting SimConnect module before creating new one\n");
            // Reset before the new client is made, so the old and new clients never exist at once.
            mSimConnect.reset();
        }
        mSimConnect = mProgramFolder.empty()
                          ? std::make_unique<channels::SimConnectClient>("Kestrova KPM", !simConnectDisabled)
                          : std::make_unique<channels::SimConnectClient>("Kestrova KPM", !simConnectDisabled, mProgramFolder);

        const bool fsuipcDisabled = mSettings.GetBool("fsuipcdisabled");
        // The writer is kept across reopenings while FSUIPC stays enabled; it is made or removed
        // only when the setting changed.
        if (!fsuipcDisabled && !mWriter) {
            mLog.Write(0, kCategory, "Creating FSUIPC writer");
            mWriter = std::make_unique<fsuipc::CFSUIPCWriter>(&mStatus);
            mWriter->EnsureConnected();
        } else if (fsuipcDisabled && mWriter) {
            mLog.Write(0, kCategory, "Deleting FSUIPC writer");
            mWriter.reset();
        }

        mLog.Write(0, kCategory, "Creating output worker\n");
        auto worker = std::make_unique<output::COutputWorker>(*this);
        {
            // Replaced under the exclusive lock because OutputWorker() readers hold the shared
            // one.
            std::unique_lock lock(mTrackersMutex);
            mWorker = std::move(worker);
        }
    }

    mLog.Write(0, kCategory, "Parsing configuration files %s\n", mConfigPath.c_str());
    // Read fresh on each build; load errors go to the status line as they are found.
    tracker::CConfigFile config = tracker::LoadConfigurationReporting(
        mConfigPath, mLog, [this](const std::string& text) { PostStatusText(common::kStatusError, "%s", text.c_str()); });

    if (!opened) {
        mLog.Write(0, kCategory, "No controllers found\n");
    } else {
        BindBoards(tree, carried, config);
        PostStatusId(common::kIdInterfacesLoaded, common::kStatusInfo);
    }
    // Limits of the board table said once per opening, not silently applied.
    for (const std::string& notice : mControllers->Notices()) {
        mLog.Write(3, kCategory, "%s\n", notice.c_str());
        mStatus.PostStatusText(common::kStatusError, notice);
    }

    mLog.Write(0, kCategory, "Adding monitors\n");
    struct Monitor {
        const char* text;
        const char* key;
        tracker::TreeItemType kind;
    };
    const Monitor monitors[] = {
        {"Internal Variables Monitor", tracker::kKeyMonitorVariables, tracker::kItemMonitorVariables},
        {"FSUIPC Offset Monitor", tracker::kKeyMonitorFsuipc, tracker::kItemMonitorFsuipc},
        {"SimConnect Monitor", tracker::kKeyMonitorSimConnect, tracker::kItemMonitorSimConnect},
    };
    // Monitor records are set only in the tree here; unlike the root and modules they are not put
    // into mItems.
    for (const auto& [text, key, kind] : monitors) {
        tracker::TreeHandle item =
            tree.InsertItem(root, text, "", tracker::TreeImage::Monitor, tracker::CConfigTree::Position::Last, key);
        tree.Get(item)->ownData.enumTreeItemType = kind;
        tree.Get(item)->ownData.szConfigKey = key;
    }

    mLog.Write(0, kCategory, "Adding processors\n");
    // A stored module with a running tracker already has its entry from BindBoards; the others get
    // a missing-controller entry named by display name or serial.
    for (const auto& stored : config.StoredModules()) {
        if (FindTracker(stored.serial)) continue;
        const std::string text = stored.displayName.empty() ? "Missing controller - " + stored.serial : stored.displayName;
        const std::string key = tracker::MakeTreeKey(stored.serial, 0, 0, 0);
        tracker::TreeHandle item = tree.InsertItem(root, text, "", tracker::TreeImage::ModuleMissing,
                                                   tracker::CConfigTree::Position::Last, key);
        tracker::TreeItemData data = tree.Get(item)->ownData;
        data.szConfigKey = key;
        data.szModuleSerialNumber = stored.serial;
        data.enumTreeItemType = tracker::kItemMissingModule;
        mItems.Put(key, data);
    }
    // An empty serial places every edit no board took, under the missing-controller entries.
    ApplyCarriedEdits(tree, carried, {}, mItems);
    // Switch states kept from closed trackers served this binding only; BindBoards has already
    // passed them to the new trackers.
    mSwitchStates.clear();
    tree.Expand(root);
}

// Each board that offers a plug-in product gets either its running tracker rebuilt in place or a
// new tracker bound. mTrackers is then remade in board order, and running trackers left unmatched
// are torn down.
void CMainFrame::BindBoards(tracker::CConfigTree& tree, CarriedEdits& carried, const tracker::CConfigFile& config) {
    std::vector<std::string> productList = tracker::ListModulePluginProducts(PluginFolder());
    std::list<std::string> products(productList.begin(), productList.end());
    auto controllers = mControllers->FindByBoardProducts(products);
    // The job thread alone changes the list, so it reads it without the lock.
    std::map<const device::CKestrovaController*, tracker::CKestrovaModuleTracker*> running;
    for (const auto& tracker : mTrackers) running[tracker->Controller()] = tracker.get();
    std::vector<tracker::CKestrovaModuleTracker*> order;  // the new list, in the boards' order
    Trackers fresh;
    std::set<std::string> keptSerials;  // boards whose items were made again
    std::set<std::string> rebuiltKeys;
    int counter = 1;
    for (const auto& [serial, controller] : controllers) {
        mLog.Write(0, kCategory, "Processing controller %.02d\n", counter);
        if (auto found = running.find(controller); found != running.end()) {
            // Its switches, LEDs and items keep working while its part of the tree is made again.
            tracker::CKestrovaModuleTracker* tracker = found->second;
            tracker::CItemMap rebuilt;
            // A zero result leaves the kept tracker out of order, so it ends up among the dropped
            // trackers below.
            if (tracker->Rebuild(config, tree, rebuilt, counter) != 0) {
                ApplyCarriedEdits(tree, carried, serial, rebuilt);
                order.push_back(tracker);
            }
            keptSerials.insert(serial);
            for (const auto& item : rebuilt.Items()) {
                rebuiltKeys.insert(item->szConfigKey);
                mItems.Put(item->szConfigKey, *item);
            }
        } else {
            auto tracker = std::make_unique<tracker::CKestrovaModuleTracker>(*this, controller, counter);
            mLog.Write(0, kCategory, "Created tracker object\n");
            if (tracker->Bind(config, tree) != 0) {
                // A new tracker's records are looked up in mItems, where this serial's carried
                // edits are merged.
                ApplyCarriedEdits(tree, carried, serial, mItems);
                // A switch held through the reload is not acted on a second time.
                if (auto held = mSwitchStates.find(serial); held != mSwitchStates.end()) {
                    tracker->CarrySwitchStates(std::move(held->second));
                }
                order.push_back(tracker.get());
                fresh.push_back(std::move(tracker));
            }
        }
        mLog.Write(0, kCategory, "Processing controller %d finished\n", counter);
        ++counter;
    }
    // Items of kept boards that their rebuilt part no longer has, in one pass.
    if (!keptSerials.empty()) {
        for (const auto& item : mItems.Items()) {
            if (keptSerials.count(item->szModuleSerialNumber) != 0 && rebuiltKeys.count(item->szConfigKey) == 0) {
                mItems.Remove(item->szConfigKey);
            }
        }
    }
    // Each waits on its own board: all at once.
    ForEachAtOnce(fresh, [this](auto& tracker) {
        mLog.Write(0, kCategory, "Enabling features on board\n");
        tracker->Enable();
    });
    Trackers dropped;
    {
        std::unique_lock lock(mTrackersMutex);
        // Ownership is pooled by address so the list can be rebuilt from the raw pointers in
        // order; anything still owned afterwards had no place in it.
        std::map<tracker::CKestrovaModuleTracker*, std::unique_ptr<tracker::CKestrovaModuleTracker>> owned;
        for (auto& tracker : mTrackers) owned[tracker.get()] = std::move(tracker);
        for (auto& tracker : fresh) owned[tracker.get()] = std::move(tracker);
        mTrackers.clear();
        for (auto* tracker : order) mTrackers.push_back(std::move(owned[tracker]));
        // Running trackers that no longer find their board's plug-in.
        for (auto& [pointer, tracker] : owned) {
            if (tracker) dropped.push_back(std::move(tracker));
        }
    }
    for (const auto& tracker : dropped) {
        if (mWorker) mWorker->ForgetModule(tracker->SerialNumber());
    }
    // Torn down after the lock is released, so readers are not held while each board is waited on.
    TearDownTrackers(dropped, false);
}

// It has two modes. With a serial, that board's carried edits merge into the freshly built
// records: user-editable fields come from the edit and the rest from the new record, and an edit
// with no new record is put back as it was. With an empty serial, every unplaced edit goes to
// mItems detached from the tree, and its module gets a missing-controller entry with a tooltip.
void CMainFrame::ApplyCarriedEdits(tracker::CConfigTree& tree, CarriedEdits& carried, const std::string& serial,
                                   tracker::CItemMap& items) {
    std::lock_guard lock(carried.mutex);
    if (!serial.empty()) {
        for (auto& edit : carried.items) {
            // A handle of -1 marks an edit as already placed, so no later call places it again.
            if (edit.szModuleSerialNumber != serial || edit.hTreeItem == tracker::TreeHandle(-1)) continue;
            auto fresh = items.Find(edit.szConfigKey);
            tracker::TreeItemData record = fresh ? *fresh : edit;
            if (fresh) {
                // What the user edits; the rest comes from the board's description.
                record.strItemDisplayName = edit.strItemDisplayName;
                record.strDescription = edit.strDescription;
                record.dwFlags = edit.dwFlags;
                record.actions = edit.actions;
                record.portProperties = edit.portProperties;
                record.bModified = edit.bModified;
            }
            // Only a record present in the new tree gets its text, and for ports its action
            // children, redrawn.
            if (record.hTreeItem && fresh) {
                tree.SetText(record.hTreeItem, record.strItemDisplayName);
                if (record.enumTreeItemType == tracker::kItemPort) {
                    tracker::RebuildActionItems(tree, record.hTreeItem, record, &mVariables);
                }
            }
            items.Put(edit.szConfigKey, std::move(record));
            edit.hTreeItem = tracker::TreeHandle(-1);  // placed
        }
        return;
    }
    // Boards that went away keep their edits beside their missing-controller entry.
    const tracker::TreeHandle root = tree.FirstItem();
    std::set<std::string> marked;
    for (auto& edit : carried.items) {
        if (edit.hTreeItem == tracker::TreeHandle(-1)) continue;
        tracker::TreeItemData record = edit;
        // Detached, because the handles belonged to the old tree.
        record.hTreeItem = 0;
        record.hParentItem = 0;
        const std::string serialOf = record.szModuleSerialNumber;
        mItems.Put(edit.szConfigKey, std::move(record));
        edit.hTreeItem = tracker::TreeHandle(-1);
        // One entry per module: the insert fails on the second edit of the same serial.
        if (serialOf.empty() || !marked.insert(serialOf).second) continue;
        const std::string missingKey = tracker::MakeTreeKey(serialOf, 0, 0, 0);
        tracker::TreeHandle entry = tree.FindByKey(missingKey);
        if (!entry) {
            // Never saved before: the edits alone name the module.
            entry = tree.InsertItem(root, "Missing controller - " + serialOf, "", tracker::TreeImage::ModuleMissing,
                                    tracker::CConfigTree::Position::Last, missingKey);
            tracker::TreeItemData data;
            data.hTreeItem = entry;
            data.hParentItem = root;
            data.szConfigKey = missingKey;
            data.szModuleSerialNumber = serialOf;
            data.strItemDisplayName = tree.Get(entry)->text;
            data.enumTreeItemType = tracker::kItemMissingModule;
            mItems.Put(missingKey, data);
        }
        tree.SetToolTip(entry, "Unsaved changes of this module are kept until they are saved");
        mItems.Update(missingKey, [](tracker::TreeItemData& data) {
            data.strToolTip = "Unsaved changes of this module are kept until they are saved";
        });
    }
}

void CMainFrame::CleanupData() {
    // On the job thread it tears down directly, since posting and then waiting would wait on
    // itself.
    if (mJobs.IsJobThread()) {
        TearDown(mClosing);
        return;
    }
    const bool quick = mClosing.load();
    // Queued behind any reload job; if the job thread has stopped, the teardown runs here instead.
    if (!mJobs.Post([this, quick] { TearDown(quick); })) TearDown(quick);
    mJobs.WaitIdle();
    // A tree built for the boards just closed is of no use any more.
    std::lock_guard lock(mBuiltMutex);
    mBuilt.reset();
    // A posted FinishReload that arrives later finds nothing built and returns false.
    mReloading = false;
    mReloadAgain = false;
    mReopenAgain = false;
    mSelectFirst = false;
}

void CMainFrame::TearDown(bool quick) {
    mLog.Write(0, kCategory, "Cleanup data\n");
    std::unique_ptr<output::COutputWorker> worker;
    {
        std::unique_lock lock(mTrackersMutex);
        worker.swap(mWorker);
    }
    if (worker) {
        // First: its threads write to the boards the trackers below own.
        mLog.Write(0, kCategory, "Deleting output worker\n");
        worker.reset();
    }
    Trackers trackers;
    {
        std::unique_lock lock(mTrackersMutex);
        trackers.swap(mTrackers);
    }
    mLog.Write(0, kCategory, "Deleting trackers\n");
    // After this, mSwitchStates holds only the states that TearDownTrackers records for the
    // trackers closed now.
    mSwitchStates.clear();
    TearDownTrackers(trackers, quick);
    if (mSimConnect) {
        mLog.Write(0, kCategory, "Deleting SimConnect module\n");
        mSimConnect.reset();
    }
    if (mWriter) {
        mLog.Write(0, kCategory, "Deleting FSUIPC Writer module\n");
        mWriter.reset();
    }
    if (mControllers && mControllers->IsOpened()) {
        mLog.Write(0, kCategory, "Closing controller object\n");
        mControllers->CloseAll();
    }
    mLog.Write(0, kCategory, "Clearing misc memory lists / objects\n");
    mItems.Clear();
    mLog.Write(0, kCategory, "Cleanup data - finsihed\n");
}

void CMainFrame::TearDownTrackers(Trackers& trackers, bool quick) {
    for (auto& tracker : trackers) {
        mLog.Write(0, kCategory, "tracker for device %s deleted\n", tracker->SerialNumber().c_str());
        // The program ends: no unloading text, no pause for it.
        if (quick) tracker->UnloadQuietly();
    }
    // Each waits on its own board (switch thread, LEDs, the unloading text): all at once.
    std::vector<std::pair<std::string, std::map<int, int>>> states(trackers.size());
    std::vector<std::size_t> order(trackers.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    ForEachAtOnce(order, [&](std::size_t i) {
        auto& tracker = trackers[i];
        // Scanning stops first, so the switch states read next are the last ones.
        tracker->DisableInputsAndOutputs();
        states[i] = {tracker->SerialNumber(), tracker->SwitchStates()};
        // Destroyed on its own thread, so one slow board does not hold up the others.
        tracker.reset();
    });
    trackers.clear();
    // Merged after every thread has joined; a serial already recorded is replaced.
    for (auto& [serial, switches] : states) mSwitchStates[serial] = std::move(switches);
}

int CMainFrame::ResendSwitchStates() {
    // The named mutex keeps two resends, from any process, apart.
    bool existed = false;
    auto running = platform::NamedMutex::Create(kResendMutex, true, &existed);
    // Returns 0 when the mutex already existed or could not be made, and 1 after every running
    // tracker's switch state was reset.
    if (existed || !running) return 0;
    std::shared_lock lock(mTrackersMutex);
    for (const auto& tracker : mTrackers) tracker->ResetSwitchState();
    return 1;
}

void CMainFrame::LedTest(bool on) {
    // On the job thread the trackers and the worker only change between jobs.
    mJobs.Post([this, on] {
        for (const auto& tracker : mTrackers) {
            if (tracker->Controller()) tracker->Controller()->SetAllLeds(on);
        }
        // All LEDs off cleared the displays behind the output worker's back:
        // it writes its outputs afresh.
        if (!on && mWorker) {
            mWorker->ForgetMovingHistory();
            mWorker->ForgetDisplayTexts();
        }
    });
}

// The work runs later on the job thread, where mTrackers is read without the lock; a serial with
// no running tracker runs nothing.
void CMainFrame::RunOnController(const std::string& serial, std::function<void(device::CKestrovaController&)> work) {
    mJobs.Post([this, serial, work = std::move(work)] {
        for (const auto& tracker : mTrackers) {
            if (tracker->SerialNumber() == serial && tracker->Controller()) work(*tracker->Controller());
        }
    });
}

// use runs under the shared lock, so the tracker cannot be removed meanwhile; the controller
// passed may be null. Returns false for an unknown serial.
bool CMainFrame::WithModuleController(const std::string& serial,
                                      const std::function<void(device::CKestrovaController*)>& use) {
    std::shared_lock lock(mTrackersMutex);
    for (const auto& tracker : mTrackers) {
        if (tracker->SerialNumber() != serial) continue;
        use(tracker->Controller());
        return true;
    }
    return false;
}

// An unknown serial gives nullopt, while a tracker without a controller gives a null pointer
// inside the optional.
std::optional<device::CKestrovaController*> CMainFrame::ModuleController(const std::string& serial) {
    std::shared_lock lock(mTrackersMutex);
    for (const auto& tracker : mTrackers) {
        if (tracker->SerialNumber() == serial) return tracker->Controller();
    }
    return std::nullopt;
}

// The pointer outlives the lock; it is valid only until the job thread replaces or tears down the
// worker.
output::COutputWorker* CMainFrame::OutputWorker() const {
    std::shared_lock lock(mTrackersMutex);
    return mWorker.get();
}

// Both go through the job thread (the removal writes to the board), so an
// off then on arrives in that order even while the thread is busy.
void CMainFrame::AddIdentify(const tracker::TreeItemData& port) {
    mLog.Write(0, "mainframe", "Identify output %s set to %s\n", port.strItemDisplayName.c_str(), "on");
    mJobs.Post([this, port] {
        if (mWorker) mWorker->AddIdentify(port);
    });
}

void CMainFrame::RemoveIdentify(const tracker::TreeItemData& port) {
    mLog.Write(0, "mainframe", "Identify output %s set to %s\n", port.strItemDisplayName.c_str(), "off");
    mJobs.Post([this, port] {
        if (mWorker) mWorker->RemoveIdentify(port, true);
    });
}

void CMainFrame::StopFlashing(const tracker::TreeItemData& port) {
    mJobs.Post([this, port] {
        if (mWorker) mWorker->RemoveFlashing(port, true);
    });
}

// Posted so the selection happens on the GUI thread after any FinishReload already queued; a key
// not in the tree selects nothing.
void CMainFrame::LocateItem(const std::string& key) {
    PostToUi([this, key] {
        if (tracker::TreeHandle item = mTree.FindByKey(key)) mTree.Select(item);
    });
}

}  // namespace frame
