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
    QObject::connect(mOffset, &QLineEdit::textEdited, mOffset, [this, edited](const QString& text) {
        if (const auto offset = ParseOffset(text)) mOffsetValue = *offset;
        edited();
    });
    QObject::connect(mType, &QComboBox::currentIndexChanged, mType, [edited] { edited(); });
}

void COffsetFields::Load(const tracker::ActionRecord& action) {
    mName->setText(QString::fromStdString(action.strOffsetName));
    mOffset->setText(OffsetText(action.nOffset));
    mOffsetValue = action.nOffset;
    FillOffsetTypes(mType, action.nOffsetType);
}

void COffsetFields::Store(tracker::ActionRecord& record) const {
    record.strOffsetName = mName->text().toStdString();
    record.nOffset = mOffsetValue;
    record.nOffsetType = mType->currentIndex();
}

void COffsetFields::Fill(const std::string& name, std::int32_t offset, std::int32_t type) {
    mName->setText(QString::fromStdString(name));
    mOffset->setText(OffsetText(offset));
    mOffsetValue = offset;
    mType->setCurrentIndex(type >= 0 && type < mType->count() ? type : 0);
}

void FillOffsetTypes(QComboBox* list, std::int32_t type) {
    list->clear();
    for (std::uint32_t code = 0; code < fsuipc::kOffsetTypeCount; ++code) {
        list->addItem(QString::fromLatin1(fsuipc::OffsetTypeListText(code)));
    }
    list->setCurrentIndex(type >= 0 && static_cast<std::uint32_t>(type) < fsuipc::kOffsetTypeCount ? type : 0);
}

QSpinBox* NewNumberField(QWidget* page) {
    auto* field = new QSpinBox(page);
    field->setRange(INT_MIN, INT_MAX);
    return field;
}

void SetFieldLabel(QFormLayout* form, QWidget* field, const QString& text, const QString& unused) {
    if (auto* name = qobject_cast<QLabel*>(form->labelForField(field))) name->setText(text);
    field->setEnabled(text != unused);
}

}  // namespace app
