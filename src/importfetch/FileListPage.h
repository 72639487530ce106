#pragma once

#include "Listing.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTreeWidget;

namespace importfetch {

// One list of files with "Download" and "Description" buttons. A page of one
// kind lists only files of that kind; without a kind it lists them all.
class CFileListPage : public QWidget {
public:
    explicit CFileListPage(std::optional<FileKind> kind, QWidget* parent = nullptr);

    // Replaces the list with the files this page takes.
    void SetFiles(const std::vector<ListedFile>& files);
    std::vector<std::string> Names() const;
    std::vector<std::string> SelectedNames() const;
    QTreeWidget* List() const { return mList; }

    std::function<void(const std::vector<std::string>&)> onDownload;
    std::function<void(const std::string&)> onDescribe;

private:
    std::optional<FileKind> mKind;
    QTreeWidget* mList;
};

// The "Files" page: every file of the folder, kind or not.
class CSoftwarePackageFilesPage : public CFileListPage {
public:
    explicit CSoftwarePackageFilesPage(QWidget* parent = nullptr) : CFileListPage(std::nullopt, parent) {}
};

}  // namespace importfetch
