#include "MainFrame.h"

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

#include <cstdarg>
#include <cstdio>
#include <list>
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
constexpr const char* kResendMutex = "Kestrova - Resend Switch - {19C47EAD-1F63-41c6-8D97-E5143CCA492F}";
}  // namespace

CMainFrame::~CMainFrame() {
    BeginClosing();
    StopChangeDetector();
    CleanupData();
    mJobs.Stop();
}

void CMainFrame::Shutdown() {
    mLog.Write(1, "mainframe", "Kestrova KPM stopping\n");
    BeginClosing();
    StopChangeDetector();
    CleanupData();
}

void AdoptConfigurationBesideProgram(const fs::path& programPath, const fs::path& configPath) {
    std::error_code ec;
    if (fs::exists(configPath, ec)) return;
    // The configuration's own name first, then the program's name with ".xml":
    // file names are case-sensitive here.
    fs::path named = programPath.parent_path() / configPath.filename();
    fs::path beside = programPath;
    beside.replace_extension(".xml");
    if (!fs::exists(named, ec)) named = beside;
    if (!fs::exists(named, ec)) return;
    if (fs::copy_file(named, configPath, fs::copy_options::overwrite_existing, ec) && !ec) fs::remove(named, ec);
}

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

bool CMainFrame::HasUnsavedChanges() const {
    for (const auto& item : mItems.Items()) {
        if (item->bModified) return true;
    }
    return false;
}

