#include "PortPage.h"

#include "output/OutputPortType.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace app {

namespace {

constexpr std::uint32_t kPageFlags = tracker::kFlagFlashFast | tracker::kFlagFlashSlow | tracker::kFlagInverted |
                                     tracker::kFlagVirtualToggle | tracker::kFlagBlankWhenValue;

}  // namespace

CPortPage::CPortPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    mTitle = new QLabel();
    mTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(mTitle);
    auto* form = new QFormLayout();
    mName = new QLineEdit();
    mName->setObjectName(QStringLiteral("PortName"));
    form->addRow(QStringLiteral("Display name:"), mName);
    mDescription = new QPlainTextEdit();
    mDescription->setObjectName(QStringLiteral("PortDescription"));
    mDescription->setMaximumHeight(90);
    form->addRow(QStringLiteral("Description:"), mDescription);
    layout->addLayout(form);

    mFlash = new QGroupBox(QStringLiteral("Output"));
    auto* flash = new QVBoxLayout(mFlash);
    mSolid = new QRadioButton(QStringLiteral("Solid"));
    mFast = new QRadioButton(QStringLiteral("Flash - Fast"));
    mSlow = new QRadioButton(QStringLiteral("Flash - Slow"));
    flash->addWidget(mSolid);
    flash->addWidget(mFast);
    flash->addWidget(mSlow);
    layout->addWidget(mFlash);

    mInverted = new QCheckBox(QStringLiteral("Inverted"));
    mToggle = new QCheckBox(QStringLiteral("Virtual Toggle from momentary"));
    layout->addWidget(mInverted);
    layout->addWidget(mToggle);
    auto* blank = new QHBoxLayout();
    mBlank = new QCheckBox(QStringLiteral("Blank when value:"));
    mBlankValue = new QSpinBox();
    mBlankValue->setRange(INT_MIN, INT_MAX);
    blank->addWidget(mBlank);
    blank->addWidget(mBlankValue);
    blank->addStretch(1);
    layout->addLayout(blank);
    layout->addStretch(1);

    connect(mName, &QLineEdit::textEdited, this, &CPortPage::Emit);
    connect(mDescription, &QPlainTextEdit::textChanged, this, &CPortPage::Emit);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(mSolid), static_cast<QAbstractButton*>(mFast),
                                    static_cast<QAbstractButton*>(mSlow), static_cast<QAbstractButton*>(mInverted),
                                    static_cast<QAbstractButton*>(mToggle), static_cast<QAbstractButton*>(mBlank)}) {
        connect(button, &QAbstractButton::toggled, this, &CPortPage::Emit);
    }
    connect(mBlank, &QCheckBox::toggled, mBlankValue, &QWidget::setEnabled);
    connect(mBlankValue, &QSpinBox::valueChanged, this, &CPortPage::Emit);
}

void CPortPage::Load(const tracker::TreeItemData& port) {
    mLoading = true;
    mTitle->setText(QString::fromStdString(port.strToolTip.empty() ? port.strItemDisplayName : port.strToolTip));
    mName->setText(QString::fromStdString(port.strItemDisplayName));
    mDescription->setPlainText(QString::fromStdString(port.strDescription));
    const bool output = output::IsOutputPortType(port.nType);
    const bool display = port.nType == output::kPortSevenSegment;
    mFlash->setVisible(output && !display);
    mSolid->setChecked(true);
    mFast->setChecked((port.dwFlags & tracker::kFlagFlashFast) != 0);
    mSlow->setChecked((port.dwFlags & tracker::kFlagFlashSlow) != 0 && (port.dwFlags & tracker::kFlagFlashFast) == 0);
    mInverted->setChecked((port.dwFlags & tracker::kFlagInverted) != 0);
    mToggle->setVisible(!output || port.nType == output::kPortSwitchLed);
    mToggle->setChecked((port.dwFlags & tracker::kFlagVirtualToggle) != 0);
    mBlank->setVisible(display);
    mBlankValue->setVisible(display);
    mBlank->setChecked((port.dwFlags & tracker::kFlagBlankWhenValue) != 0);
    mBlankValue->setValue(port.Property(tracker::kPropBlankValue, 0));
    mBlankValue->setEnabled(mBlank->isChecked());
    mLoading = false;
}

void CPortPage::Apply(tracker::TreeItemData& port) const {
    port.strItemDisplayName = mName->text().toStdString();
    port.strDescription = mDescription->toPlainText().toStdString();
    std::uint32_t flags = port.dwFlags & ~kPageFlags;
    if (!mFlash->isHidden()) {
        if (mFast->isChecked()) flags |= tracker::kFlagFlashFast;
        if (mSlow->isChecked()) flags |= tracker::kFlagFlashSlow;
    }
    if (mInverted->isChecked()) flags |= tracker::kFlagInverted;
    if (!mToggle->isHidden() && mToggle->isChecked()) flags |= tracker::kFlagVirtualToggle;
    if (!mBlank->isHidden() && mBlank->isChecked()) {
        flags |= tracker::kFlagBlankWhenValue;
        port.portProperties[tracker::kPropBlankValue] = mBlankValue->value();
    }
    port.dwFlags = flags;
}

void CPortPage::Emit() {
    if (!mLoading) emit Edited();
}

}  // namespace app
