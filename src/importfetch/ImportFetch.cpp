// importfetch.so: the import-file downloader, loaded by name when the user
// asks to download import files.
#include "DownloadMFCPropertySheet.h"
#include "http/ServerAddress.h"

#include "platform/Folders.h"

#include <QWidget>

#include <string>

// `parent`: the calling window (a QWidget), or null. `downloadFolder`: where
// the files go; empty means the data folder.
extern "C" __attribute__((visibility("default"))) int DownloadImportFiles(void* parent, const char* downloadFolder) {
    const std::filesystem::path data = platform::DataFolder();
    std::filesystem::path folder = downloadFolder && *downloadFolder ? std::filesystem::path(downloadFolder) : data;
    importfetch::CImportServer server(http::ServerAddress(importfetch::kImportServerVariable,
                                                          importfetch::kImportServerSetting,
                                                          importfetch::kDefaultImportServer));
    importfetch::CDownloadMFCPropertySheet sheet(std::move(server), folder, data, static_cast<QWidget*>(parent));
    return sheet.exec();
}
