/*
 * Runs the logic-processor wizard with its own Back and Next buttons in place of QWizard's.
 * CreatePages builds the pages once and picks the start page. NextOf holds the routing, and on the
 * two data-kind pages it follows the chosen entry. GoTo either walks back through QWizard's
 * history to a page already visited, or sets mPendingNext so the current page's nextId returns it
 * during next(). Page changes record the last condition page, and both page changes and
 * completeChanged refresh which buttons are shown.
 */
#include "NewLogicWizard.h"

#include "LogicWizardPages.h"

#include "offsetcatalog/OffsetChooserDlg.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr const char* kWelcomeText =
    "Welcome to the Logic Processor Wizard.\n\n\n"
    "This wizard will allow you to quickly and easily create a new logic process based on your answers to some "
    "easy monitor and action questions.\n\n\n"
    "Once the process is created you can run the wizard again to modify any existing logic process.";

bool IsConditionPage(int id) {
    return id == CNewLogicWizard::kPageFsuipcCondition || id == CNewLogicWizard::kPageVariableCondition;
}

// No entry chosen (0) or any other value gives -1, so Next has nowhere to go.
int ConditionPageOf(int dataKind) {
    switch (dataKind) {
    case CNewLogicWizard::kDataFsuipc: return CNewLogicWizard::kPageFsuipcCondition;
    case CNewLogicWizard::kDataVariables: return CNewLogicWizard::kPageVariableCondition;
    default: return -1;
    }
}

// "..." on the FSUIPC condition page: the catalogue's chooser.
bool ChooseFromCatalogue(QWidget* parent, CNewLogicWizard::ChosenOffset& chosen) {
    // The type list's displays, by offset type code.
    static constexpr const char* kTypeDisplays[] = {"Unknown",  "Byte",    "Word",    "LongWord",
                                                    "ShortInt", "SmallInt", "LongInt", "Float64"};
    COffsetChooserDlg dialog(parent);
    // Any result other than 1, or no selected variable, returns false and leaves chosen untouched.
    if (dialog.DoModal() != 1) return false;
    const auto variable = dialog.SelectedVariable();
    if (!variable) return false;
    const int type = OffsetTypeCodeOf(*variable);
    chosen.offset = variable->szOffset;
    chosen.name = variable->szFieldName;
    // Type codes outside 0..7 fall back to the first display.
    chosen.type = kTypeDisplays[type >= 0 && type <= 7 ? type : 0];
    // nBit is copied as is; the condition page treats a negative bit as none.
    chosen.bit = variable->nBit;
    return true;
}

}  // namespace

CNewLogicWizard::CNewLogicWizard(const QString& title, QWidget* parent, int startPage)
    : QWizard(parent), mChooser(ChooseFromCatalogue), mStartPage(startPage) {
    setWindowTitle(title);
    setWizardStyle(QWizard::ModernStyle);
    // Back and Next are the wizard's own: its routing revisits pages, which
    // QWizard's buttons refuse. There is no Finish: the wizard ends by Cancel.
    setOption(QWizard::HaveCustomButton1);
    setOption(QWizard::HaveCustomButton2);
    setButtonText(QWizard::CustomButton1, QStringLiteral("< &Back"));
    setButtonText(QWizard::CustomButton2, QStringLiteral("&Next >"));
    setButtonLayout({QWizard::Stretch, QWizard::CustomButton1, QWizard::CustomButton2, QWizard::CancelButton});
    // Only the two custom buttons are dispatched; Cancel keeps QWizard's handling.
    connect(this, &QWizard::customButtonClicked, this, [this](int which) {
        if (which == QWizard::CustomButton1) GoBack();
        if (which == QWizard::CustomButton2) GoNext();
    });
    // currentIdChanged fires on both next() and back(), so mLastConditionPage tracks whichever
    // condition page was shown most recently.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (IsConditionPage(id)) mLastConditionPage = id;
        UpdateButtons();
    });
}

CNewLogicWizard::~CNewLogicWizard() = default;

void CNewLogicWizard::SetOffsetChooser(OffsetChooser chooser) { mChooser = std::move(chooser); }

int CNewLogicWizard::DoModal() {
    CreatePages();
    return exec();
}

