#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>

class QLabel;

namespace app {

// The board picture of a product, read from its description plug-in in
// `folder` (the plug-in is unloaded again before this returns). A null
// image, with `error` filled, when the plug-in or its picture is missing or
// the picture cannot be decoded.
QImage LoadModulePicture(const std::filesystem::path& folder, std::uint8_t productHigh, std::uint8_t productLow,
                         std::string* error = nullptr);

// "Display Picture": the module's board as its plug-in shows it.
class CModulePictureDlg : public QDialog {
    Q_OBJECT

public:
    CModulePictureDlg(const QString& moduleName, const std::filesystem::path& folder, std::uint8_t productHigh,
                      std::uint8_t productLow, QWidget* parent = nullptr);

    const QImage& Picture() const { return mPicture; }
    QString Message() const;

private:
    QImage mPicture;
    QLabel* mMessage = nullptr;
};

}  // namespace app
