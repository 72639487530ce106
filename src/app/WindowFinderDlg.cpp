/*
 * Implements the window-finder dialog. A left press on the finder icon starts a drag that grabs
 * the mouse and hides the program's main window. Each move asks the keystroke backend for the
 * window under the pointer, draws a red overlay over it and fills the read-only fields from
 * channels::ReadWindowInfo, and the release ends the drag and restores everything. mDragging makes
 * StartDrag and EndDrag act once per drag, mLast skips repeat reports of the same window, and
 * IsOwnWindow keeps the dialog, the overlay and the owner window from being picked. The last
 * window shown stays in mInfo for Info.
 */
#include "WindowFinderDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace app {
namespace {

// A frameless, click-through window that draws a red border inside its rectangle.
class CFrameOverlay : public QWidget {
public:
    // Qt::ToolTip makes an unmanaged, frameless top-level window, and WindowTransparentForInput
    // lets pointer input pass through it to the window below.
    CFrameOverlay()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput) {
        setAttribute(Qt::WA_TranslucentBackground);
        // Showing the overlay never activates it, so focus stays with the dialog that holds the
        // mouse grab.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("FinderFrame"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        constexpr int kWidth = 3;
        painter.setPen(QPen(Qt::red, kWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so the rectangle is inset by half the width plus one;
        // with kWidth 3 that is 2 pixels, and the 3-pixel stroke spans 0.5 to 3.5 inside each
        // edge.
        painter.drawRect(rect().adjusted(kWidth / 2 + 1, kWidth / 2 + 1, -kWidth / 2 - 1, -kWidth / 2 - 1));
    }
};

// Makes a read-only line edit whose object name, read as Latin-1, lets the field be found by name.
QLineEdit* ReadOnlyField(const char* name) {
    auto* field = new QLineEdit();
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    return field;
}

}  // namespace

CWindowFinderDlg::CWindowFinderDlg(channels::IKeystrokeBackend& backend, QWidget* parent)
    : QDialog(parent), mBackend(backend) {
    setWindowTitle(QStringLiteral("Find Window"));
    mIcon = new QLabel();
    mIcon->setObjectName(QStringLiteral("FinderIcon"));
    mIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    mIcon->setCursor(Qt::CrossCursor);
    mIcon->setToolTip(QStringLiteral("Drag onto a window"));
    // The filter sends the icon's left-button press to StartDrag instead of letting the icon
    // handle it.
    mIcon->installEventFilter(this);
    auto* text = new QLabel(
        QStringLiteral("Drag the icon on the left to the title bar of the window you wish to record the data from."));
    text->setWordWrap(true);
    mName = ReadOnlyField("Name");
    mClass = ReadOnlyField("Class");
    mFileName = ReadOnlyField("FileName");
    mMd5 = ReadOnlyField("Md5");
    mParentName = ReadOnlyField("ParentName");
    mParentClass = ReadOnlyField("ParentClass");
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Name:"), mName);
    form->addRow(QStringLiteral("Class:"), mClass);
    form->addRow(QStringLiteral("Filename:"), mFileName);
    form->addRow(QStringLiteral("MD5:"), mMd5);
    auto* parentGroup = new QGroupBox(QStringLiteral("Parent"));
    auto* parentForm = new QFormLayout(parentGroup);
    parentForm->addRow(QStringLiteral("Name:"), mParentName);
    parentForm->addRow(QStringLiteral("Class:"), mParentClass);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout();
    top->addWidget(mIcon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addWidget(parentGroup);
    layout->addWidget(buttons);
    resize(460, 320);
}

// Ends a drag that is still running, so the mouse grab is released and a hidden owner window is
// shown again.
CWindowFinderDlg::~CWindowFinderDlg() {
    if (mDragging) EndDrag();
}

bool CWindowFinderDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mIcon && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        StartDrag();
        // Returning true consumes the press; every other event or button goes on to QDialog's
        // filter.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CWindowFinderDlg::StartDrag() {
    // A second start while dragging is ignored, so the mouse is not grabbed twice and the owner is
    // not hidden twice.
    if (mDragging) return;
    mDragging = true;
    // Clearing mLast makes the first window reached in this drag show even if it ended the
    // previous drag.
    mLast = 0;
    mIcon->setEnabled(false);
    setCursor(Qt::CrossCursor);
    // While the dialog holds the grab, moves and the release reach its mouseMoveEvent and
    // mouseReleaseEvent wherever the pointer is.
    grabMouse(Qt::CrossCursor);
    // The program's own window would stand in the way of the one the user wants.
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner->isVisible()) {
        owner->hide();
        // EndDrag shows the owner again only when this flag records that the drag hid it.
        mOwnerHidden = true;
    }
}

