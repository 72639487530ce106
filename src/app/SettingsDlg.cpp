#include "SettingsDlg.h"

#include "common/Settings.h"
#include "common/UserPrompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>

namespace app {

namespace {

constexpr const char* kBrowseTitle = "Local directory to save downloaded / exported files to:";

// Remembers whether the store's save already told the user something, so
// a failure is reported once.
class CountingPrompts : public common::IUserPrompts {
public:
    explicit CountingPrompts(common::IUserPrompts& inner) : mInner(inner) {}
    Answer MessageBox(const std::string& text, Icon icon, Buttons buttons) override {
        ++mShown;
        return mInner.MessageBox(text, icon, buttons);
    }
    int Shown() const { return mShown; }

private:
    common::IUserPrompts& mInner;
    int mShown = 0;
};

QIcon FolderIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(170, 130, 30));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
    return QIcon(pixmap);
}

}  // namespace

int DialogInteger(const QString& text) {
    const std::string bytes = text.toStdString();
    long value = std::strtol(bytes.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

CSettingsDlg::CSettingsDlg(common::CSettings& settings, std::filesystem::path configPath,
                           common::IUserPrompts& prompts, QWidget* parent)
    : QDialog(parent), mSettings(settings), mConfigPath(std::move(configPath)), mPrompts(prompts) {
    setWindowTitle(QStringLiteral("Settings"));

    mLogging = new QCheckBox(QStringLiteral("Enable logging"));
    mLogging->setObjectName(QStringLiteral("loggingenabled"));
    mAircraft = new QLineEdit();
    mAircraft->setObjectName(QStringLiteral("aircraft"));
    auto* general = new QGroupBox(QStringLiteral("General"));
    auto* generalLayout = new QFormLayout(general);
    generalLayout->addRow(mLogging);
    generalLayout->addRow(QStringLiteral("Aircraft:"), mAircraft);

    mReadInterval = new QLineEdit();
    mReadInterval->setObjectName(QStringLiteral("fsuipcreadinterval"));
    mShowLoading = new QCheckBox(QStringLiteral("Show module un/loading message"));
    mShowLoading->setObjectName(QStringLiteral("showloadingmessage"));
    mFsuipcDisabled = new QCheckBox(QStringLiteral("Disable FSUIPC"));
    mFsuipcDisabled->setObjectName(QStringLiteral("fsuipcdisabled"));
    auto* fsuipc = new QGroupBox(QStringLiteral("FSUIPC"));
    auto* fsuipcLayout = new QFormLayout(fsuipc);
    fsuipcLayout->addRow(QStringLiteral("Read interval (ms):"), mReadInterval);
    fsuipcLayout->addRow(mShowLoading);
    fsuipcLayout->addRow(mFsuipcDisabled);

    mLocation = new QLineEdit();
    mLocation->setObjectName(QStringLiteral("downloadlocation"));
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setIcon(FolderIcon());
    browse->setIconSize(QSize(16, 16));
    browse->setToolTip(QString::fromLatin1(kBrowseTitle));
    auto* locationRow = new QHBoxLayout();
    locationRow->addWidget(mLocation, 1);
    locationRow->addWidget(browse);
    auto* download = new QGroupBox(QStringLiteral("Download"));
    auto* downloadLayout = new QFormLayout(download);
    downloadLayout->addRow(QStringLiteral("Location:"), locationRow);

    auto* buttons = new QDialogButtonBox();
    auto* save = buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("save"));
    save->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(fsuipc);
    layout->addWidget(download);
    layout->addWidget(buttons);

    mLogging->setChecked(mSettings.GetBool("loggingenabled"));
    mAircraft->setText(QString::fromStdString(mSettings.GetString("aircraft")));
    mReadInterval->setText(QString::number(mSettings.GetInt("fsuipcreadinterval")));
    mShowLoading->setChecked(mSettings.GetBool("showloadingmessage"));
    mFsuipcDisabled->setChecked(mSettings.GetBool("fsuipcdisabled"));
    mLocation->setText(QString::fromStdString(mSettings.GetString("downloadlocation")));

    connect(browse, &QPushButton::clicked, this, &CSettingsDlg::BrowseForFolder);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsDlg::Save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CSettingsDlg::BrowseForFolder() {
    QString folder = QFileDialog::getExistingDirectory(this, QString::fromLatin1(kBrowseTitle), mLocation->text(),
                                                       QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) mLocation->setText(folder);
}

std::vector<CSettingsDlg::Write> CSettingsDlg::Writes() const {
    auto flag = [](const QCheckBox* box) { return std::string(box->isChecked() ? "1" : "0"); };
    return {
        {"loggingenabled", flag(mLogging)},
        {"aircraft", mAircraft->text().toStdString()},
        {"fsuipcreadinterval", std::to_string(DialogInteger(mReadInterval->text()))},
        {"showloadingmessage", flag(mShowLoading)},
        {"fsuipcdisabled", flag(mFsuipcDisabled)},
        {"downloadlocation", mLocation->text().toStdString()},
    };
}

void CSettingsDlg::Save() {
    for (const auto& [name, value] : Writes()) mSettings.SetString(name, value, "");
    CountingPrompts prompts(mPrompts);
    std::string error;
    if (!common::SaveSettingsToFile(mSettings, mConfigPath, &prompts, &error) && prompts.Shown() == 0) {
        mPrompts.MessageBox("Unable to save the settings to " + mConfigPath.string() + ".\n" + error,
                            common::IUserPrompts::Icon::Error, common::IUserPrompts::Buttons::Ok);
    }
    accept();
}

}  // namespace app
