/*
 * A modal dialog that downloads one archive on a worker thread while the dialog's own thread shows
 * progress and handles Cancel. Once shown, Start launches the thread, which runs http::Get and
 * posts ProgressEvents and a final FinishedEvent back. customEvent hands progress to
 * CDownloadStatusCallback, which writes the labels and bar, and hands the finish to Finished,
 * which ends the dialog. The cancel flag reaches the transfer through the request; Cancel sets it,
 * waits a bounded time for the finish event, removes the file and ends with kDialogCancelled.
 */
#include "DownloadStatusDlg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace updater {

namespace fs = std::filesystem;

namespace {

// The transfer thread hands its news over as posted events: each is made by
// that thread and then belongs to the dialog's, so nothing is shared between
// them (a queued functor would be, through its reference count).
struct ProgressEvent : QEvent {
    // The event type numbers only need to differ from each other and from Qt's built-in ones;
    // customEvent tells the two kinds apart by them.
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
    ProgressEvent(std::uint64_t nowBytes, std::uint64_t totalBytes) : QEvent(kType), now(nowBytes), total(totalBytes) {}
    std::uint64_t now;
    std::uint64_t total;
};

struct FinishedEvent : QEvent {
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 2);
    // Holds the whole response by value, moved in on the worker thread, so the dialog reads it
    // with nothing left on the thread's side.
    explicit FinishedEvent(http::Response result) : QEvent(kType), response(std::move(result)) {}
    http::Response response;
};

}  // namespace

// Keeps pointers only; the widgets are children of the dialog that owns this member.
CDownloadStatusCallback::CDownloadStatusCallback(const std::atomic<bool>* cancel, QLabel* title, QLabel* status,
                                                 QProgressBar* bar)
    : mCancel(cancel), mTitle(title), mStatus(status), mBar(bar) {}

void CDownloadStatusCallback::OnStart(const std::string& fileName) {
    mTitle->setText(QStringLiteral("Downloading ") + QString::fromStdString(fileName));
    mBar->setRange(0, 100);
    mBar->setValue(0);
}

// Example: 512 KiB of 2 MiB gives percent 25, and the bar shows 24. With an unknown total (0) only
// the text changes, which also avoids dividing by zero.
void CDownloadStatusCallback::OnProgress(std::uint64_t now, std::uint64_t total) {
    mStatus->setText(ProgressText(now, total));
    if (total > 0) {
        const int percent = static_cast<int>(now * 100 / total);
        mBar->setValue(percent > 0 ? percent - 1 : 0);
    }
}

QString CDownloadStatusCallback::ProgressText(std::uint64_t now, std::uint64_t total) {
    const QLocale locale;
    const QString done = locale.formattedDataSize(static_cast<qint64>(now));
    if (total == 0) return QStringLiteral("Downloaded %1 (total size unknown)").arg(done);
    return QStringLiteral("Downloaded %1 of %2").arg(done, locale.formattedDataSize(static_cast<qint64>(total)));
}

// mCallback is declared after the widget pointers, so these initialisers have already created the
// labels and bar it receives.
CDownloadStatusDlg::CDownloadStatusDlg(std::string archiveUrl, fs::path folder, QWidget* parent)
    : QDialog(parent),
      mUrl(std::move(archiveUrl)),
      mFolder(std::move(folder)),
      mTitle(new QLabel(this)),
      mStatus(new QLabel(this)),
      mBar(new QProgressBar(this)),
      mCancelButton(new QPushButton(QStringLiteral("Cancel"), this)),
      mCallback(&mCancel, mTitle, mStatus, mBar) {
    setWindowTitle(QStringLiteral("Downloading update"));
    setObjectName(QStringLiteral("CDownloadStatusDlg"));
    mTitle->setObjectName(QStringLiteral("title"));
    mStatus->setObjectName(QStringLiteral("status"));
    mBar->setObjectName(QStringLiteral("progress"));
    mCancelButton->setObjectName(QStringLiteral("cancel"));
    // A Return meant for the question before must not stop the download.
    mCancelButton->setAutoDefault(false);
    mStatus->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTitle);
    layout->addWidget(mBar);
    layout->addWidget(mStatus);
    layout->addWidget(mCancelButton, 0, Qt::AlignRight);
    connect(mCancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
}

