#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QTreeWidget;

namespace common {
class IUserPrompts;
}
namespace tracker {
class CItemMap;
}

namespace app {

struct PortMatch {
    std::string portName;
    std::string boardName;
    std::string key;  // the port's tree key
};

// Every port whose display name contains `text`, without regard to case,
// with the name of the module it belongs to; in key order.
std::vector<PortMatch> FindPorts(const tracker::CItemMap& items, const std::string& text);

// Search for a port name: lists the matching ports in the columns
// "Port Name" and "Board"; choosing one selects it in the tree.
class CPortSearchDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kNoTextMessage = "Please enter search text first.";

    CPortSearchDlg(const tracker::CItemMap& items, common::IUserPrompts& prompts, QWidget* parent = nullptr);

    void SetSearchText(const QString& text);
    int ResultCount() const;

public slots:
    void Search();
    // Selects the port of result `row`.
    void Choose(int row);

signals:
    void PortChosen(const std::string& key);

private:
    const tracker::CItemMap& mItems;
    common::IUserPrompts& mPrompts;
    QLineEdit* mText;
    QTreeWidget* mResults;
    std::vector<PortMatch> mMatches;
};

}  // namespace app
