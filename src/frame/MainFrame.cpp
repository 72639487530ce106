#include "MainFrame.h"

#include "tracker/ConfigFile.h"

#include "channels/EventCatalog.h"

#include "common/UserPrompts.h"
#include "platform/Folders.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <system_error>

namespace frame {

namespace fs = std::filesystem;

CMainFrame::CMainFrame(platform::UiThread& ui, common::IUserPrompts& prompts, IStatusView* view)
    : mUi(ui), mPrompts(prompts), mStatus(ui, view) {}

CMainFrame::~CMainFrame() { BeginClosing(); }

void AdoptConfigurationBesideProgram(const fs::path& programPath, const fs::path& configPath) {
    std::error_code ec;
    if (fs::exists(configPath, ec)) return;
    fs::path beside = programPath;
    beside.replace_extension(".xml");
    if (!fs::exists(beside, ec)) return;
    if (fs::copy_file(beside, configPath, fs::copy_options::overwrite_existing, ec) && !ec) fs::remove(beside, ec);
}

bool CMainFrame::Initialise(const fs::path& dataFolder) {
    if (dataFolder.empty()) return false;
    mDataFolder = dataFolder;
    mConfigPath = dataFolder / "Kestrova.xml";
    mLogPath = dataFolder / "Kestrova.log";
    mLog.SetFileName(mLogPath);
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
        mItems.Update(copy.szConfigKey, [](tracker::TreeItemData& item) { item.bModified = false; });
    }
    return true;
}

bool CMainFrame::PostStatusText(int kind, const char* format, ...) {
    if (mStatus.Closing()) return false;
    char text[CStatusLine::kMaxTextChars + 1];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0) return false;
    return mStatus.PostStatusText(kind, text);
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

bool CMainFrame::FsuipcConnected() { return false; }

void CMainFrame::DisplayText(const std::string&, int) {}

}  // namespace frame