// The worker thread refers to this dialog, so destruction raises the cancel flag and waits for the
// thread to end before the members go.
CDownloadStatusDlg::~CDownloadStatusDlg() {
    mCancel = true;
    if (mWorker.joinable()) mWorker.join();
}

std::string CDownloadStatusDlg::ArchiveFileName(const std::string& url) {
    // Split first, then decode: an escaped "/" inside the last step must not
    // turn into a path.
    const QUrl parsed(QString::fromStdString(url));
    const QString path = parsed.path(QUrl::FullyEncoded);
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const std::string name = QUrl::fromPercentEncoding(last.toUtf8()).toStdString();
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return "KSVUpdate";
    return name;
}

// The transfer starts from a zero-delay timer so the dialog finishes showing first; mStarted keeps
// a second show from starting a second transfer.
void CDownloadStatusDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!mStarted) {
        mStarted = true;
        QTimer::singleShot(0, this, [this] { Start(); });
    }
}

void CDownloadStatusDlg::Start() {
    const std::string fileName = ArchiveFileName(mUrl);
    const fs::path target = mFolder / fileName;
    std::error_code ec;
    // A file of the same name left by an earlier run is removed first; if there is none, only ec
    // is set.
    fs::remove(target, ec);
    mCallback.OnStart(fileName);

    http::Request request;
    request.url = mUrl;
    request.target = target;
    request.maxBytes = kMaxArchiveBytes;
    request.cancel = &mCancel;
    // Called from the transfer thread, so it only posts an event and never touches widgets; Qt
    // owns and deletes each posted event after delivery.
    request.progress = [this](std::uint64_t now, std::uint64_t total) {
        QCoreApplication::postEvent(this, new ProgressEvent(now, total));
    };
    // The request, including the cancel flag pointer, is moved into the thread; its result travels
    // back inside the FinishedEvent.
    mWorker = std::thread([this, request = std::move(request)] {
        QCoreApplication::postEvent(this, new FinishedEvent(http::Get(request)));
    });
}

void CDownloadStatusDlg::customEvent(QEvent* event) {
    if (event->type() == ProgressEvent::kType) {
        const auto* progress = static_cast<ProgressEvent*>(event);
        mCallback.OnProgress(progress->now, progress->total);
    } else if (event->type() == FinishedEvent::kType) {
        Finished(static_cast<FinishedEvent*>(event)->response);
    } else {
        QDialog::customEvent(event);
    }
}

void CDownloadStatusDlg::Finished(const http::Response& response) {
    mDone = true;
    // mDone is set before this check so the wait loop in Cancel sees the end, since that nested
    // loop is what delivers this event.
    if (mCancel) return;  // Cancel() ends the dialog
    if (response.outcome == http::Outcome::Done && response.status == 200) {
        // Success needs both a complete transfer and status 200; the path is rebuilt the same way
        // Start built it.
        mLocalPath = mFolder / ArchiveFileName(mUrl);
        done(QDialog::Accepted);
        return;
    }
    // Without an error text from the transfer, the HTTP status is shown instead, e.g. "HTTP status
    // 404".
    mFailure = response.error.empty() ? "HTTP status " + std::to_string(response.status) : response.error;
    done(kDialogFailed);
}

void CDownloadStatusDlg::Cancel() {
    // Runs once: the flag makes a second Esc or click return at once.
    if (mCancel) return;
    mCancelButton->setEnabled(false);
    mCancel = true;
    // curl notices the flag at its next progress report, which comes at once
    // on a live transfer; wait for it to stop but never for ever.
    if (!mDone && mWorker.joinable()) {
        // A nested event loop keeps the window painted and still delivers the posted events, so
        // Finished can set mDone. The 20 ms poll then quits the loop, or the timer does after
        // kCancelWaitMs.
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(kCancelWaitMs);
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
            if (mDone) loop.quit();
        });
        poll.start(20);
        loop.exec();
    }
    // A transfer that completed just as the user cancelled leaves nothing behind either.
    std::error_code ec;
    fs::remove(mFolder / ArchiveFileName(mUrl), ec);
    done(kDialogCancelled);
}

void CDownloadStatusDlg::reject() { Cancel(); }

}  // namespace updater
