#include "screens/editor_screen.h"

#include <QVBoxLayout>

#include "main/theme.h"

namespace vellumor {

EditorScreen::EditorScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EditorScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setFixedHeight(theme::toolbarHeight);
    toolbar->setAutoFillBackground(true);
    QPalette p = toolbar->palette();
    p.setColor(QPalette::Window, theme::surface);
    toolbar->setPalette(p);
    layout->addWidget(toolbar);
    auto* body = new QWidget(this);
    body->setAutoFillBackground(true);
    QPalette bp = body->palette();
    bp.setColor(QPalette::Window, theme::pageBackground);
    body->setPalette(bp);
    layout->addWidget(body, 1);
}

}  // namespace vellumor
