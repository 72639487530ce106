#pragma once

#include "FileListPage.h"

#include <QTabWidget>

#include <string>

namespace importfetch {

class CDownloadMFCPropertySheet;

// The files of one aircraft type, by kind: "Inputs", "Outputs",
// "Complete Boards", and every file on "Files".
class CAircraftFilesMFCPropertySheet : public QTabWidget {
public:
    explicit CAircraftFilesMFCPropertySheet(QWidget* parent = nullptr);

    void SetFiles(const std::vector<ListedFile>& files);
    CFileListPage* Inputs() const { return mInputs; }
    CFileListPage* Outputs() const { return mOutputs; }
    CFileListPage* Boards() const { return mBoards; }
    CSoftwarePackageFilesPage* Files() const { return mFiles; }

private:
    CFileListPage* mInputs;
    CFileListPage* mOutputs;
    CFileListPage* mBoards;
    CSoftwarePackageFilesPage* mFiles;
};

// One aircraft type's page of the download sheet; its listing is fetched
// when the page is first shown.
class CSoftwarePackageListPage : public QWidget {
public:
    CSoftwarePackageListPage(std::string folder, CDownloadMFCPropertySheet& sheet, QWidget* parent = nullptr);

    const std::string& Folder() const { return mFolder; }
    CAircraftFilesMFCPropertySheet* Sheet() const { return mSheet; }
    // Fetches the listing the first time; true once it is shown.
    bool EnsureLoaded();
    bool Reload();

private:
    std::string mFolder;
    CDownloadMFCPropertySheet& mOwner;
    CAircraftFilesMFCPropertySheet* mSheet;
    bool mLoaded = false;
};

}  // namespace importfetch
