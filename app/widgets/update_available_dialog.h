#pragma once
// The dialog that offers a newer release: its version, what is new (plain
// text, scrolling when long) and the download size, with "Later" and
// "Download".
#include <QDialog>

#include "services/update_service.h"

namespace vellumor {

class UpdateAvailableDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int contentWidth = 460;

    explicit UpdateAvailableDialog(const AppRelease& release, QWidget* parent = nullptr);

    // Whether "Download" closed it.
    bool downloadChosen() const { return _download; }

    // Shows the dialog modally over parent; true when the user chose "Download".
    static bool ask(const AppRelease& release, QWidget* parent);

private:
    bool _download = false;
};

}  // namespace vellumor
