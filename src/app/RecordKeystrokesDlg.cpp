#include "RecordKeystrokesDlg.h"

#include "channels/KeyRecorder.h"
#include "keyhook/KeyHook.h"

#include <QHBoxLayout>
#include <QInputDevice>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

bool DesktopHasPointer() {
    const auto devices = QInputDevice::devices();
    if (devices.isEmpty()) return true;  // the platform does not say
    for (const QInputDevice* device : devices) {
        const auto type = device->type();
        if (type == QInputDevice::DeviceType::Mouse || type == QInputDevice::DeviceType::TouchPad ||
            type == QInputDevice::DeviceType::Stylus)
            return true;
    }
    return false;
}

CRecordKeystrokesDlg::CRecordKeystrokesDlg(QWidget* parent) : QDialog(parent), mPosted(new CPostedCalls(this)) {
    setWindowTitle(QStringLiteral("Recording..."));
    auto* busy = new QLabel();
    busy->setPixmap(style()->standardIcon(QStyle::SP_MediaPlay).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral(
        "We are currently recording any keys you push.  You may either type the key sequence you need or switch (via "
        "mouse) to the application and then perform the sequence.  Once you are complete, press the save button "
        "below."));
    text->setWordWrap(true);
    mText = new QPlainTextEdit();
    mText->setObjectName(QStringLiteral("Recorded"));
    mText->setReadOnly(true);
    auto* save = new QPushButton(QStringLiteral("&Save"));
    save->setObjectName(QStringLiteral("Save"));
    // Keys typed into the dialog are recorded, not taken as button presses.
    save->setAutoDefault(false);
    save->setFocusPolicy(Qt::NoFocus);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout();
    top->addWidget(busy, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mText, 1);
    layout->addLayout(buttons);
    resize(460, 300);
}

CRecordKeystrokesDlg::~CRecordKeystrokesDlg() { RemoveHook(); }

QString CRecordKeystrokesDlg::Script() const { return mText->toPlainText(); }

void CRecordKeystrokesDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!DesktopHasPointer()) {
        QTimer::singleShot(0, this, [this] {
            ShowMessage(QStringLiteral(
                "The desktop has reported that you do not have a mouse.  We are unable to record your key strokes "
                "because we need a mouse to click the save or cancel button to stop."));
            reject();
        });
        return;
    }
    if (!mHookInstalled) mHookInstalled = KestrovaHook_Install(&CRecordKeystrokesDlg::OnKey, this);
}

void CRecordKeystrokesDlg::hideEvent(QHideEvent* event) {
    RemoveHook();
    QDialog::hideEvent(event);
}

void CRecordKeystrokesDlg::RemoveHook() {
    if (!mHookInstalled) return;
    KestrovaHook_Remove();  // no report arrives once it returns
    mHookInstalled = false;
}

// On the hook's thread: the text is added on the window's own thread.
void CRecordKeystrokesDlg::OnKey(void* context, std::uint32_t virtualKey, std::uint32_t flags) {
    auto* self = static_cast<CRecordKeystrokesDlg*>(context);
    self->mPosted->Post([self, virtualKey, flags] { self->Append(virtualKey, flags); });
}

void CRecordKeystrokesDlg::Append(std::uint32_t virtualKey, std::uint32_t flags) {
    const std::string text = channels::RecordedKeyText(static_cast<std::uint8_t>(virtualKey), flags);
    if (text.empty()) return;
    mText->moveCursor(QTextCursor::End);
    mText->insertPlainText(QString::fromStdString(text));
}

void CRecordKeystrokesDlg::ShowMessage(const QString& text) {
    if (mMessageHandler) {
        mMessageHandler(text);
        return;
    }
    QMessageBox::information(this, windowTitle(), text);
}

}  // namespace app
