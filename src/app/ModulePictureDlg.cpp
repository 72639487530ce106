/*
 * Loads a board's picture from its description plug-in, chosen by the product's high and low
 * bytes, and decodes it with Qt. The dialog shows the picture in a scroll area. When there is no
 * picture, it shows the error text from the loading steps in a wrapped label instead.
 */
#include "ModulePictureDlg.h"

#include "tracker/ModulePlugin.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace app {

// Returns a null image on any failure. `error` is filled by the plug-in load, by the picture read,
// or by the decode check below, and may be null.
QImage LoadModulePicture(const std::filesystem::path& folder, std::uint8_t productHigh, std::uint8_t productLow,
                         std::string* error) {
    auto plugin = tracker::ModulePlugin::Load(folder, productHigh, productLow, error);
    if (!plugin) return {};
    auto picture = plugin->ReadPicture(error);
    if (!picture) return {};
    // Any picture format other than Jpeg is decoded as BMP.
    const char* format = picture->info.format == tracker::PictureFormat::Jpeg ? "JPG" : "BMP";
    QImage image = QImage::fromData(picture->bytes.data(), static_cast<int>(picture->bytes.size()), format);
    if (image.isNull() && error) *error = "The picture in " + plugin->FileName() + " cannot be decoded.";
    return image;
}

CModulePictureDlg::CModulePictureDlg(const QString& moduleName, const std::filesystem::path& folder,
                                     std::uint8_t productHigh, std::uint8_t productLow, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(moduleName);
    auto* layout = new QVBoxLayout(this);
    std::string error;
    mPicture = LoadModulePicture(folder, productHigh, productLow, &error);
    if (mPicture.isNull()) {
        mMessage = new QLabel(QString::fromStdString(error));
        mMessage->setWordWrap(true);
        layout->addWidget(mMessage);
    } else {
        auto* picture = new QLabel();
        picture->setPixmap(QPixmap::fromImage(mPicture));
        auto* scroll = new QScrollArea();
        scroll->setWidget(picture);
        scroll->setAlignment(Qt::AlignCenter);
        layout->addWidget(scroll, 1);
        // Adds room for margins and the button row, capped at 1000×760. A 640×480 picture gives
        // 680×560, and a 1200×900 one gives 1000×760 and scrolls.
        resize(std::min(mPicture.width() + 40, 1000), std::min(mPicture.height() + 80, 760));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The error text when the picture could not be shown. It is empty when there is no message label.
QString CModulePictureDlg::Message() const { return mMessage ? mMessage->text() : QString(); }

}  // namespace app
