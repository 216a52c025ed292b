#pragma once
// The one screen of the program. For now it is the dark frame with the
// toolbar's height reserved; the editor itself grows here.
#include <QWidget>

namespace vellumor {

class EditorScreen : public QWidget {
    Q_OBJECT
public:
    explicit EditorScreen(QWidget* parent = nullptr);
};

}  // namespace vellumor
