#pragma once

#include "NewLogicWizard.h"

#include <QWizardPage>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace logicwizard {

// A page whose Next goes where the wizard says: the wizard's own routing
// (revisiting pages, returning to the last condition page) is more than
// QWizard's linear history allows.
class CLogicWizardPage : public QWizardPage {
    Q_OBJECT

public:
    CLogicWizardPage(const QString& title, const QString& instruction, QWidget* parent = nullptr);
    int nextId() const override;

protected:
    QLabel* Instruction() const { return mInstruction; }

private:
    QLabel* mInstruction;
};

// The monitor-type and action-type pages: "FSUIPC" (1) or "Internal Variables" (2).
class CDataKindPage : public CLogicWizardPage {
    Q_OBJECT

public:
    CDataKindPage(const QString& title, const QString& instruction, QWidget* parent = nullptr);
    bool isComplete() const override;
    // The chosen entry's value; 0 while none is chosen.
    int Chosen() const;
    QListWidget* List() const { return mList; }

private:
    QListWidget* mList;
};

// Step 3 for FSUIPC data: offset, type and condition, stated as a sentence.
class CFsuipcConditionPage : public CLogicWizardPage {
    Q_OBJECT

public:
    CFsuipcConditionPage(CNewLogicWizard::OffsetChooser& chooser, QWidget* parent = nullptr);
    bool isComplete() const override;
    QString Sentence() const;
    void ChooseOffset();

private:
    void Rebuild();

    CNewLogicWizard::OffsetChooser& mChooser;
    QLineEdit* mOffset;
    QLineEdit* mName;
    QLineEdit* mBit;
    QComboBox* mType;
    QComboBox* mCondition;
    QLabel* mLabel1;
    QLineEdit* mValue1;
    QLabel* mLabel2;
    QLineEdit* mValue2;
    QPushButton* mChoose;
    QLabel* mIcon;
    QLabel* mSentence;
    bool mComplete = false;
};

}  // namespace logicwizard
