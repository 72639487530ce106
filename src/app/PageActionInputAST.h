#pragma once

#include "ChooserPage.h"

#include "channels/avionics/AvionicsChannels.h"

#include <filesystem>

class QLineEdit;

namespace app {

// Aircraft Simulation Technology input action (type 16): a switch of the
// package's data file, chosen by name, written into its offset.
class CPageActionInputAST : public CChooserPage {
    Q_OBJECT

public:
    // `folder`: where the data file lies; the program's folder when empty.
    explicit CPageActionInputAST(QWidget* parent = nullptr, std::filesystem::path folder = {});

protected:
    // The package this page serves.
    CPageActionInputAST(const avionics::AvionicsChannel& channel, QWidget* parent, std::filesystem::path folder);

    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

private:
    void Choose();
    void ShowFields();

    const avionics::AvionicsChannel& mChannel;
    std::filesystem::path mFolder;
    QLineEdit* mName;
    QLineEdit* mDetails;
    tracker::ActionRecord mFields;  // the offset fields as chosen
};

}  // namespace app
