#pragma once

#include "FileExistsDlg.h"
#include "ImportFetchLog.h"
#include "ImportServer.h"
#include "Listing.h"

#include <QDialog>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace importfetch {

class CSoftwarePackageListPage;

// The questions and messages of the sheet; the real dialogs unless a test
// puts its own in.
struct SheetPrompts {
    std::function<void(const std::string& text)> message;
    std::function<CFileExistsDlg::Answer(const std::string& fileName)> fileExists;
    std::function<void(const std::string& fileName, const std::string& description)> showDescription;
};

// The download dialog: one page per aircraft type on the file server.
class CDownloadMFCPropertySheet : public QDialog {
public:
    CDownloadMFCPropertySheet(CImportServer server, std::filesystem::path downloadFolder,
                              const std::filesystem::path& dataFolder, QWidget* parent = nullptr);
    ~CDownloadMFCPropertySheet() override;

    SheetPrompts& Prompts() { return mPrompts; }
    QTabWidget* Pages() const { return mPages; }
    CSoftwarePackageListPage* Page(const std::string& folder) const;
    QString StatusText() const;

    // Fetches the folder listing and makes one page per aircraft type.
    bool LoadAircraftTypes();
    bool FetchFileListing(const std::string& folder, std::vector<ListedFile>& files);
    // Downloads the named files of a folder into the download folder.
    void DownloadFiles(const std::string& folder, const std::vector<std::string>& names);
    void ShowDescription(const std::string& folder, const std::string& name);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One request on a worker while the dialog stays responsive.
    long Fetch(const std::string& path, const std::filesystem::path& target, std::uint64_t maxBytes,
               std::string* error);
    void SetStatus(const QString& text);
    void PageShown(int index);

    CImportServer mServer;
    std::filesystem::path mDownloadFolder;
    CImportFetchLog mLog;
    SheetPrompts mPrompts;
    QTabWidget* mPages;
    QLabel* mStatus;
    QProgressBar* mProgress;
    QPushButton* mClose;
    std::atomic<bool> mCancel {false};
    bool mBusy = false;
    bool mCloseWanted = false;
    bool mShown = false;
};

}  // namespace importfetch
