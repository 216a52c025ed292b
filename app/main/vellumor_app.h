#pragma once
// The application root: the dark theme and the editor screen, its only home.
#include <QWidget>

#include "main/app_host.h"

namespace vellumor {

class EditorScreen;

class VellumorApp : public QWidget {
    Q_OBJECT
public:
    explicit VellumorApp(const AppHost& host, QWidget* parent = nullptr);
    const AppHost& host() const { return _host; }
    EditorScreen* editor() const { return _editor; }

private:
    AppHost _host;
    EditorScreen* _editor = nullptr;
};

}  // namespace vellumor
