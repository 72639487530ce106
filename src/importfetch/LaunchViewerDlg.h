#pragma once

#include <QDialog>

#include <string>

namespace importfetch {

// Shows the description of a file on the server.
class CLaunchViewerDlg : public QDialog {
public:
    CLaunchViewerDlg(const std::string& fileName, const std::string& description, QWidget* parent = nullptr);
};

}  // namespace importfetch
