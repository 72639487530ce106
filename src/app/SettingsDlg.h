#pragma once

#include <QDialog>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace common {
class CSettings;
class IUserPrompts;
}  // namespace common

namespace app {

// The "Settings" dialog: edits six of the program's options and saves the
// store to the configuration file.
class CSettingsDlg : public QDialog {
    Q_OBJECT

public:
    using Write = std::pair<std::string, std::string>;  // name, value

    CSettingsDlg(common::CSettings& settings, std::filesystem::path configPath, common::IUserPrompts& prompts,
                 QWidget* parent = nullptr);

    // What "&Save" writes, in the order it writes it.
    std::vector<Write> Writes() const;

public slots:
    // "&Save": writes the options, saves the store to the file and closes.
    void Save();

private:
    void BrowseForFolder();

    common::CSettings& mSettings;
    std::filesystem::path mConfigPath;
    common::IUserPrompts& mPrompts;
    QCheckBox* mLogging;
    QLineEdit* mAircraft;
    QLineEdit* mReadInterval;
    QCheckBox* mShowLoading;
    QCheckBox* mFsuipcDisabled;
    QLineEdit* mLocation;
};

// The edit's signed integer as the dialog reads it: leading blanks, an
// optional sign and digits; anything else reads as 0. Nothing is validated.
int DialogInteger(const QString& text);

}  // namespace app
