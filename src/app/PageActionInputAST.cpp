#include "PageActionInputAST.h"

#include "ASTChooserDlg.h"

#include "channels/avionics/AvionicsAction.h"
#include "fsuipc/OffsetType.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace app {

CPageActionInputAST::CPageActionInputAST(QWidget* parent, std::filesystem::path folder)
    : CPageActionInputAST(avionics::kAvionicsChannels[1], parent, std::move(folder)) {}

CPageActionInputAST::CPageActionInputAST(const avionics::AvionicsChannel& channel, QWidget* parent,
                                         std::filesystem::path folder)
    : CChooserPage(parent), mChannel(channel), mFolder(std::move(folder)) {
    mName = new QLineEdit();
    mName->setObjectName(QStringLiteral("InputName"));
    mName->setReadOnly(true);
    auto* choose = new QPushButton(QStringLiteral("..."));
    choose->setObjectName(QStringLiteral("Choose"));
    choose->setToolTip(QStringLiteral("Choose the switch from the %1 list").arg(QString::fromUtf8(channel.szDisplayName)));
    auto* row = new QHBoxLayout();
    row->addWidget(mName, 1);
    row->addWidget(choose);
    Form()->addRow(QStringLiteral("Input:"), row);
    mDetails = new QLineEdit();
    mDetails->setObjectName(QStringLiteral("InputDetails"));
    mDetails->setReadOnly(true);
    Form()->addRow(QStringLiteral("Writes:"), mDetails);
    connect(choose, &QPushButton::clicked, this, &CPageActionInputAST::Choose);
}

void CPageActionInputAST::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>&) {
    mFields = action;
    ShowFields();
}

void CPageActionInputAST::StoreFields(tracker::ActionRecord& record) const {
    record.strOffsetName = mFields.strOffsetName;
    record.nOffset = mFields.nOffset;
    record.strOffsetOperation = mFields.strOffsetOperation;
    record.nOffsetType = mFields.nOffsetType;
    record.nData = mFields.nData;
    record.nSleep = mFields.nSleep;
    record.nMin = mFields.nMin;
    record.nMax = mFields.nMax;
    record.bBit = mFields.bBit;
    record.strCalculate = mFields.strCalculate;
}

void CPageActionInputAST::ShowFields() {
    mName->setText(QString::fromStdString(mFields.strOffsetName));
    if (mFields.strOffsetName.empty()) {
        mDetails->clear();
        return;
    }
    mDetails->setText(QStringLiteral("%1 into offset %2 (%3)")
                          .arg(mFields.nData)
                          .arg(OffsetText(mFields.nOffset),
                               QString::fromLatin1(fsuipc::OffsetTypeListText(
                                   static_cast<std::uint32_t>(std::clamp(mFields.nOffsetType, 0, 7))))));
}

void CPageActionInputAST::Choose() {
    CASTChooserDlg chooser(avionics::ChooserDirection::Input, mChannel.szDataFile, mChannel.szDisplayName, this,
                           mFolder);
    if (RunDialog(chooser) != QDialog::Accepted || !chooser.SelectedItem()) return;
    const auto fields = avionics::SwitchInputAction(*chooser.SelectedItem());
    if (!fields) return;
    mFields.strOffsetName = fields->szName;
    mFields.nOffset = fields->nOffset;
    mFields.strOffsetOperation = fields->szOperation;
    mFields.nOffsetType = fields->nOffsetType;
    mFields.nData = fields->nData;
    mFields.bBit = fields->bBit;
    mFields.strCalculate = fields->szCalculate;
    ShowFields();
    Emit();
}

}  // namespace app
