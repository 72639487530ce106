#pragma once

#include <QVariant>
#include <QWizard>

#include <functional>
#include <string>

class QAbstractItemView;

// The logic-processor wizard: names an instruction set, asks what data it
// watches and on what condition, and what data it updates. It keeps its
// answers in its pages, offers no Finish and hands nothing back; it ends
// by Cancel.
class CNewLogicWizard : public QWizard {
    Q_OBJECT

public:
    // Page ids are the pages' template numbers.
    enum PageId {
        kPageWelcome = 107,
        kPageName = 13001,
        kPageMonitorType = 13002,
        kPageFsuipcCondition = 13003,
        kPageActionType = 13005,
        kPageVariableCondition = 13010,
    };
    // The values of the entries of the monitor-type and action-type lists.
    enum DataKind { kDataFsuipc = 1, kDataVariables = 2 };

    // An offset picked from the catalogue for the FSUIPC condition.
    struct ChosenOffset {
        std::string offset;
        std::string name;
        std::string type;  // the catalogue's type name ("Word", "Float64", ...)
        int bit = -1;      // -1: none
    };
    // Opens the catalogue chooser; false when the user cancelled.
    using OffsetChooser = std::function<bool(QWidget* parent, ChosenOffset& chosen)>;

    CNewLogicWizard(const QString& title, QWidget* parent = nullptr, int startPage = 0);
    ~CNewLogicWizard() override;

    // The list of logic processors of the caller; kept, not used.
    void SetData(QAbstractItemView* list) { mList = list; }
    // Modify mode: the processor to change. The wizard starts without its Welcome page.
    void SetModify(const QVariant& processor) { mProcessor = processor; }
    // What "..." on the FSUIPC condition page opens; the catalogue's chooser unless set.
    // Before CreatePages.
    void SetOffsetChooser(OffsetChooser chooser);

    // Builds the pages and runs the wizard modally.
    int DoModal();
    // Builds the pages without running (tests, non-modal use). Called by DoModal.
    void CreatePages();

    // The navigation the wizard's buttons run.
    void GoNext();
    void GoBack();
    // The condition page the action-type page returns to.
    int LastConditionPage() const { return mLastConditionPage; }
    // Where the current page's Next leads (QWizard asks the pages).
    int PendingNext() const { return mPendingNext; }
    QAbstractButton* BackButton() const { return button(QWizard::CustomButton1); }
    QAbstractButton* NextButton() const { return button(QWizard::CustomButton2); }

private:
    void UpdateButtons();
    int NextOf(int page) const;
    void GoTo(int page);

    QAbstractItemView* mList = nullptr;
    QVariant mProcessor;
    OffsetChooser mChooser;
    int mStartPage = 0;
    int mLastConditionPage = kPageFsuipcCondition;
    int mPendingNext = -1;
    bool mCreated = false;
};
