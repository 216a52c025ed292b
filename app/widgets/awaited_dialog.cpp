#include "widgets/awaited_dialog.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace vellumor {

QCoro::Task<int> openAndAwait(QDialog* dialog) {
    // The answer arrives through a relay the dialog does not own, so that a
    // dialog destroyed before it finishes still wakes the caller.
    auto relay = std::make_unique<QTimer>();
    relay->setSingleShot(true);
    auto result = std::make_shared<int>(QDialog::Rejected);
    QTimer* wake = relay.get();
    QObject::connect(dialog, &QDialog::finished, wake, [result, wake](int value) {
        *result = value;
        wake->start(0);
    });
    QObject::connect(dialog, &QObject::destroyed, wake, [wake] { wake->start(0); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_await qCoro(wake, &QTimer::timeout);
    co_return *result;
}

}  // namespace vellumor
