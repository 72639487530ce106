/*
 * Action page that writes a switch chosen from an avionics channel's list. mFields holds the whole
 * action: LoadFields copies it in, Choose merges the chosen switch into it, and StoreFields writes
 * it back. ShowFields renders the switch name and a summary line from mFields. Each change the
 * user makes goes through the chooser dialog, not through editable fields.
 */
#include "PageActionInputAST.h"

#include "ASTChooserDlg.h"
#include "AvionicsOutputPages.h"

#include "channels/avionics/AvionicsAction.h"
#include "fsuipc/OffsetType.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace app {

// Uses entry 1 of kAvionicsChannels when no channel is given.
CPageActionInputAST::CPageActionInputAST(QWidget* parent, std::filesystem::path folder)
    : CPageActionInputAST(avionics::kAvionicsChannels[1], parent, std::move(folder)) {}

CPageActionInputAST::CPageActionInputAST(const avionics::AvionicsChannel& channel, QWidget* parent,
                                         std::filesystem::path folder)
    : CChooserPage(parent), mChannel(channel), mFolder(std::move(folder)) {
    const auto rows = AddAvionicsInputRows(
        Form(), QStringLiteral("Choose the switch from the %1 list").arg(QString::fromUtf8(channel.szDisplayName)),
        QStringLiteral("Writes:"));
    mName = rows.name;
    mDetails = rows.details;
    connect(rows.choose, &QPushButton::clicked, this, &CPageActionInputAST::Choose);
}

void CPageActionInputAST::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>&) {
    // The whole record is kept, so fields this page never shows are carried through to
    // StoreFields.
    mFields = action;
    ShowFields();
}

void CPageActionInputAST::StoreFields(tracker::ActionRecord& record) const {
    StoreAvionicsFields(mFields, record);
}

void CPageActionInputAST::ShowFields() {
    mName->setText(QString::fromStdString(mFields.strOffsetName));
    // With no offset name there is nothing to summarise, so the details line is emptied.
    if (mFields.strOffsetName.empty()) {
        mDetails->clear();
        return;
    }
    // The type is clamped into 0 to 7 before the list text is looked up, so a stored -1 shows the
    // text for code 0.
    mDetails->setText(QStringLiteral("%1 into offset %2 (%3)")
                          .arg(mFields.nData)
                          .arg(OffsetText(mFields.nOffset),
                               QString::fromLatin1(fsuipc::OffsetTypeListText(
                                   static_cast<std::uint32_t>(std::clamp(mFields.nOffsetType, 0, 7))))));
}

void CPageActionInputAST::Choose() {
    CASTChooserDlg chooser(avionics::ChooserDirection::Input, mChannel.szDataFile, mChannel.szDisplayName, this,
                           mFolder);
    // A cancelled chooser, or one with nothing selected, leaves the action unchanged.
    if (RunDialog(chooser) != QDialog::Accepted || !chooser.SelectedItem()) return;
    const auto fields = avionics::SwitchInputAction(*chooser.SelectedItem());
    // A switch that SwitchInputAction yields no fields for also changes nothing.
    if (!fields) return;
    ApplyAvionicsFields(*fields, mFields);
    ShowFields();
    // The page reports a change only after the new fields are merged and shown.
    Emit();
}

}  // namespace app
