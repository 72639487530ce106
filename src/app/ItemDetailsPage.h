#pragma once

#include "tracker/ConfigTree.h"
#include "tracker/TreeItemData.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class QFormLayout;
class QLabel;
class QListWidget;

namespace tracker {
class CItemMap;
}

namespace app {

class TreeImages;

// The record behind a tree node: the item map's record for a registered
// node, the node's own record otherwise; nothing for an unknown handle.
std::optional<tracker::TreeItemData> ItemRecord(const tracker::CConfigTree& tree, const tracker::CItemMap& items,
                                                tracker::TreeHandle item);

// The port options that are on, as the port's page names them. Flashing
// ("Solid", "Flash - Fast", "Flash - Slow") is named for output ports only.
std::string PortFlagsText(std::uint32_t flags, bool outputPort);

// The right pane's page for the selected item: what the item is and holds,
// read-only.
class CItemDetailsPage : public QWidget {
    Q_OBJECT

public:
    // `pluginFolder`: where the board description plug-ins (and their pictures) are.
    CItemDetailsPage(const TreeImages& images, std::filesystem::path pluginFolder, QWidget* parent = nullptr);

    // Shows `item` (nothing selected when empty); a port group also shows
    // how many `ports` it holds.
    void Show(const std::optional<tracker::TreeItemData>& item, tracker::TreeImage image, std::size_t ports = 0);
    QString Title() const;
    bool ShowsPicture() const;

private:
    void AddRow(const QString& label, const QString& value);

    const TreeImages& mImages;
    std::filesystem::path mPluginFolder;
    QLabel* mPicture;
    QLabel* mIcon;
    QLabel* mTitle;
    QWidget* mFields;
    QFormLayout* mForm;
    QLabel* mActionsLabel;
    QListWidget* mActions;
};

}  // namespace app