bool CMainFrame::SaveConfiguration() {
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

bool CMainFrame::PostStatusText(int kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool posted = mStatus.PostStatusFormatV(kind, format, args);
    va_end(args);
    return posted;
}

bool CMainFrame::PostStatusId(int stringId, int kind) { return mStatus.PostStatusId(stringId, kind); }

void CMainFrame::BeginClosing() { mStatus.BeginClosing(); }

fs::path CMainFrame::PluginFolder() { return mProgramFolder.empty() ? platform::ProgramFolder() : mProgramFolder; }

tracker::EventLookup CMainFrame::EventCatalogue() {
    // One copy of the catalogue serves a whole binding pass.
    auto all = std::make_shared<channels::SimEventMap>(channels::EventCatalog::BuildCategory(
        channels::EventCatalog::kAllCategories));
    return [all](const std::string& name) {
        auto it = all->find(name);
        if (it == all->end()) return tracker::EventEntry {};
        return tracker::EventEntry {static_cast<std::int32_t>(it->second.id), it->second.name, it->second.description};
    };
}

bool CMainFrame::FsuipcConnected() { return mWriter && mWriter->HasLink() && mWriter->IsConnected(); }

void CMainFrame::DisplayText(const std::string& text, int seconds) {
    if (mWriter) mWriter->DisplayText(text, seconds, false);
}

channels::IKeystrokeBackend& CMainFrame::KeystrokeBackend() {
    if (!mKeystrokeBackend) mKeystrokeBackend = channels::CreateKeystrokeBackend(&mLog);
    return *mKeystrokeBackend;
}

void CMainFrame::UseControllers(std::unique_ptr<device::CKestrovaControllers> controllers) {
    mControllers = std::move(controllers);
}

bool CMainFrame::StartChangeDetector() {
    if (!mDetector) mDetector = std::make_unique<device::ControllerChangeDetector>();
    return mDetector->Start(
        [this](std::uint32_t, void*) {
            // On the detector thread: only hand the news to the GUI thread.
            PostToUi([this] { OnControllerChange(); });
            return 1;
        },
        nullptr);
}

void CMainFrame::StopChangeDetector() {
    if (mDetector) mDetector->Stop();
}

void CMainFrame::PostToUi(std::function<void()> task) {
    mUi.Post([alive = std::weak_ptr<bool>(mAlive), task = std::move(task)] {
        if (alive.lock()) task();
    });
}

void CMainFrame::Start() {
    mLog.Write(1, "mainframe", "Kestrova KPM starting, data folder %s\n", mDataFolder.c_str());
    PostStatusId(common::kIdReady, common::kStatusInfo);
    if (!StartChangeDetector()) mLog.Write(2, kCategory, "Board changes cannot be watched on this machine\n");
    RequestReload(false);
}

void CMainFrame::OnControllerChange() {
    PostStatusText(common::kStatusInfo, "Controller change detected.  Refreshing module list.");
    RequestReload(true);
}

void CMainFrame::RequestReload(bool selectFirst) {
    mSelectFirst = mSelectFirst || selectFirst;
    if (mReloading) {
        mReloadAgain = true;
        return;
    }
    mLog.Write(0, kCategory, "Opening controllers\n");
    if (HasUnsavedChanges() &&
        mPrompts.MessageBox(tracker::kSaveChangesQuestion, common::IUserPrompts::Icon::Question,
                            common::IUserPrompts::Buttons::YesNo) == common::IUserPrompts::Answer::Yes) {
        SaveConfiguration();
    }
    // The old tree names trackers that are about to go: nobody may pick from it.
    mTree.DeleteAllItems();
    mReloading = true;
    const tracker::TreeHandle firstHandle = mTree.NextHandle();
    const bool posted = mJobs.Post([this, firstHandle] {
        auto built = std::make_unique<tracker::CConfigTree>(firstHandle);
        BuildControllers(*built);
        {
            std::lock_guard lock(mBuiltMutex);
            mBuilt = std::move(built);
        }
        PostToUi([this] { FinishReload(); });
    });
    if (!posted) mReloading = false;
}

bool CMainFrame::FinishReload() {
    std::unique_ptr<tracker::CConfigTree> built;
    {
        std::lock_guard lock(mBuiltMutex);
        built = std::move(mBuilt);
    }
    if (!built) return false;
    mTree.Adopt(std::move(*built));
    mReloading = false;
    mLog.Write(0, kCategory, "Opening controllers - finished\n");
    if (std::exchange(mReloadAgain, false)) {
        RequestReload(false);
    } else if (std::exchange(mSelectFirst, false)) {
        mTree.Select(mTree.FirstItem());
    }
    return true;
}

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

tracker::CKestrovaModuleTracker* CMainFrame::FindTracker(const std::string& serial) const {
    std::shared_lock lock(mTrackersMutex);
    for (const auto& tracker : mTrackers) {
        if (tracker->SerialNumber() == serial) return tracker.get();
    }
    return nullptr;
}

void CMainFrame::BuildControllers(tracker::CConfigTree& tree) {
    TearDown();
    if (!mControllers) mControllers = std::make_unique<device::CKestrovaControllers>();
    if (mControllers->IsOpened()) {
        mLog.Write(0, kCategory, "Controllers already opened.  Closing them.\n");
        mControllers->CloseAll();
    }
    const bool opened = mControllers->OpenAll();

    const std::string rootKey = tracker::MakeTreeKey("", 0, 0, 0);
    tracker::TreeHandle root = tree.InsertItem(0, "Kestrova", opened ? "Kestrova Controller" : "No Kestrova controllers found",
                                               tracker::TreeImage::Root, tracker::CConfigTree::Position::Last, rootKey);
    tracker::TreeItemData rootData = tree.Get(root)->ownData;
    rootData.szConfigKey = rootKey;
    rootData.enumTreeItemType = tracker::kItemRoot;
    mItems.Put(rootKey, rootData);

    mLog.Write(0, kCategory, "Opening SimConnect module\n");
    const bool simConnectDisabled = mSettings.GetBool("simconnectdisabled");
    if (mSimConnect) {
        mLog.Write(0, kCategory, "Deleting SimConnect module before creating new one\n");
        mSimConnect.reset();
    }
    mSimConnect = mProgramFolder.empty()
                      ? std::make_unique<channels::SimConnectClient>("Kestrova KPM", !simConnectDisabled)
                      : std::make_unique<channels::SimConnectClient>("Kestrova KPM", !simConnectDisabled, mProgramFolder);

    const bool fsuipcDisabled = mSettings.GetBool("fsuipcdisabled");
    if (!fsuipcDisabled && !mWriter) {
        mLog.Write(0, kCategory, "Creating FSUIPC writer");
        mWriter = std::make_unique<fsuipc::CFSUIPCWriter>();
        mWriter->EnsureConnected();
    } else if (fsuipcDisabled && mWriter) {
        mLog.Write(0, kCategory, "Deleting FSUIPC writer");
        mWriter.reset();
    }

    mLog.Write(0, kCategory, "Creating output worker\n");
    auto worker = std::make_unique<output::COutputWorker>(*this);
    {
        std::unique_lock lock(mTrackersMutex);
        mWorker = std::move(worker);
    }

    mLog.Write(0, kCategory, "Parsing configuration files %s\n", mConfigPath.c_str());
    tracker::CConfigFile config = tracker::LoadConfigurationReporting(
        mConfigPath, mLog, [this](const std::string& text) { PostStatusText(common::kStatusError, "%s", text.c_str()); });

    if (!opened) {
        mLog.Write(0, kCategory, "No controllers found\n");
    } else {
        std::vector<std::string> productList = tracker::ListModulePluginProducts(PluginFolder());
        std::list<std::string> products(productList.begin(), productList.end());
        auto controllers = mControllers->FindByBoardProducts(products);
        std::vector<std::unique_ptr<tracker::CKestrovaModuleTracker>> trackers;
        int counter = 1;
        for (const auto& [serial, controller] : controllers) {
            mLog.Write(0, kCategory, "Processing controller %.02d\n", counter);
            auto tracker = std::make_unique<tracker::CKestrovaModuleTracker>(*this, controller, counter);
            mLog.Write(0, kCategory, "Created tracker object\n");
            if (tracker->Bind(config, tree) != 0) {
                mLog.Write(0, kCategory, "Enabling features on board\n");
                tracker->Enable();
                trackers.push_back(std::move(tracker));
            }
            mLog.Write(0, kCategory, "Processing controller %d finished\n", counter);
            ++counter;
        }
        {
            std::unique_lock lock(mTrackersMutex);
            mTrackers = std::move(trackers);
        }
        PostStatusId(common::kIdInterfacesLoaded, common::kStatusInfo);
    }

    mLog.Write(0, kCategory, "Adding monitors\n");
    const std::pair<const char*, tracker::TreeItemType> monitors[] = {
        {"Internal Variables Monitor", tracker::kItemMonitorVariables},
        {"FSUIPC Offset Monitor", tracker::kItemMonitorFsuipc},
        {"SimConnect Monitor", tracker::kItemMonitorSimConnect},
    };
    for (const auto& [text, kind] : monitors) {
        tracker::TreeHandle item = tree.InsertItem(root, text, "", tracker::TreeImage::Monitor);
        tree.Get(item)->ownData.enumTreeItemType = kind;
    }

    mLog.Write(0, kCategory, "Adding processors\n");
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
    tree.Expand(root);
}

void CMainFrame::CleanupData() {
    if (mJobs.IsJobThread()) {
        TearDown();
        return;
    }
    if (!mJobs.Post([this] { TearDown(); })) TearDown();
    mJobs.WaitIdle();
    // A tree built for the boards just closed is of no use any more.
    std::lock_guard lock(mBuiltMutex);
    mBuilt.reset();
    mReloading = false;
    mReloadAgain = false;
    mSelectFirst = false;
}

void CMainFrame::TearDown() {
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
    std::vector<std::unique_ptr<tracker::CKestrovaModuleTracker>> trackers;
    {
        std::unique_lock lock(mTrackersMutex);
        trackers.swap(mTrackers);
    }
    mLog.Write(0, kCategory, "Deleting trackers\n");
    for (auto& tracker : trackers) {
        mLog.Write(0, kCategory, "tracker for device %s deleted\n", tracker->SerialNumber().c_str());
        tracker.reset();
    }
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

int CMainFrame::ResendSwitchStates() {
    // The named mutex keeps two resends, from any process, apart.
    bool existed = false;
    auto running = platform::NamedMutex::Create(kResendMutex, true, &existed);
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

void CMainFrame::RunOnController(const std::string& serial, std::function<void(device::CKestrovaController&)> work) {
    mJobs.Post([this, serial, work = std::move(work)] {
        for (const auto& tracker : mTrackers) {
            if (tracker->SerialNumber() == serial && tracker->Controller()) work(*tracker->Controller());
        }
    });
}

std::optional<device::CKestrovaController*> CMainFrame::ModuleController(const std::string& serial) {
    std::shared_lock lock(mTrackersMutex);
    for (const auto& tracker : mTrackers) {
        if (tracker->SerialNumber() == serial) return tracker->Controller();
    }
    return std::nullopt;
}

output::COutputWorker* CMainFrame::OutputWorker() const {
    std::shared_lock lock(mTrackersMutex);
    return mWorker.get();
}

void CMainFrame::AddIdentify(const tracker::TreeItemData& port) {
    std::shared_lock lock(mTrackersMutex);
    if (mWorker) mWorker->AddIdentify(port);
}

void CMainFrame::RemoveIdentify(const tracker::TreeItemData& port) {
    mJobs.Post([this, port] {
        if (mWorker) mWorker->RemoveIdentify(port, true);
    });
}

void CMainFrame::StopFlashing(const tracker::TreeItemData& port) {
    mJobs.Post([this, port] {
        if (mWorker) mWorker->RemoveFlashing(port, true);
    });
}

void CMainFrame::LocateItem(const std::string& key) {
    PostToUi([this, key] {
        if (tracker::TreeHandle item = mTree.FindByKey(key)) mTree.Select(item);
    });
}

}  // namespace frame
