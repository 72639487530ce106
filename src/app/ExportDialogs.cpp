/*
 * Dialogs and file choosers for exporting and importing configuration. CExportInfoDlg edits a copy
 * of an ExportInfo and derives its file name from the function text. CExportDescriptionDlg edits a
 * module's description. CExchangePrompts runs either dialog modally and writes results back only
 * when the user saves. It passes plain messages to the window's prompts and converts filter
 * strings and start folders into the forms Qt's file dialogs take.
 */
#include "ExportDialogs.h"

#include "tracker/ExportFile.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

// The layouts and widgets made here become children of the dialog once the top layout is installed
// on it, so they are deleted with it.
CExportInfoDlg::CExportInfoDlg(const tracker::ExportInfo& info, QWidget* parent) : QDialog(parent), mInfo(info) {
    setWindowTitle(QString::fromStdString(info.caption));
    auto* form = new QFormLayout();

    auto* aircraftRow = new QHBoxLayout();
    // Aircraft and file name are read-only: the aircraft comes from the info passed in, and the
    // file name is recomputed from the function.
    auto* aircraft = new QLineEdit(QString::fromStdString(info.aircraft));
    aircraft->setObjectName(QStringLiteral("Aircraft"));
    aircraft->setReadOnly(true);
    aircraftRow->addWidget(aircraft, 1);
    aircraftRow->addWidget(new QLabel(QStringLiteral("(Read from settings)")));
    form->addRow(QStringLiteral("Aircraft:"), aircraftRow);

    mFunction = new QLineEdit(QString::fromStdString(info.function));
    mFunction->setObjectName(QStringLiteral("Function"));
    form->addRow(QStringLiteral("Function:"), mFunction);
    mDescription = new QPlainTextEdit(QString::fromStdString(info.description));
    mDescription->setObjectName(QStringLiteral("Description"));
    form->addRow(QStringLiteral("Description:"), mDescription);

    auto* locationRow = new QHBoxLayout();
    mLocation = new QLineEdit(QString::fromStdString(info.location));
    mLocation->setObjectName(QStringLiteral("Location"));
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("Browse"));
    browse->setToolTip(QStringLiteral("Choose the folder the export is saved in"));
    locationRow->addWidget(mLocation, 1);
    locationRow->addWidget(browse);
    form->addRow(QStringLiteral("Location:"), locationRow);
    mFileName = new QLineEdit(QString::fromStdString(info.fileName));
    mFileName->setObjectName(QStringLiteral("FileName"));
    mFileName->setReadOnly(true);
    form->addRow(QStringLiteral("Filename:"), mFileName);

    auto* buttons = new QDialogButtonBox();
    buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Each change of the function text rebuilds the file name.
    connect(mFunction, &QLineEdit::textChanged, this, &CExportInfoDlg::UpdateFileName);
    connect(browse, &QPushButton::clicked, this, &CExportInfoDlg::ChooseLocation);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Called once here so the file name matches the function shown even before any typing.
    UpdateFileName();
    // Width fixed at 480; height is whatever the rows need.
    resize(480, sizeHint().height());
}

tracker::ExportInfo CExportInfoDlg::Info() const {
    // Starting from the stored copy keeps fields the dialog does not edit, such as the caption,
    // aircraft and direction letter.
    tracker::ExportInfo info = mInfo;
    info.function = mFunction->text().toStdString();
    info.description = mDescription->toPlainText().toStdString();
    info.location = mLocation->text().toStdString();
    info.fileName = mFileName->text().toStdString();
    return info;
}

void CExportInfoDlg::UpdateFileName() {
    // Uses the aircraft and direction letter the dialog opened with, and the function as currently
    // typed.
    mFileName->setText(QString::fromStdString(
        tracker::ExportFileName(mInfo.aircraft, mInfo.directionLetter, mFunction->text().toStdString())));
}

void CExportInfoDlg::ChooseLocation() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Location"), mLocation->text());
    // An empty result means the chooser was cancelled; the location is left as it was.
    if (!folder.isEmpty()) mLocation->setText(folder);
}

CExportDescriptionDlg::CExportDescriptionDlg(const std::string& moduleName, const std::string& description,
                                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Export Description (%1)").arg(QString::fromStdString(moduleName)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Describe this export (aircraft, panel, version):")));
    mDescription = new QPlainTextEdit(QString::fromStdString(description));
    mDescription->setObjectName(QStringLiteral("Description"));
    layout->addWidget(mDescription);
    auto* buttons = new QDialogButtonBox();
    buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::string CExportDescriptionDlg::Description() const { return mDescription->toPlainText().toStdString(); }

QString FileDialogFilter(const std::string& filter) {
    // split keeps empty parts by default, which keeps the text/pattern pairs aligned.
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Pairs of shown text and pattern; the text already names the pattern.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (!parts[i].isEmpty()) entries << parts[i];
    }
    return entries.join(QStringLiteral(";;"));
}

bool CExchangePrompts::ExportInformation(tracker::ExportInfo& info) {
    CExportInfoDlg dialog(info, mParent);
    // On cancel `info` is left untouched and false is returned.
    if (dialog.exec() != QDialog::Accepted) return false;
    info = dialog.Info();
    return true;
}

bool CExchangePrompts::ExportDescription(const std::string& moduleName, std::string& description) {
    CExportDescriptionDlg dialog(moduleName, description, mParent);
    if (dialog.exec() != QDialog::Accepted) return false;
    description = dialog.Description();
    return true;
}

namespace {

// Where the file choosers open: the download location when one is set, the
// user's home otherwise (not whatever folder the program was started from).
std::filesystem::path StartFolder(const std::filesystem::path& folder) {
    return folder.empty() ? std::filesystem::path(QDir::homePath().toStdString()) : folder;
}

}  // namespace

std::optional<std::filesystem::path> CExchangePrompts::AskOpenFile(const std::string& filter,
                                                                   const std::filesystem::path& folder) {
    const QString file = QFileDialog::getOpenFileName(mParent, QStringLiteral("Import Configuration"),
                                                      QString::fromStdString(StartFolder(folder).string()),
                                                      FileDialogFilter(filter));
    // An empty name from the dialog means it was cancelled.
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

std::optional<std::filesystem::path> CExchangePrompts::AskSaveFile(const std::string& filter,
                                                                   const std::filesystem::path& folder,
                                                                   const std::string& suggestedName) {
    // The suggested name is appended to the start folder, so the dialog opens with it filled in.
    const QString start = QString::fromStdString((StartFolder(folder) / suggestedName).string());
    const QString file =
        QFileDialog::getSaveFileName(mParent, QStringLiteral("Export Configuration"), start, FileDialogFilter(filter));
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

}  // namespace app
