#pragma once

#include "http/HttpGet.h"

#include <QDialog>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

namespace updater {

// The dialog's result codes besides OK.
constexpr int kDialogCancelled = 2;
constexpr int kDialogFailed = 12017;

// Turns curl's progress reports into the dialog's texts and bar; asks the
// transfer to stop when the cancel flag is set.
class CDownloadStatusCallback {
public:
    CDownloadStatusCallback(const std::atomic<bool>* cancel, QLabel* title, QLabel* status, QProgressBar* bar);

    void OnStart(const std::string& fileName);
    void OnProgress(std::uint64_t now, std::uint64_t total);
    bool Cancelled() const { return mCancel->load(); }

    // "Downloaded 1.5 MiB of 3 MiB" / "Downloaded 12 KiB (total size unknown)".
    static QString ProgressText(std::uint64_t now, std::uint64_t total);

private:
    const std::atomic<bool>* mCancel;
    QLabel* mTitle;
    QLabel* mStatus;
    QProgressBar* mBar;
};

// Downloads the release archive with progress and Cancel. Ends with OK and
// the local path, kDialogCancelled, or kDialogFailed.
class CDownloadStatusDlg : public QDialog {
public:
    static constexpr std::uint64_t kMaxArchiveBytes = 2ull << 30;
    static constexpr int kCancelWaitMs = 30000;

    // The archive goes into `folder` under the name the address ends with.
    CDownloadStatusDlg(std::string archiveUrl, std::filesystem::path folder, QWidget* parent = nullptr);
    ~CDownloadStatusDlg() override;

    const std::filesystem::path& LocalPath() const { return mLocalPath; }
    const std::string& FailureText() const { return mFailure; }

    // The name the archive gets: the last step of the address's path,
    // unescaped; a fixed name when that is empty or could leave the folder.
    static std::string ArchiveFileName(const std::string& url);

    void reject() override;  // Esc and the window's close button cancel

protected:
    void showEvent(QShowEvent* event) override;
    // The transfer thread's progress and end, as events of their own.
    void customEvent(QEvent* event) override;

private:
    void Start();
    void Finished(const http::Response& response);
    void Cancel();

    std::string mUrl;
    std::filesystem::path mFolder;
    std::filesystem::path mLocalPath;
    std::string mFailure;
    std::atomic<bool> mCancel {false};
    bool mStarted = false;
    bool mDone = false;
    QLabel* mTitle;
    QLabel* mStatus;
    QProgressBar* mBar;
    QPushButton* mCancelButton;
    CDownloadStatusCallback mCallback;
    std::thread mWorker;
};

}  // namespace updater