void CWindowFinderDlg::mouseMoveEvent(QMouseEvent* event) {
    // Moves outside a drag are passed on unchanged.
    if (mDragging) TrackPoint(event->globalPosition().toPoint());
    QDialog::mouseMoveEvent(event);
}

void CWindowFinderDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (mDragging) EndDrag();
    QDialog::mouseReleaseEvent(event);
}

bool CWindowFinderDlg::IsOwnWindow(channels::WindowHandle window) const {
    // Walks from the window up through the parents the backend reports until the handle is 0, so a
    // child control inside one of the program's windows also counts as its own.
    for (channels::WindowHandle own = window; own != 0; own = mBackend.ParentWindow(own)) {
        if (own == static_cast<channels::WindowHandle>(winId())) return true;
        if (mFrame && own == static_cast<channels::WindowHandle>(mFrame->winId())) return true;
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        // The owner is compared only once its native window exists, since winId on an uncreated
        // widget would create one.
        if (owner && owner->testAttribute(Qt::WA_WState_Created) &&
            own == static_cast<channels::WindowHandle>(owner->winId()))
            return true;
    }
    return false;
}

void CWindowFinderDlg::TrackPoint(const QPoint& global) {
    const channels::WindowHandle window = mBackend.WindowFromPoint(global.x(), global.y());
    // A zero handle, a repeat of the last window, a handle the backend no longer accepts, or one
    // of the program's own windows leaves the frame and the fields as they are.
    if (window == 0 || window == mLast || !mBackend.IsWindow(window) || IsOwnWindow(window)) return;
    mLast = window;
    Frame(window);
    Show(channels::ReadWindowInfo(mBackend, window));
}

void CWindowFinderDlg::Frame(channels::WindowHandle window) {
    const auto area = mBackend.WindowRect(window);
    // With no rectangle, the frame is hidden, yet TrackPoint has already set mLast and still shows
    // the new window's details.
    if (!area) {
        if (mFrame) mFrame->hide();
        return;
    }
    // The overlay is created on first use and reused for later windows and drags.
    if (!mFrame) mFrame = std::make_unique<CFrameOverlay>();
    mFrame->setGeometry(area->x, area->y, area->width, area->height);
    mFrame->show();
    mFrame->update();
}

void CWindowFinderDlg::Show(const channels::WindowInfo& info) {
    // Kept whole so that Info can return it after the dialog closes.
    mInfo = info;
    mName->setText(QString::fromStdString(info.text));
    mClass->setText(QString::fromStdString(info.className));
    mFileName->setText(QString::fromStdString(info.fileName));
    mMd5->setText(QString::fromStdString(info.md5));
    mParentName->setText(QString::fromStdString(info.parentText));
    mParentClass->setText(QString::fromStdString(info.parentClassName));
}

void CWindowFinderDlg::EndDrag() {
    // The frame is only hidden, not destroyed, and mInfo keeps the last window found.
    mDragging = false;
    mIcon->setEnabled(true);
    unsetCursor();
    releaseMouse();
    if (mFrame) mFrame->hide();
    if (mOwnerHidden) {
        // If the dialog has no parent any more, nothing is shown, but the flag is still cleared.
        if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) owner->show();
        mOwnerHidden = false;
    }
}

}  // namespace app
