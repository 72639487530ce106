/*
 * Builds the form for keystroke input actions and moves its fields to and from an action record.
 * LoadFields copies each record field into its widget and then calls ShowForType, which shows or
 * enables the window, focus and machine controls by action type; StoreFields reads the widgets
 * back. The editable fields, the focus box and the remote choice report edits through Emit. The
 * help, recorder and window-finder buttons open modal dialogs through RunDialog; the recorder
 * replaces the key script and the finder fills the window fields.
 */
#include "PageActionInputKeystroke.h"

#include "HelpKeyStroke.h"
#include "RecordKeystrokesDlg.h"
#include "WindowFinderDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace app {
namespace {

// Makes a line edit carrying the given object name, so each field can be looked up by that name.
QLineEdit* Field(const char* name) {
    auto* field = new QLineEdit();
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

// Converts a UTF-8 std::string from the record into a QString; toStdString in StoreFields converts
// back to UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CPageActionInputKeystroke::CPageActionInputKeystroke(BackendSource backend, QWidget* parent)
    : CChooserPage(parent), mBackend(std::move(backend)) {
    mScript = Field("Script");
    auto* help = new QPushButton(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("Help"));
    help->setToolTip(QStringLiteral("The commands a key script knows"));
    mRecord = new QPushButton(style()->standardIcon(QStyle::SP_DialogYesButton), QStringLiteral("?"));
    mRecord->setObjectName(QStringLiteral("Record"));
    mRecord->setToolTip(QStringLiteral("Record keys typed on the keyboard"));
    auto* scriptRow = new QHBoxLayout();
    scriptRow->addWidget(mScript, 1);
    scriptRow->addWidget(help);
    scriptRow->addWidget(mRecord);
    Form()->addRow(QStringLiteral("Keystroke:"), scriptRow);
    Form()->addRow(QString(), new QLabel(QStringLiteral("Please see the help for an explanation of the commands.")));

    mWindowGroup = new QGroupBox(QStringLiteral("Window Information"));
    mWindowGroup->setObjectName(QStringLiteral("WindowGroup"));
    mTitle = Field("Title");
    mClass = Field("Class");
    mFileName = Field("FileName");
    mMd5 = Field("Md5");
    // The MD5 is read-only, so it changes only through LoadFields or the window finder.
    mMd5->setReadOnly(true);
    mParentTitle = Field("ParentTitle");
    mParentClass = Field("ParentClass");
    auto* find = new QPushButton(QStringLiteral("?"));
    find->setObjectName(QStringLiteral("FindWindow"));
    find->setToolTip(QStringLiteral("Point at the window with the mouse"));
    auto* windowForm = new QFormLayout(mWindowGroup);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(mTitle, 1);
    titleRow->addWidget(find);
    windowForm->addRow(QStringLiteral("Title:"), titleRow);
    windowForm->addRow(QStringLiteral("Class:"), mClass);
    windowForm->addRow(QStringLiteral("Filename:"), mFileName);
    windowForm->addRow(QStringLiteral("MD5:"), mMd5);
    auto* parentGroup = new QGroupBox(QStringLiteral("Parent"));
    auto* parentForm = new QFormLayout(parentGroup);
    parentForm->addRow(QStringLiteral("Title:"), mParentTitle);
    parentForm->addRow(QStringLiteral("Class:"), mParentClass);
    windowForm->addRow(parentGroup);
    Form()->addRow(mWindowGroup);

    mLeaveFocus = new QCheckBox(QStringLiteral("&Leave focus on target window"));
    mLeaveFocus->setObjectName(QStringLiteral("LeaveFocus"));
    Form()->addRow(mLeaveFocus);

    // Keys for another computer are kept as configured but never served.
    mMachineGroup = new QGroupBox(QStringLiteral("Target Machine"));
    mMachineGroup->setObjectName(QStringLiteral("MachineGroup"));
    mLocal = new QRadioButton(QStringLiteral("Local"));
    mRemote = new QRadioButton(QStringLiteral("Remote"));
    mRemoteHost = Field("RemoteHost");
    auto* machineForm = new QFormLayout(mMachineGroup);
    auto* radios = new QHBoxLayout();
    radios->addWidget(mLocal);
    radios->addWidget(mRemote);
    machineForm->addRow(radios);
    machineForm->addRow(QStringLiteral("Name or IP:"), mRemoteHost);
    // Nothing in this class shows the group again, so ShowForType only changes whether it is
    // enabled.
    mMachineGroup->hide();
    Form()->addRow(mMachineGroup);

    // mMd5 is left out of these connections, being read-only.
    for (QLineEdit* field : {mScript, mTitle, mClass, mFileName, mParentTitle, mParentClass, mRemoteHost})
        connect(field, &QLineEdit::textChanged, this, &CPageActionInputKeystroke::Emit);
    connect(mLeaveFocus, &QCheckBox::toggled, this, &CPageActionInputKeystroke::Emit);
    // Only mRemote is connected: toggled fires on both checking and unchecking, so switching to
    // Local is reported as well.
    connect(mRemote, &QRadioButton::toggled, this, &CPageActionInputKeystroke::Emit);
    connect(help, &QPushButton::clicked, this, &CPageActionInputKeystroke::OpenHelp);
    connect(mRecord, &QPushButton::clicked, this, &CPageActionInputKeystroke::OpenRecorder);
    connect(find, &QPushButton::clicked, this, &CPageActionInputKeystroke::OpenFinder);
}

// The variables list is not used by this page. The widgets are set through the same setters the
// connected signals watch, so those signals fire while the record loads.
void CPageActionInputKeystroke::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>&) {
    mScript->setText(Text(action.strScript));
    mTitle->setText(Text(action.strTitle));
    mClass->setText(Text(action.strClass));
    mFileName->setText(Text(action.strFileName));
    mMd5->setText(Text(action.strMd5));
    mParentTitle->setText(Text(action.strParentTitle));
    mParentClass->setText(Text(action.strParentClass));
    mLeaveFocus->setChecked(action.bLeaveFocus);
    (action.bRemote ? mRemote : mLocal)->setChecked(true);
    mRemoteHost->setText(Text(action.strRemoteHost));
    // Runs last so visibility follows the record's type, whatever the widgets showed before.
    ShowForType(action.nType);
}

// Does not set nType: the type the record already holds decides the remote flag below.
void CPageActionInputKeystroke::StoreFields(tracker::ActionRecord& record) const {
    record.strScript = mScript->text().toStdString();
    record.strTitle = mTitle->text().toStdString();
    record.strClass = mClass->text().toStdString();
    record.strFileName = mFileName->text().toStdString();
    record.strMd5 = mMd5->text().toStdString();
    record.strParentTitle = mParentTitle->text().toStdString();
    record.strParentClass = mParentClass->text().toStdString();
    record.bLeaveFocus = mLeaveFocus->isChecked();
    // Keys through FSUIPC always go to this computer's simulator.
    record.bRemote = record.nType != tracker::kActionKeysViaFsuipc && mRemote->isChecked();
    // The host is kept even when bRemote ends false, so it survives a switch back to Remote.
    record.strRemoteHost = mRemoteHost->text().toStdString();
}

void CPageActionInputKeystroke::ShowForType(std::int32_t type) {
    // Window types form a contiguous range from kActionKeysToWindowSwitch through
    // kActionKeysToWindowMagenta inclusive; any type in it shows the window group.
    const bool toWindow = type >= tracker::kActionKeysToWindowSwitch && type <= tracker::kActionKeysToWindowMagenta;
    mWindowGroup->setVisible(toWindow);
    // The focus box shows for window types and plain keys but is editable only for the switch
    // type; for example kActionKeys shows it greyed out.
    mLeaveFocus->setVisible(toWindow || type == tracker::kActionKeys);
    mLeaveFocus->setEnabled(type == tracker::kActionKeysToWindowSwitch);
    // Enabled for every type but keys through FSUIPC, matching StoreFields, which forces bRemote
    // false for that type.
    mMachineGroup->setEnabled(type != tracker::kActionKeysViaFsuipc);
    // The recorder types into whatever has the focus; keys through FSUIPC are recorded the same way.
    mRecord->setEnabled(true);
}

void CPageActionInputKeystroke::OpenHelp() {
    CHelpKeyStroke help(this);
    RunDialog(help);
}

// On acceptance the recorded script replaces the whole key script; a cancelled recording leaves it
// unchanged.
void CPageActionInputKeystroke::OpenRecorder() {
    CRecordKeystrokesDlg recorder(this);
    if (RunDialog(recorder) == QDialog::Accepted) mScript->setText(recorder.Script());
}

void CPageActionInputKeystroke::OpenFinder() {
    // The backend is fetched from the source at each opening rather than held. A cancelled search
    // leaves every window field as it was.
    CWindowFinderDlg finder(mBackend(), this);
    if (RunDialog(finder) != QDialog::Accepted) return;
    // Copies all six window fields, the read-only MD5 among them, from the window pointed at.
    const channels::WindowInfo info = finder.Info();
    mTitle->setText(Text(info.text));
    mClass->setText(Text(info.className));
    mFileName->setText(Text(info.fileName));
    mMd5->setText(Text(info.md5));
    mParentTitle->setText(Text(info.parentText));
    mParentClass->setText(Text(info.parentClassName));
}

}  // namespace app
