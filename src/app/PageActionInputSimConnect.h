#pragma once

#include "ActionPage.h"

#include "offsetcatalog/NameSearch.h"

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace common {
class IUserPrompts;
}

namespace app {

// SimConnect input action (type 18): the simulator event a switch fires,
// picked from the event catalogue by category and search, and its data.
class CPageActionInputSimConnect : public CActionPage {
    Q_OBJECT

public:
    explicit CPageActionInputSimConnect(common::IUserPrompts& prompts, QWidget* parent = nullptr);

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

private:
    void ShowCategory(const QString& category);
    void Search(bool next);
    void Choose();

    common::IUserPrompts& mPrompts;
    QLabel* mDescription;
    QLabel* mName;
    QLineEdit* mData;
    QComboBox* mCategories;
    QListWidget* mEvents;
    QLineEdit* mSearch;
    std::vector<std::string> mListed;  // the listed descriptions, for the search
    CNameSearch mNameSearch;
    std::string mEventName;
    std::string mEventDescription;
    std::int32_t mEventId = 0;
};

}  // namespace app