void CNewLogicWizard::CreatePages() {
    // A second call is a no-op, so DoModal after an explicit CreatePages does not rebuild.
    if (mCreated) return;
    mCreated = true;
    using namespace logicwizard;
    std::vector<int> order;
    // An invalid QVariant means new mode; only that mode puts Welcome first.
    if (!mProcessor.isValid()) {
        auto* welcome = new CLogicWizardPage(QString(), QString::fromLatin1(kWelcomeText));
        setPage(kPageWelcome, welcome);
        order.push_back(kPageWelcome);
    }
    auto* name = new CLogicWizardPage(
        QStringLiteral("Step 1 - Select a name"),
        QStringLiteral("Please select a name for this instruction set and then we can begin the process of defining "
                       "how it will function."));
    auto* nameField = new QLineEdit();
    nameField->setObjectName(QStringLiteral("LogicName"));
    name->layout()->addWidget(nameField);
    setPage(kPageName, name);
    setPage(kPageMonitorType,
            new CDataKindPage(QStringLiteral("Step 2 - Define monitor type"),
                              QStringLiteral("Please select which type of data you would like this instruction set "
                                             "to monitor.")));
    setPage(kPageFsuipcCondition, new CFsuipcConditionPage(mChooser));
    auto* variable = new CLogicWizardPage(
        QStringLiteral("Step 3 - Define monitor criteria"),
        QStringLiteral("Please select (or create a new) internal variable name that you wish to have this "
                       "instruction set act upon."));
    auto* variableField = new QLineEdit();
    variableField->setObjectName(QStringLiteral("LogicVariable"));
    variable->layout()->addWidget(variableField);
    setPage(kPageVariableCondition, variable);
    setPage(kPageActionType,
            new CDataKindPage(QStringLiteral("Step 4 - Define action type"),
                              QStringLiteral("Please select which type of data you would like this instruction set "
                                             "to update.")));
    // mStartPage indexes this order, not page ids. In new mode index 2 is the monitor-type page;
    // in modify mode, where Welcome is absent, it is the FSUIPC condition page. Zero, negative or
    // out-of-range values start at the first entry.
    order.insert(order.end(), {kPageName, kPageMonitorType, kPageFsuipcCondition, kPageVariableCondition,
                               kPageActionType});
    const std::size_t first = mStartPage > 0 && static_cast<std::size_t>(mStartPage) < order.size()
                                  ? static_cast<std::size_t>(mStartPage)
                                  : 0;
    setStartId(order[first]);
    // Connected after every page is set, so every page's completeness refreshes the buttons.
    for (const int id : pageIds()) connect(page(id), &QWizardPage::completeChanged, this, &CNewLogicWizard::UpdateButtons);
    // restart shows the start page; its currentIdChanged runs UpdateButtons for the first time.
    restart();
}

int CNewLogicWizard::NextOf(int id) const {
    switch (id) {
    case kPageWelcome: return kPageName;
    case kPageName: return kPageMonitorType;
    case kPageFsuipcCondition:
    case kPageVariableCondition: return kPageActionType;
    case kPageMonitorType:
    case kPageActionType:
        // CreatePages puts CDataKindPage at both of these ids.
        return ConditionPageOf(static_cast<const logicwizard::CDataKindPage*>(page(id))->Chosen());
    default: return -1;
    }
}

void CNewLogicWizard::GoNext() {
    const QWizardPage* current = currentPage();
    // An incomplete page blocks Next even when GoNext is called directly.
    if (!current || !current->isComplete()) return;
    if (const int target = NextOf(currentId()); target >= 0) GoTo(target);
}

void CNewLogicWizard::GoBack() {
    // History alone cannot bring this back. After a visit to the variable page and a return to
    // step 4, GoTo drops the variable page from history, so back() would land on the FSUIPC page
    // instead.
    if (currentId() == kPageActionType) {
        GoTo(mLastConditionPage);
        return;
    }
    // Back does nothing on the start page.
    if (currentId() != startId()) back();
}

void CNewLogicWizard::GoTo(int target) {
    // The loop also stops when one page is left, so an unreachable target cannot empty the
    // history.
    if (visitedIds().contains(target)) {
        // A page met before is reached back through the history, so the
        // history never holds a page twice.
        while (currentId() != target && visitedIds().size() > 1) back();
        return;
    }
    // Set only around next(), which asks the current page's nextId and so receives this target.
    mPendingNext = target;
    next();
    mPendingNext = -1;
}

void CNewLogicWizard::UpdateButtons() {
    const QWizardPage* current = currentPage();
    if (!current) return;
    const int id = currentId();
    // Back is hidden on the start page and on Welcome.
    BackButton()->setVisible(id != startId() && id != kPageWelcome);
    // Next needs both a complete page and a route. For example, on a data-kind page with nothing
    // chosen NextOf gives -1.
    NextButton()->setVisible(current->isComplete() && NextOf(id) >= 0);
}
