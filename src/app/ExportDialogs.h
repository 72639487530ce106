#pragma once

#include "tracker/PortExchangePrompts.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

namespace app {

// "Export Information (...)": where a port's export goes and what it says
// about itself. The file name follows the aircraft, direction and function.
class CExportInfoDlg : public QDialog {
    Q_OBJECT

public:
    explicit CExportInfoDlg(const tracker::ExportInfo& info, QWidget* parent = nullptr);

    // What the user settled on ("&Save").
    tracker::ExportInfo Info() const;

private:
    void UpdateFileName();
    void ChooseLocation();

    tracker::ExportInfo mInfo;
    QLineEdit* mFunction;
    QPlainTextEdit* mDescription;
    QLineEdit* mLocation;
    QLineEdit* mFileName;
};

// The description a module export carries.
class CExportDescriptionDlg : public QDialog {
    Q_OBJECT

public:
    CExportDescriptionDlg(const std::string& moduleName, const std::string& description, QWidget* parent = nullptr);

    std::string Description() const;

private:
    QPlainTextEdit* mDescription;
};

// Turns "XML File (*.xml)|*.xml|All Files (*.*)|*.*||" into the file dialog's
// "XML File (*.xml);;All Files (*.*)".
QString FileDialogFilter(const std::string& filter);

// The dialogs of export and import as the desktop shows them; plain
// messages go to the window's prompts.
class CExchangePrompts : public tracker::IPortExchangePrompts {
public:
    CExchangePrompts(common::IUserPrompts& prompts, QWidget* parent) : mPrompts(prompts), mParent(parent) {}

    Answer MessageBox(const std::string& text, Icon icon, Buttons buttons) override {
        return mPrompts.MessageBox(text, icon, buttons);
    }
    bool ExportInformation(tracker::ExportInfo& info) override;
    bool ExportDescription(const std::string& moduleName, std::string& description) override;
    std::optional<std::filesystem::path> AskOpenFile(const std::string& filter,
                                                     const std::filesystem::path& folder) override;
    std::optional<std::filesystem::path> AskSaveFile(const std::string& filter, const std::filesystem::path& folder,
                                                     const std::string& suggestedName) override;

private:
    common::IUserPrompts& mPrompts;
    QWidget* mParent;
};

}  // namespace app
