/*
 * Dialog for downloading import files from a server into a download folder, with one tab page per
 * server folder. On first show it fetches the folder listing and adds a page per folder; the pages
 * call back for their file listing, downloads and descriptions. Every transfer goes through Fetch,
 * which marks the dialog busy, keeps events flowing and honours a close request by cancelling and
 * closing afterwards. User prompts go through the mPrompts functions, so each prompt can be
 * replaced without a real message box.
 */
#include "DownloadMFCPropertySheet.h"

#include "Description.h"
#include "LaunchViewerDlg.h"
#include "SoftwarePackageListPage.h"
#include "http/Background.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

namespace importfetch {

namespace fs = std::filesystem;

namespace {

// Log category for listing the folders; per-folder work logs under the next one.
constexpr const char* kSheetCategory = "DownloadConfigFiles";
constexpr const char* kAircraftCategory = "DownloadAircraft";

// Reads the whole file into a string; used only on listings fetched with the listing size limit.
std::string ReadSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

CDownloadMFCPropertySheet::CDownloadMFCPropertySheet(CImportServer server, fs::path downloadFolder,
                                                     const fs::path& dataFolder, QWidget* parent)
    : QDialog(parent),
      mServer(std::move(server)),
      mDownloadFolder(std::move(downloadFolder)),
      mLog(dataFolder),
      mPages(new QTabWidget()),
      mStatus(new QLabel()),
      mProgress(new QProgressBar()),
      mClose(new QPushButton(QStringLiteral("Close"))) {
    setObjectName(QStringLiteral("CDownloadMFCPropertySheet"));
    setWindowTitle(QStringLiteral("Download Import Files"));
    mPages->setObjectName(QStringLiteral("aircraft"));
    mStatus->setObjectName(QStringLiteral("status"));
    mProgress->setObjectName(QStringLiteral("progress"));
    mClose->setObjectName(QStringLiteral("close"));
    // A 0..1 range until DownloadFiles sets one per name.
    mProgress->setRange(0, 1);
    mProgress->setValue(0);
    mProgress->setVisible(false);  // until the first download
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(mStatus, 1);
    bottom->addWidget(mProgress);
    bottom->addWidget(mClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mPages, 1);
    layout->addLayout(bottom);
    resize(640, 440);
    connect(mClose, &QPushButton::clicked, this, &CDownloadMFCPropertySheet::reject);
    connect(mPages, &QTabWidget::currentChanged, this, &CDownloadMFCPropertySheet::PageShown);

    // Prompts are set here so the rest of the dialog calls them without knowing they open modal
    // dialogs.
    mPrompts.message = [this](const std::string& text) {
        QMessageBox::information(this, windowTitle(), QString::fromStdString(text));
    };
    mPrompts.fileExists = [this](const std::string& name) {
        CFileExistsDlg dialog(name, this);
        // The dialog's exit code is read directly as the user's answer.
        return static_cast<CFileExistsDlg::Answer>(dialog.exec());
    };
    mPrompts.showDescription = [this](const std::string& name, const std::string& text) {
        CLaunchViewerDlg dialog(name, text, this);
        dialog.exec();
    };
}

CDownloadMFCPropertySheet::~CDownloadMFCPropertySheet() = default;

// Loads only at the first show, and through a zero-delay timer so the load starts after the show
// event has returned.
void CDownloadMFCPropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (mShown) return;
    mShown = true;
    QTimer::singleShot(0, this, [this] { LoadAircraftTypes(); });
}

// Clicking Close, pressing Escape and calling reject all end up here.
void CDownloadMFCPropertySheet::reject() {
    // Closing while a transfer runs stops it first; the dialog goes when it has.
    if (mBusy) {
        mCloseWanted = true;
        // mCancel is handed to the running server fetch, which is expected to stop on it.
        mCancel = true;
        return;
    }
    QDialog::reject();
}

QString CDownloadMFCPropertySheet::StatusText() const { return mStatus->text(); }

void CDownloadMFCPropertySheet::SetStatus(const QString& text) { mStatus->setText(text); }

// Returns null when no page has that folder; used to skip folders already present.
CSoftwarePackageListPage* CDownloadMFCPropertySheet::Page(const std::string& folder) const {
    for (int i = 0; i < mPages->count(); ++i) {
        auto* page = static_cast<CSoftwarePackageListPage*>(mPages->widget(i));
        if (page->Folder() == folder) return page;
    }
    return nullptr;
}

// Only path through which transfers run; callers must check mCloseWanted afterwards and stop.
long CDownloadMFCPropertySheet::Fetch(const std::string& path, const fs::path& target, std::uint64_t maxBytes,
                                      std::string* error) {
    mBusy = true;
    // Pages stay disabled while events are pumped, so no page can start a second transfer.
    mPages->setEnabled(false);
    long status = 0;
    http::RunWhilePumping([&] { status = mServer.Fetch(path, target, maxBytes, error, &mCancel); });
    mPages->setEnabled(true);
    mBusy = false;
    // Calls the base reject so the close is not deferred again by the busy check in the override.
    if (mCloseWanted) QTimer::singleShot(0, this, [this] { QDialog::reject(); });
    return status;
}

// Returns false on failure or when a close was requested during the fetch.
bool CDownloadMFCPropertySheet::LoadAircraftTypes() {
    SetStatus(QStringLiteral("Loading aircraft types"));
    mLog.Write(kSheetCategory, "Loading aircraft types\n");
    CTemporaryFile listing;
    std::string error;
    const long status = Fetch(CImportServer::FoldersPath(), listing.Path(), CImportServer::kMaxListingBytes, &error);
    // A requested close means the dialog is going; no prompt is shown and no pages are added.
    if (mCloseWanted) return false;
    if (status != 200) {
        mLog.Write(kSheetCategory, "Unable to retrieve directory listing.  Error %ld %s\n", status, error.c_str());
        SetStatus(QString::fromStdString(error));
        mPrompts.message(QString::asprintf("Unable to retrieve directory listing.  Error %ld", status).toStdString());
        return false;
    }
    std::vector<std::string> refused;
    const std::vector<std::string> folders = ParseFolderListing(ReadSmallFile(listing.Path()), &refused);
    for (const std::string& name : refused) mLog.Write(kSheetCategory, "Refused folder name %s\n", name.c_str());
    // Signals are blocked so adding the first tab does not trigger PageShown before all pages
    // exist; one explicit call follows.
    mPages->blockSignals(true);
    for (const std::string& folder : folders) {
        // A folder with a page already is skipped, so loading again adds only new folders.
        if (Page(folder)) continue;
        mLog.Write(kSheetCategory, "Adding page for %s\n", folder.c_str());
        mPages->addTab(new CSoftwarePackageListPage(folder, *this), QString::fromStdString(folder));
    }
    mPages->blockSignals(false);
    SetStatus(QStringLiteral("Ready..."));
    // The page visible first loads its contents now, since no tab change has announced it.
    if (mPages->count() > 0) PageShown(mPages->currentIndex());
    return true;
}

void CDownloadMFCPropertySheet::PageShown(int index) {
    // An index of -1 means there are no tabs; while busy, a page is not asked to load.
    if (index < 0 || mBusy) return;
    static_cast<CSoftwarePackageListPage*>(mPages->widget(index))->EnsureLoaded();
}

// Fills `files` only on success and leaves it untouched on failure.
bool CDownloadMFCPropertySheet::FetchFileListing(const std::string& folder, std::vector<ListedFile>& files) {
    SetStatus(QStringLiteral("Connecting to server..."));
    CTemporaryFile listing;
    std::string error;
    const long status =
        Fetch(CImportServer::FilesPath(folder), listing.Path(), CImportServer::kMaxListingBytes, &error);
    if (status != 200) {
        mLog.Write(kAircraftCategory, "File listing of %s failed: %ld %s\n", folder.c_str(), status, error.c_str());
        // Prefers the transfer's own error text and falls back to the status code.
        SetStatus(error.empty() ? QString::asprintf("Unable to retrieve file listing.  Error %ld", status)
                                : QString::fromStdString(error));
        return false;
    }
    SetStatus(QStringLiteral("Downloaded file listing..."));
    std::vector<std::string> refused;
    files = ParseFileListing(ReadSmallFile(listing.Path()), &refused);
    for (const std::string& name : refused) mLog.Write(kAircraftCategory, "Refused file name %s\n", name.c_str());
    return true;
}

void CDownloadMFCPropertySheet::DownloadFiles(const std::string& folder, const std::vector<std::string>& names) {
    // Ignored while a transfer runs; an unsafe folder name is dropped without a message.
    if (mBusy || !IsSafeServerName(folder)) return;
    if (names.empty()) {
        SetStatus(QStringLiteral("No items were selected!"));
        mLog.Write(kAircraftCategory, "No items were selected!\n");
        return;
    }
    std::error_code ec;
    fs::create_directories(mDownloadFolder, ec);
    // One step per name: with 3 names the bar shows 0, 1 and 2 before each file and 3 at the end.
    mProgress->setRange(0, static_cast<int>(names.size()));
    mProgress->setValue(0);
    mProgress->setVisible(true);
    // Set by the "to all" answers and kept for the rest of this batch only.
    bool overwriteAll = false;
    bool skipAll = false;
    int done = 0;
    for (const std::string& name : names) {
        if (mCloseWanted) break;
        mProgress->setValue(done++);
        // The lists only hold checked names; a second look costs nothing.
        if (!IsSafeServerName(name)) continue;
        SetStatus(QStringLiteral("Downloading file %1").arg(QString::fromStdString(name)));
        const fs::path destination = mDownloadFolder / name;
        // symlink_status counts an existing link, even one whose target is gone, as an existing
        // file.
        if (fs::exists(fs::symlink_status(destination, ec))) {
            if (skipAll) {
                mLog.Write(kAircraftCategory, "%s download skipped - File exists\n", name.c_str());
                continue;
            }
            if (!overwriteAll) {
                // Cancel ends the whole batch; No and NoToAll skip this file; Yes and YesToAll
                // fall through to the download.
                const CFileExistsDlg::Answer answer = mPrompts.fileExists(name);
                if (answer == CFileExistsDlg::Cancel) {
                    mLog.Write(kAircraftCategory, "%s download cancelled\n", name.c_str());
                    break;
                }
                if (answer == CFileExistsDlg::NoToAll) {
                    skipAll = true;
                    mLog.Write(kAircraftCategory, "Not overwritting any files\n");
                }
                if (answer == CFileExistsDlg::No || answer == CFileExistsDlg::NoToAll) {
                    mLog.Write(kAircraftCategory, "%s download skipped - File exists\n", name.c_str());
                    continue;
                }
                if (answer == CFileExistsDlg::YesToAll) {
                    overwriteAll = true;
                    mLog.Write(kAircraftCategory, "Overwritting all files\n");
                }
            }
        }
        std::string error;
        const long status = Fetch(CImportServer::FilePath(folder, name), destination, CImportServer::kMaxFileBytes, &error);
        // A close requested during this file's transfer stops the batch before any error prompt.
        if (mCloseWanted) break;
        if (status == 200) {
            mLog.Write(kAircraftCategory, "Retrieved %s\n", name.c_str());
        } else {
            mLog.Write(kAircraftCategory, "Error downloading %s: %ld %s\n", name.c_str(), status, error.c_str());
            // Each failed file gets its own prompt, and the loop goes on with the next name.
            mPrompts.message(QString::asprintf("Error downloading file.  Error %ld", status).toStdString());
        }
    }
    // The bar is filled even when the loop ended early on Cancel or close.
    mProgress->setValue(mProgress->maximum());
    SetStatus(QStringLiteral("Ready..."));
}

void CDownloadMFCPropertySheet::ShowDescription(const std::string& folder, const std::string& name) {
    // Names are checked here as well because they come from page callbacks.
    if (mBusy || !IsSafeServerName(folder) || !IsSafeServerName(name)) return;
    if (!HasDescriptionType(name)) {
        mPrompts.message("Unable to get information (wrong type)");
        return;
    }
    SetStatus(QStringLiteral("Getting information for %1").arg(QString::fromStdString(name)));
    // The file goes to a temporary copy, not into the download folder.
    CTemporaryFile copy;
    std::string error;
    const long status = Fetch(CImportServer::FilePath(folder, name), copy.Path(), CImportServer::kMaxFileBytes, &error);
    SetStatus(QStringLiteral("Ready..."));
    // No prompt is shown once a close is under way.
    if (mCloseWanted) return;
    if (status != 200) {
        mPrompts.message(QString::asprintf("Unable to read description from server: %ld", status).toStdString());
        return;
    }
    // The file name decides which description the file is read for.
    const DescriptionResult description = ReadDescription(copy.Path(), IsCompleteBoardFile(name));
    if (!description.ok) {
        mPrompts.message(description.text);
        return;
    }
    mPrompts.showDescription(name, description.text);
}

}  // namespace importfetch
