#pragma once

#include "tracker/TreeItemData.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

namespace app {

// The editing page of a port: its name, description and options. Flashing
// is offered on output ports, the virtual toggle on input ports and the
// blank value on display ports.
class CPortPage : public QWidget {
    Q_OBJECT

public:
    explicit CPortPage(QWidget* parent = nullptr);

    void Load(const tracker::TreeItemData& port);
    // Writes the page's fields into `port`; flag bits the page does not know are kept.
    void Apply(tracker::TreeItemData& port) const;

signals:
    // The user changed a field.
    void Edited();

private:
    void Emit();

    QLabel* mTitle;
    QLineEdit* mName;
    QPlainTextEdit* mDescription;
    QGroupBox* mFlash;
    QRadioButton* mSolid;
    QRadioButton* mFast;
    QRadioButton* mSlow;
    QCheckBox* mInverted;
    QCheckBox* mToggle;
    QCheckBox* mBlank;
    QSpinBox* mBlankValue;
    bool mLoading = false;
};

}  // namespace app
