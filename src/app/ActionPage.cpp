/*
 * Base of the action editing pages. Load keeps a copy of the action, sets the title and lets the
 * subclass fill its fields while mLoading is set, so the field signals this raises do not emit
 * Edited. Record starts from a fresh record that holds only the type, direction and display name
 * of that copy, and the subclass adds its own fields. Free helpers parse and print hex offsets and
 * keep combo boxes keyed by item data.
 */
#include "ActionPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace app {

CActionPage::CActionPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    mTitle = new QLabel();
    mTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(mTitle);
    mForm = new QFormLayout();
    layout->addLayout(mForm);
    layout->addStretch(1);
}

void CActionPage::Load(const tracker::ActionRecord& action, const std::vector<std::string>& variables) {
    mLoading = true;
    mLoaded = action;
    mTitle->setText(QStringLiteral("%1 - %2")
                        .arg(QString::fromLatin1(tracker::ActionTypeLabel(action.nType)),
                             QString::fromLatin1(tracker::DirectionLabel(action.nDirection))));
    LoadFields(action, variables);
    mLoading = false;
}

tracker::ActionRecord CActionPage::Record() const {
    tracker::ActionRecord record = NewAction(mLoaded.nType, mLoaded.nDirection);
    record.strDisplayName = mLoaded.strDisplayName;
    StoreFields(record);
    return record;
}

void CActionPage::Emit() {
    if (!mLoading) emit Edited();
}

tracker::ActionRecord NewAction(std::int32_t type, std::int32_t direction) {
    tracker::ActionRecord record;
    record.nType = type;
    record.nDirection = direction;
    return record;
}

// Examples: " 0x1a2 " gives 418; "12345" has five digits and gives nothing; "" or "0x" gives
// nothing.
std::optional<std::int32_t> ParseOffset(const QString& text) {
    QString digits = text.trimmed();
    if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
    if (digits.isEmpty() || digits.size() > 4) return std::nullopt;
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    if (!ok || value < 0 || value > 0xFFFF) return std::nullopt;
    return value;
}

// The field width 4 is a minimum: 0x1a gives "0x001A", while -1 becomes 32-bit unsigned and gives
// "0xFFFFFFFF". Only the prefix goes back to lower case.
QString OffsetText(std::int32_t offset) {
    return QStringLiteral("0x%1").arg(static_cast<unsigned>(offset) & 0xFFFFFFFFu, 4, 16, QLatin1Char('0')).toUpper()
        .replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

std::string SelectedKey(const QComboBox* list) { return list->currentData().toString().toStdString(); }

void SelectKey(QComboBox* list, const std::string& key) {
    const int index = list->findData(QString::fromStdString(key));
    // An absent key selects row 0 rather than leaving the box with no selection.
    list->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace app
