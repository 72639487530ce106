#include "UpdateCommands.h"

#include "common/StatusStrings.h"
#include "common/UserPrompts.h"
#include "frame/MainFrame.h"
#include "platform/DynamicLibrary.h"

#include <QCoreApplication>

#include <cerrno>

namespace app::UpdateCommands {

namespace {

using Prompt = common::IUserPrompts;

constexpr const char* kProductKey = "KestrovaKPM";

using CheckForUpdateFn = std::int32_t (*)(void* parent, const char* module);
using DownloadImportFilesFn = int (*)(void* parent, const char* downloadFolder);

// The program's version record, where the update checker reads it.
void PublishProgramVersion() {
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
}

}  // namespace

std::optional<StatusMessage> UpdateResultStatus(std::int32_t result) {
    switch (static_cast<std::uint32_t>(result)) {
    case 0: return StatusMessage {common::kIdNoUpdates, 2};
    case 2: return StatusMessage {common::kIdDownloadCancelled, 2};
    case 0x800C0004u: return StatusMessage {common::kIdUpdateCannotConnect, 5};
    case 0x800C0005u: return StatusMessage {common::kIdUpdateServerNotFound, 5};
    case 0x800C0006u: return StatusMessage {common::kIdUpdateObjectNotFound, 5};
    case 0x800C0007u: return StatusMessage {common::kIdUpdateDataNotAvailable, 5};
    case 0x800C0008u: return StatusMessage {common::kIdUpdateDownloadFailed, 5};
    case 0x800C000Bu: return StatusMessage {common::kIdUpdateTimedOut, 5};
    case 0x800C000Eu: return StatusMessage {common::kIdUpdateSecurityProblem, 6};
    default: return std::nullopt;
    }
}

bool CheckForUpdates(frame::CMainFrame& frame, Prompt& prompts, const std::filesystem::path& libraryFolder,
                     QWidget* window) {
    std::string error;
    auto library = platform::DynamicLibrary::Load(libraryFolder / "Updater.so", &error);
    if (!library) {
        const int code = errno;
        prompts.MessageBox("Error loading update module.", Prompt::Icon::Error, Prompt::Buttons::Ok);
        frame.Log().Write(0, "ModuleFrame", "Updater module load failed.  Error %d.\n", code);
        frame.Log().Write(0, "ModuleFrame", "%s\n", error.c_str());
        return false;
    }
    auto check = library->Function<CheckForUpdateFn>("CheckForUpdateA");
    if (!check) {
        prompts.MessageBox("Updater.so is corrupt.  Please re-install the software to correct this problem.",
                           Prompt::Icon::Error, Prompt::Buttons::Ok);
        return false;
    }
    PublishProgramVersion();
    const std::int32_t result = check(window, kProductKey);
    if (result == 1190) return true;
    if (auto status = UpdateResultStatus(result)) frame.PostStatusId(status->stringId, status->kind);
    return false;
}

void DownloadImportFiles(frame::CMainFrame& frame, Prompt& prompts, const std::filesystem::path& libraryFolder,
                         QWidget* window) {
    frame.Log().Write(0, "MainFrame", "Download import files.\n");
    frame.PostStatusText(2, "Initializing download module...");
    std::string error;
    auto library = platform::DynamicLibrary::Load(libraryFolder / "importfetch.so", &error);
    if (!library) {
        const int code = errno;
        prompts.MessageBox("Error loading importfetch module.", Prompt::Icon::Error, Prompt::Buttons::Ok);
        frame.Log().Write(0, "MainFrame", "Download import module load failed.  Error %d.\n", code);
        frame.Log().Write(0, "MainFrame", "%s\n", error.c_str());
        return;
    }
    auto download = library->Function<DownloadImportFilesFn>("DownloadImportFiles");
    frame.PostStatusText(2, "Connecting to server...");
    if (!download) {
        prompts.MessageBox("Unable to locate entry point in importfetch.so", Prompt::Icon::Error, Prompt::Buttons::Ok);
        return;
    }
    const std::string folder = frame.Settings().GetString("downloadlocation");
    download(window, folder.c_str());
    library.reset();
    frame.PostStatusText(2, "Downloads complete...");
    frame.Log().Write(0, "MainFrame", "Download import files finished.\n");
}

}  // namespace app::UpdateCommands
