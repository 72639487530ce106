#pragma once

#include <QDialog>

#include <string>

namespace importfetch {

// Asks before a download replaces a file that is already there.
class CFileExistsDlg : public QDialog {
public:
    enum Answer { Yes = 10, No, YesToAll, NoToAll, Cancel };

    CFileExistsDlg(const std::string& fileName, QWidget* parent = nullptr);

    static QString Question(const std::string& fileName);

    void reject() override { done(Cancel); }  // Esc and the close button cancel
};

}  // namespace importfetch
