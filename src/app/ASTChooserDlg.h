#pragma once

#include "channels/avionics/AvionicsIniReader.h"
#include "channels/avionics/ChooserItem.h"
#include "offsetcatalog/NameSearch.h"

#include <QDialog>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QShowEvent;
class QLineEdit;
class QTreeWidget;

namespace app {

// "Variable Chooser" over an avionics package's data file beside the
// program ("AST_SDK.ini", "Sim-Avionics.ini"): switches for an input page,
// lights for an output page. After DoModal() returns 1 the caller takes
// SelectedItem().
class CASTChooserDlg : public QDialog {
    Q_OBJECT

public:
    // `folder`: where the data file lies; the program's folder when empty.
    CASTChooserDlg(avionics::ChooserDirection direction, const std::string& fileName, const std::string& displayName,
                   QWidget* parent = nullptr, std::filesystem::path folder = {});
    ~CASTChooserDlg() override;

    int DoModal();
    std::optional<ChooserItem> SelectedItem() const { return mSelected; }
    int ItemCount() const { return static_cast<int>(mItems.size()); }

    // Messages go to a box over the dialog unless a handler takes them (tests).
    void SetMessageHandler(std::function<void(const QString&)> handler) { mMessageHandler = std::move(handler); }

protected:
    using Reader = std::function<ChooserList(const std::filesystem::path&)>;
    struct Kind {
        QStringList columns;
        Reader reader;
        QString readErrorText;  // "%s" takes the file name
    };
    CASTChooserDlg(Kind kind, const std::string& fileName, const std::string& displayName, QWidget* parent,
                   std::filesystem::path folder);

private:
    void Build(const QStringList& columns, const std::string& displayName);
    void Load(const Kind& kind, const std::filesystem::path& path, const std::string& fileName);
    void Search(bool next);
    std::optional<ChooserItem> CurrentItem() const;
    void Choose();
    void ShowDetail();
    void ShowMessage(const QString& text);
    // Read errors wait until the dialog shows, so their box stands over it.
    void showEvent(QShowEvent* event) override;
    void ShowPendingMessages();

    QLineEdit* mSearch = nullptr;
    QTreeWidget* mList = nullptr;
    QLabel* mCount = nullptr;
    std::vector<ChooserItem> mItems;
    std::vector<std::string> mNames;
    CNameSearch mNameSearch;
    std::optional<ChooserItem> mSelected;
    std::function<void(const QString&)> mMessageHandler;
    QStringList mPendingMessages;
};

}  // namespace app
