/*
 * Asks the update server whether a newer version of the module exists and, if the user agrees,
 * downloads, unpacks and starts its installer. DefaultContext bundles the real folders, server
 * address and program version with Qt-based callbacks for messages, questions, the download dialog
 * and the launch. CheckForUpdate walks the steps in order: fetch the version file into a temporary
 * file in the cache folder, compare versions, ask, download, unpack into a private scratch folder,
 * then locate and start the installer. Each failure ends the walk with its own return code, and
 * the files made along the way are removed.
 */
#include "UpdateCheck.h"

#include "ArchiveUnpack.h"
#include "DownloadStatusDlg.h"
#include "InstallerLaunch.h"
#include "http/Background.h"
#include "http/HttpGet.h"
#include "http/ServerAddress.h"


#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace updater {

namespace fs = std::filesystem;

namespace {

// Caps the download of the version file far below the archive's cap.
constexpr std::uint64_t kMaxVersionFileBytes = 64 * 1024;

// TMPDIR when set and non-empty, else /tmp; the archive is downloaded here.
fs::path TemporaryFolder() {
    const char* temp = std::getenv("TMPDIR");
    return temp && *temp ? fs::path(temp) : fs::path("/tmp");
}

// A fresh empty file "KSVxxxxxx" in the folder; empty path on failure.
fs::path MakeTemporaryFile(const fs::path& folder) {
    // mkstemp replaces the trailing XXXXXX in place and creates the file with owner-only access,
    // so the name is unique. The descriptor is closed because the download writes by path.
    std::string pattern = (folder / "KSVXXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

// While the check talks to the server the window stays painted but takes no
// commands, so the check cannot be started twice or the window closed under it.
class DisabledWhile {
public:
    // The earlier enabled state is remembered, so a widget that was already disabled stays
    // disabled afterwards; a null widget is left alone.
    explicit DisabledWhile(QWidget* widget) : mWidget(widget), mWasEnabled(widget && widget->isEnabled()) {
        if (mWidget) mWidget->setEnabled(false);
    }
    ~DisabledWhile() {
        if (mWidget) mWidget->setEnabled(mWasEnabled);
    }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QWidget* mWidget;
    bool mWasEnabled;
};

}  // namespace

// XDG_CACHE_HOME, else HOME/.cache, with a fixed folder name appended. The result is empty when
// neither is set, which CheckForUpdate treats as a failure.
fs::path CacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    fs::path base;
    if (cache && *cache) {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = fs::path(home) / ".cache";
    } else {
        return {};
    }
    return base / "Kestrova KPM";
}

std::string VersionFileUrl(const std::string& serverBase, const std::string& module) {
    // The module name is escaped for the query and gets a ".version" suffix, e.g. module "core"
    // asks for "core.version" from the checkupdates page under serverBase.
    return serverBase + "/product/checkupdates.php?module=" + http::Escape(module) + ".version";
}

std::string NewerVersionQuestion(const CModuleVersion& v) {
    // The buffer holds the fixed text plus four numbers; snprintf truncates rather than writing
    // past it.
    char text[200];
    std::snprintf(text, sizeof text,
                  "There is an newer version of the software available (v%d.%d.%d.%d).\n\n"
                  "Would you like to download and install it?",
                  v.major, v.minor, v.build, v.revision);
    return text;
}

std::string CachePathMessage() {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Unable to generate a temporary file as your internet cache folder is greater than %d characters.",
                  static_cast<int>(kMaxCacheFolderChars));
    return text;
}

