#pragma once

#include "ChooserPage.h"

#include "channels/KeystrokeBackend.h"

#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace app {

// Keystroke input actions (types 1 to 6): the key script, how it is sent,
// and the window it goes to, with the help list, the recorder and the
// window finder.
class CPageActionInputKeystroke : public CChooserPage {
    Q_OBJECT

public:
    using BackendSource = std::function<channels::IKeystrokeBackend&()>;
    // `backend` gives the desktop the window finder reads.
    explicit CPageActionInputKeystroke(BackendSource backend, QWidget* parent = nullptr);

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

private:
    void ShowForType(std::int32_t type);
    void OpenHelp();
    void OpenRecorder();
    void OpenFinder();

    BackendSource mBackend;
    QLineEdit* mScript;
    QPushButton* mRecord;
    QGroupBox* mWindowGroup;
    QLineEdit* mTitle;
    QLineEdit* mClass;
    QLineEdit* mFileName;
    QLineEdit* mMd5;
    QLineEdit* mParentTitle;
    QLineEdit* mParentClass;
    QCheckBox* mLeaveFocus;
    QGroupBox* mMachineGroup;
    QRadioButton* mLocal;
    QRadioButton* mRemote;
    QLineEdit* mRemoteHost;
};

}  // namespace app
