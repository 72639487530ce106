/*
 * One aircraft folder's page: a tab widget of three kind pages and an unfiltered Files page. All
 * four are filled from one listing fetched through the owning download sheet. Every page's
 * Download and Description buttons send the folder name and the chosen names back to that owner,
 * so the owner must outlive the page.
 */
#include "SoftwarePackageListPage.h"

#include "DownloadMFCPropertySheet.h"

#include <QVBoxLayout>

namespace importfetch {

CAircraftFilesMFCPropertySheet::CAircraftFilesMFCPropertySheet(QWidget* parent)
    : QTabWidget(parent),
      mInputs(new CFileListPage(FileKind::Input)),
      mOutputs(new CFileListPage(FileKind::Output)),
      mBoards(new CFileListPage(FileKind::Board)),
      mFiles(new CSoftwarePackageFilesPage()) {
    setObjectName(QStringLiteral("CAircraftFilesMFCPropertySheet"));
    addTab(mInputs, QStringLiteral("Inputs"));
    addTab(mOutputs, QStringLiteral("Outputs"));
    addTab(mBoards, QStringLiteral("Complete Boards"));
    addTab(mFiles, QStringLiteral("Files"));
}

void CAircraftFilesMFCPropertySheet::SetFiles(const std::vector<ListedFile>& files) {
    // Each page gets the whole listing and filters it by its own kind. The cast gives the braced
    // list one element type.
    for (CFileListPage* page : {mInputs, mOutputs, mBoards, static_cast<CFileListPage*>(mFiles)}) page->SetFiles(files);
}

CSoftwarePackageListPage::CSoftwarePackageListPage(std::string folder, CDownloadMFCPropertySheet& sheet,
                                                   QWidget* parent)
    : QWidget(parent), mFolder(std::move(folder)), mOwner(sheet), mSheet(new CAircraftFilesMFCPropertySheet()) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mSheet);
    for (CFileListPage* page : {mSheet->Inputs(), mSheet->Outputs(), mSheet->Boards(),
                                static_cast<CFileListPage*>(mSheet->Files())}) {
        // The lambdas capture this and the mOwner reference, so they stay valid only while the
        // page and its sheet exist.
        page->onDownload = [this](const std::vector<std::string>& names) { mOwner.DownloadFiles(mFolder, names); };
        page->onDescribe = [this](const std::string& name) { mOwner.ShowDescription(mFolder, name); };
    }
}

// Reload runs only if the page is not loaded yet; a failed fetch leaves mLoaded false, so the next
// call tries again.
bool CSoftwarePackageListPage::EnsureLoaded() { return mLoaded || Reload(); }

bool CSoftwarePackageListPage::Reload() {
    std::vector<ListedFile> files;
    // On a failed fetch the rows already shown are left unchanged.
    if (!mOwner.FetchFileListing(mFolder, files)) return false;
    mSheet->SetFiles(files);
    mLoaded = true;
    return true;
}

}  // namespace importfetch
