#include "main/vellumor_app.h"

#include <QVBoxLayout>

#include "screens/editor_screen.h"

namespace vellumor {

VellumorApp::VellumorApp(const AppHost& host, QWidget* parent) : QWidget(parent), _host(host) {
    setObjectName(QStringLiteral("VellumorApp"));
    setWindowTitle(QStringLiteral("Vellumor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _editor = new EditorScreen(host, this);
    layout->addWidget(_editor);
}

}  // namespace vellumor
