/*
 * Builds and drives the offset name, offset and type rows of an action page's form. The
 * constructor adds the widgets and connects each edit to the field marking and to the page's
 * callback. Load and Fill put values into the fields, and Store writes them back into a record.
 * mOffsetValue holds the last offset text that parsed, and that value is what Store writes.
 * Problem and MarkProblem apply the same two checks in the same order.
 */
#include "OffsetFields.h"

#include "ActionPage.h"

#include "fsuipc/OffsetType.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <climits>

namespace app {

// The widgets are made without a parent; addRow hands them to the form's widget.
COffsetFields::COffsetFields(QFormLayout* form, const std::function<void()>& edited) {
    mName = new QLineEdit();
    mName->setObjectName(QStringLiteral("OffsetName"));
    mOffset = new QLineEdit();
    mOffset->setObjectName(QStringLiteral("Offset"));
    mOffset->setPlaceholderText(QStringLiteral("0x0000"));
    mType = new QComboBox();
    mType->setObjectName(QStringLiteral("OffsetType"));
    form->addRow(QStringLiteral("Offset name:"), mName);
    form->addRow(QStringLiteral("Offset:"), mOffset);
    form->addRow(QStringLiteral("Type:"), mType);

    QObject::connect(mName, &QLineEdit::textEdited, mName, [edited] { edited(); });
    // Text that does not parse leaves mOffsetValue at the previous offset, but the field is still
    // marked and the page still told.
    QObject::connect(mOffset, &QLineEdit::textEdited, mOffset, [this, edited](const QString& text) {
        if (const auto offset = ParseOffset(text)) mOffsetValue = *offset;
        MarkProblem();
        edited();
    });
    // This signal also fires when Load or Fill change the list, so `edited` can run then as well
    // as after user edits.
    QObject::connect(mType, &QComboBox::currentIndexChanged, mType, [this, edited] {
        MarkProblem();
        edited();
    });
}

void COffsetFields::Load(const tracker::ActionRecord& action) {
    mName->setText(QString::fromStdString(action.strOffsetName));
    mOffset->setText(OffsetText(action.nOffset));
    mOffsetValue = action.nOffset;
    FillOffsetTypes(mType, action.nOffsetType);
    MarkProblem();
}

namespace {
constexpr const char* kNoOffset = "The offset is a hexadecimal number from 0 to FFFF.";
constexpr const char* kNoType = "Choose the type of the offset: it cannot be read before.";

void Mark(QWidget* field, const char* problem) {
    field->setToolTip(problem ? QString::fromLatin1(problem) : QString());
    field->setStyleSheet(problem ? QStringLiteral("border: 1px solid #b00000;") : QString());
}
}  // namespace

QString COffsetFields::Problem() const {
    // The offset text is checked first. The type matters only once the parsed offset is non-zero.
    if (!ParseOffset(mOffset->text())) return QString::fromLatin1(kNoOffset);
    // Offset 0 means "no offset": nothing is read, whatever the type.
    if (mOffsetValue != 0 && mType->currentIndex() == static_cast<int>(fsuipc::OffsetUnknown)) {
        return QString::fromLatin1(kNoType);
    }
    return {};
}

void COffsetFields::MarkProblem() {
    const bool badOffset = !ParseOffset(mOffset->text());
    Mark(mOffset, badOffset ? kNoOffset : nullptr);
    // The type is marked only when the offset parses, so at most one of the two fields carries a
    // mark.
    const bool noType = !badOffset && mOffsetValue != 0 && mType->currentIndex() == static_cast<int>(fsuipc::OffsetUnknown);
    Mark(mType, noType ? kNoType : nullptr);
}

void COffsetFields::Store(tracker::ActionRecord& record) const {
    record.strOffsetName = mName->text().toStdString();
    record.nOffset = mOffsetValue;
    // The list position is stored as the type code, which holds because FillOffsetTypes adds the
    // types in code order.
    record.nOffsetType = mType->currentIndex();
}

void COffsetFields::Fill(const std::string& name, std::int32_t offset, std::int32_t type) {
    mName->setText(QString::fromStdString(name));
    mOffset->setText(OffsetText(offset));
    mOffsetValue = offset;
    // A type outside the list falls back to position 0.
    mType->setCurrentIndex(type >= 0 && type < mType->count() ? type : 0);
    MarkProblem();
}

void FillOffsetTypes(QComboBox* list, std::int32_t type) {
    list->clear();
    for (std::uint32_t code = 0; code < fsuipc::kOffsetTypeCount; ++code) {
        list->addItem(QString::fromLatin1(fsuipc::OffsetTypeListText(code)));
    }
    // Any code from -1 down, or at or past kOffsetTypeCount, selects position 0.
    list->setCurrentIndex(type >= 0 && static_cast<std::uint32_t>(type) < fsuipc::kOffsetTypeCount ? type : 0);
}

QSpinBox* NewNumberField(QWidget* page) {
    auto* field = new QSpinBox(page);
    // The spin box allows every int, instead of QSpinBox's default 0 to 99.
    field->setRange(INT_MIN, INT_MAX);
    return field;
}

void SetFieldLabel(QFormLayout* form, QWidget* field, const QString& text, const QString& unused) {
    if (auto* name = qobject_cast<QLabel*>(form->labelForField(field))) name->setText(text);
    // A field whose label equals `unused` is greyed out; any other label enables it again.
    field->setEnabled(text != unused);
}

}  // namespace app
