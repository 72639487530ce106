#pragma once

#include "tracker/ConfigTree.h"

#include <QIcon>

#include <map>

namespace app {

// The pictures of the tree's node kinds and the program's own icon, drawn
// once at start-up so the program carries no image files.
class TreeImages {
public:
    TreeImages();
    const QIcon& Icon(tracker::TreeImage image) const;
    const QIcon& ProgramIcon() const { return mProgram; }

private:
    std::map<tracker::TreeImage, QIcon> mIcons;
    QIcon mProgram;
};

}  // namespace app
