/*
 * Lets the user pick a simulator event for a SimConnect input action and keeps the chosen name,
 * description and id on the page until StoreFields writes them. Choosing a category rebuilds the
 * event list from the catalogue, each item holding the event's description as text, its id under
 * kIdRole and its name as tooltip; mListed mirrors the descriptions in row order for the search.
 * Select or a double click copies the selected event into the page state and clears the data
 * field. Only the data field is stored straight from a widget.
 */
#include "PageActionInputSimConnect.h"

#include "channels/EventCatalog.h"
#include "common/UserPrompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cctype>

namespace app {
namespace {

// The item data role holding each listed event's numeric id, read back by Choose.
constexpr int kIdRole = Qt::UserRole;

// Case-insensitive ordering byte by byte, so "autopilot" sorts before "Engine"; bytes pass as
// unsigned char because std::tolower needs values representable as unsigned char.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

}  // namespace

CPageActionInputSimConnect::CPageActionInputSimConnect(common::IUserPrompts& prompts, QWidget* parent)
    : CActionPage(parent), mPrompts(prompts) {
    auto* current = new QGroupBox(QStringLiteral("Current:"));
    mDescription = new QLabel();
    mDescription->setObjectName(QStringLiteral("EventDescription"));
    mDescription->setWordWrap(true);
    mName = new QLabel();
    mName->setObjectName(QStringLiteral("EventName"));
    mName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mData = new QLineEdit();
    mData->setObjectName(QStringLiteral("EventData"));
    mData->setToolTip(QStringLiteral("The event's value, such as a frequency in BCD or an axis position"));
    auto* currentForm = new QFormLayout(current);
    currentForm->addRow(QStringLiteral("Description:"), mDescription);
    currentForm->addRow(QStringLiteral("Name:"), mName);
    currentForm->addRow(QStringLiteral("Additional Data:"), mData);
    Form()->addRow(current);

    auto* options = new QGroupBox(QStringLiteral("SimConnect Options:"));
    mCategories = new QComboBox();
    mCategories->setObjectName(QStringLiteral("Categories"));
    std::vector<std::string> categories = channels::EventCatalog::CategoryNames();
    // The all-categories entry joins the catalogue's names before sorting, so it takes its sorted
    // place among them.
    categories.push_back(channels::EventCatalog::kAllCategories);
    std::sort(categories.begin(), categories.end(), LessIgnoringCase);
    for (const auto& category : categories) mCategories->addItem(QString::fromStdString(category));
    // No category starts selected, so no list is built until LoadFields picks one; setting an
    // index fires currentTextChanged, which runs ShowCategory.
    mCategories->setCurrentIndex(-1);
    mEvents = new QListWidget();
    mEvents->setObjectName(QStringLiteral("Events"));
    mEvents->setUniformItemSizes(true);
    mEvents->setMinimumHeight(200);
    mSearch = new QLineEdit();
    mSearch->setObjectName(QStringLiteral("Search"));
    auto* next = new QPushButton(QStringLiteral("..."));
    next->setObjectName(QStringLiteral("SearchNext"));
    next->setToolTip(QStringLiteral("Find the next event holding the search text"));
    auto* select = new QPushButton(QStringLiteral("&Select"));
    select->setObjectName(QStringLiteral("Select"));
    auto* searchRow = new QHBoxLayout();
    searchRow->addWidget(mSearch, 1);
    searchRow->addWidget(next);
    searchRow->addWidget(select);
    auto* optionsForm = new QFormLayout(options);
    optionsForm->addRow(QStringLiteral("Categories:"), mCategories);
    optionsForm->addRow(QStringLiteral("Actions:"), mEvents);
    optionsForm->addRow(QStringLiteral("Search:"), searchRow);
    Form()->addRow(options);

    connect(mData, &QLineEdit::textChanged, this, &CPageActionInputSimConnect::Emit);
    connect(mCategories, &QComboBox::currentTextChanged, this, &CPageActionInputSimConnect::ShowCategory);
    // Typing restarts the search with Find; the button continues it with FindNext.
    connect(mSearch, &QLineEdit::textEdited, this, [this] { Search(false); });
    connect(next, &QPushButton::clicked, this, [this] { Search(true); });
    connect(select, &QPushButton::clicked, this, &CPageActionInputSimConnect::Choose);
    connect(mEvents, &QListWidget::itemDoubleClicked, this, &CPageActionInputSimConnect::Choose);
}

void CPageActionInputSimConnect::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>&) {
    mEventName = action.strEventName;
    mEventDescription = action.strEventDescription;
    mEventId = action.nEventId;
    // A record with a name but no description gets both description and id from the catalogue;
    // when the name is unknown the stored values stay.
    if (mEventDescription.empty() && !mEventName.empty()) {
        if (const auto known = channels::EventCatalog::FindByName(mEventName)) {
            mEventId = static_cast<std::int32_t>(known->id);
            mEventDescription = known->description;
        }
    }
    mName->setText(QString::fromStdString(mEventName));
    mDescription->setText(QString::fromStdString(mEventDescription));
    mData->setText(QString::fromStdString(action.strEventData));
    // The list starts with every event, the action's own one selected.
    if (mCategories->currentIndex() < 0) mCategories->setCurrentIndex(0);
    // Rows are matched by tooltip, which holds the event name; with no name or no match nothing
    // stays selected.
    mEvents->clearSelection();
    for (int row = 0; row < mEvents->count() && !mEventName.empty(); ++row) {
        if (mEvents->item(row)->toolTip().toStdString() != mEventName) continue;
        mEvents->setCurrentRow(row);
        mEvents->scrollToItem(mEvents->item(row));
        break;
    }
}

