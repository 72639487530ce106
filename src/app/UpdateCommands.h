#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

class QWidget;

namespace common {
class IUserPrompts;
}
namespace frame {
class CMainFrame;
}

namespace app {

// The update check and the import-file download: each loads its library
// from `libraryFolder` only when the user asks, and unloads it afterwards.
namespace UpdateCommands {

struct StatusMessage {
    int stringId;
    int kind;
};

// The status line's answer to an update check's result; nothing for results
// that show nothing.
std::optional<StatusMessage> UpdateResultStatus(std::int32_t result);

// "Check for software updates". True when an installer has been started and
// the window is to close.
bool CheckForUpdates(frame::CMainFrame& frame, common::IUserPrompts& prompts, const std::filesystem::path& libraryFolder,
                     QWidget* window);

// "Download Import Files".
void DownloadImportFiles(frame::CMainFrame& frame, common::IUserPrompts& prompts,
                         const std::filesystem::path& libraryFolder, QWidget* window);

}  // namespace UpdateCommands

}  // namespace app