UpdateContext DefaultContext(QWidget* parent, const std::string& module) {
    UpdateContext context;
    context.parent = parent;
    context.module = module;
    context.serverBase = http::ServerAddress(kUpdateServerVariable, kUpdateServerSetting, kDefaultUpdateServer);
    context.cacheFolder = CacheFolder();
    context.downloadFolder = TemporaryFolder();
    context.programVersion = CModuleVersion::FromText(QCoreApplication::applicationVersion().toStdString());
    context.showMessage = [parent](const std::string& text) {
        QMessageBox::warning(parent, QStringLiteral("Kestrova KPM"), QString::fromStdString(text));
    };
    context.ask = [parent](const std::string& text) {
        return QMessageBox::question(parent, QStringLiteral("Kestrova KPM"), QString::fromStdString(text),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    context.downloadArchive = [parent](const std::string& url, const fs::path& folder, fs::path& archive,
                                       std::string& failure) {
        // Runs the download dialog modally. Its exec result (1 for accepted, kDialogCancelled or
        // kDialogFailed) is returned together with the local path and failure text the dialog
        // ended with.
        CDownloadStatusDlg dialog(url, folder, parent);
        const int result = dialog.exec();
        archive = dialog.LocalPath();
        failure = dialog.FailureText();
        return result;
    };
    // Launch error texts are dropped here; CheckForUpdate shows its own message when this returns
    // false.
    context.startInstaller = [](const fs::path& installer, const fs::path& folder) {
        return StartDetached(installer, folder, nullptr);
    };
    return context;
}

std::int32_t CheckForUpdate(const UpdateContext& context) {
    const fs::path& cache = context.cacheFolder;
    // With no usable cache folder (neither XDG_CACHE_HOME nor HOME set), the check ends before any
    // request.
    if (cache.empty()) return http::kInetCannotLoadData;
    if (cache.string().size() > kMaxCacheFolderChars) {
        if (context.showMessage) context.showMessage(CachePathMessage());
        return http::kInetCannotLoadData;
    }
    std::error_code ec;
    // A create_directories error is not checked; MakeTemporaryFile then fails in a folder that
    // could not be made.
    fs::create_directories(cache, ec);
    const fs::path versionFile = MakeTemporaryFile(cache);
    if (versionFile.empty()) return http::kInetCannotLoadData;

    http::Request request;
    request.url = VersionFileUrl(context.serverBase, context.module);
    request.target = versionFile;
    request.maxBytes = kMaxVersionFileBytes;
    http::Response response;
    {
        // The parent is disabled only for the fetch; leaving the scope re-enables it before the
        // version file is read and any question is asked.
        DisabledWhile busy(context.parent);
        http::RunWhilePumping([&] { response = http::Get(request); });
    }
    const std::int32_t fetched = http::ToInetResult(response);
    if (fetched != http::kInetOk) {
        fs::remove(versionFile, ec);
        return fetched;
    }
    const std::optional<VersionFile> offer = VersionFile::Read(versionFile);
    fs::remove(versionFile, ec);
    // A version file that cannot be read, an unknown program version, or an offer that is not
    // newer all end as kNoUpdate, not as an error.
    if (!offer || !context.programVersion || !IsNewer(offer->version, *context.programVersion)) return kNoUpdate;

    if (!context.ask(NewerVersionQuestion(offer->version))) return kDeclinedOrFailed;

    // The user said yes: a failure from here on is said, not only returned
    // (the status line has no text for it).
    const auto failed = [&context](const std::string& why) {
        if (context.showMessage) context.showMessage("The update could not be installed: " + why);
        return kDeclinedOrFailed;
    };
    fs::path archive;
    std::string failure;
    const int dialogResult = context.downloadArchive(offer->archiveUrl, context.downloadFolder, archive, failure);
    if (dialogResult == kDialogFailed) return failed("the download failed (" + failure + ").");
    // 1 is QDialog::Accepted; any other result, kDialogCancelled included, or an empty path counts
    // as cancelled.
    if (dialogResult != 1 || archive.empty()) return kCancelled;

    const fs::path scratch = cache / "KSV";
    // A scratch folder left by an earlier run is removed whole, so create_directory makes a fresh
    // empty one and fails only when it cannot be made.
    fs::remove_all(scratch, ec);
    if (!fs::create_directory(scratch, ec)) {
        fs::remove(archive, ec);
        return http::kInetCannotLoadData;
    }
    ::chmod(scratch.c_str(), 0700);
    // An archive that cannot be unpacked, or that lacks its installer, is a
    // failed update: reporting "no newer version" or ending the program for
    // an installer that never ran would both mislead.
    const bool unpacked = UnpackArchive(archive, scratch, nullptr);
    // The archive is deleted whether or not unpacking worked; only the scratch folder keeps the
    // unpacked contents for the installer.
    fs::remove(archive, ec);
    if (!unpacked) return failed("the downloaded archive could not be unpacked.");
    const fs::path installer = InstallerPath(scratch, offer->installer);
    if (installer.empty()) return failed("the archive holds no installer \"" + offer->installer + "\".");
    // The scratch folder becomes the installer's working folder and is not removed here, since the
    // detached installer runs from it.
    if (!context.startInstaller(installer, scratch)) return failed("its installer could not be started.");
    return kInstallerStarted;
}

}  // namespace updater