void CPageActionInputSimConnect::StoreFields(tracker::ActionRecord& record) const {
    record.strEventName = mEventName;
    record.strEventDescription = mEventDescription;
    record.nEventId = mEventId;
    record.strEventData = mData->text().toStdString();
}

// The search state is reset because the list it worked on is replaced.
void CPageActionInputSimConnect::ShowCategory(const QString& category) {
    mEvents->clear();
    mListed.clear();
    mNameSearch.Reset();
    const channels::SimEventMap events = channels::EventCatalog::BuildCategory(category.toStdString());
    mListed.reserve(events.size());
    // Rows follow the iteration order of the SimEventMap, and mListed gets the same order, so a
    // search index is also a list row.
    for (const auto& [name, event] : events) {
        auto* item = new QListWidgetItem(QString::fromStdString(event.description));
        item->setData(kIdRole, static_cast<qulonglong>(event.id));
        item->setToolTip(QString::fromStdString(name));
        mEvents->addItem(item);
        mListed.push_back(event.description);
    }
}

void CPageActionInputSimConnect::Search(bool next) {
    const std::string text = mSearch->text().toStdString();
    // A negative row means no hit; the current selection then stays.
    const int row = next ? mNameSearch.FindNext(mListed, text) : mNameSearch.Find(mListed, text);
    if (row < 0) return;
    mEvents->setCurrentRow(row);
    mEvents->scrollToItem(mEvents->item(row));
}

void CPageActionInputSimConnect::Choose() {
    const QList<QListWidgetItem*> selected = mEvents->selectedItems();
    // With nothing selected the user is told and the page state is not touched.
    if (selected.isEmpty()) {
        mPrompts.MessageBox("Please select an action first", common::IUserPrompts::Icon::Information,
                            common::IUserPrompts::Buttons::Ok);
        return;
    }
    // Only the first selected item counts; its stored id is narrowed back to 32 bits for the
    // lookup.
    const auto event = channels::EventCatalog::FindById(static_cast<std::uint32_t>(
        selected.front()->data(kIdRole).toULongLong()));
    mEventName = event.name;
    mEventDescription = event.description;
    mEventId = static_cast<std::int32_t>(event.id);
    mName->setText(QString::fromStdString(mEventName));
    mDescription->setText(QString::fromStdString(mEventDescription));
    // The blocker keeps the clearing from calling Emit itself, so Emit runs exactly once below,
    // also when the field was already empty.
    const QSignalBlocker quiet(mData);
    mData->clear();
    Emit();
}

}  // namespace app
