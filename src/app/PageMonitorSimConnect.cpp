#include "PageMonitorSimConnect.h"

#include "channels/SimConnectClient.h"

#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

CPageMonitorSimConnect::CPageMonitorSimConnect(std::function<channels::SimConnectClient*()> client, QWidget* parent)
    : QWidget(parent), mClient(std::move(client)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<b>SimConnect Monitor</b>")));
    mState = new QLabel();
    mState->setObjectName(QStringLiteral("MonitorInfo"));
    layout->addWidget(mState);
    mList = new QTreeWidget();
    mList->setObjectName(QStringLiteral("MonitorList"));
    mList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Current Value")});
    mList->setRootIsDecorated(false);
    layout->addWidget(mList, 1);
}

QString CPageMonitorSimConnect::StateText() const { return mState->text(); }

void CPageMonitorSimConnect::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    channels::SimConnectClient* client = mClient ? mClient() : nullptr;
    // Binding loads the forwarding library; it opens no connection.
    if (client && !client->IsBound()) client->Bind();
    const char* text = kPresent;
    if (!client || !client->IsBound()) {
        text = kNotDetected;
    } else if (!client->IsEnabled()) {
        text = kDisabled;
    }
    mState->setText(QString::fromLatin1(text));
}

}  // namespace app
