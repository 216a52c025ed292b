#include "main/vellumor_app.h"

#include <QVBoxLayout>

#include "screens/editor_screen.h"
#include "services/secret_store.h"

namespace vellumor {

VellumorApp::VellumorApp(const AppHost& host, QWidget* parent) : QWidget(parent), _host(host) {
    setObjectName(QStringLiteral("VellumorApp"));
    setWindowTitle(QStringLiteral("Vellumor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Secrets travel over the host connection; the editor asks at once
    // whether a store is there.
    SecretStore::setMessenger(host.messenger);
    _editor = new EditorScreen(host, this);
    layout->addWidget(_editor);
}

}  // namespace vellumor
