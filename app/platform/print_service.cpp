// PLACEHOLDER — replaced by the printing implementation.
#include "platform/print_service.h"
#include "services/user_error.h"

namespace vellumor {
QCoro::Task<bool> SystemPrintService::printPdf(QByteArray, QString, QWidget*) {
    throw UserError(QStringLiteral("Printing is not built yet."));
    co_return false;
}
QCoro::Task<> SystemPrintService::printTo(QPrinter&, QByteArray) {
    throw UserError(QStringLiteral("Printing is not built yet."));
    co_return;
}
}  // namespace vellumor
