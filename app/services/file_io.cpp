#include "services/file_io.h"

#include <QFile>
#include <QSaveFile>

#include "services/pdf_worker.h"
#include "base/memory_budget.h"
#include "services/user_error.h"

namespace vellumor {

namespace {

[[noreturn]] void fail(const QString& reason) {
    QString text = QStringLiteral("The file could not be read or written.");
    if (!reason.isEmpty()) text += QStringLiteral(" (") + reason + QStringLiteral(")");
    throw UserError(text);
}

}  // namespace

QByteArray readFileBytesNow(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(file.errorString());
    // Refused before a byte is read: a file larger than the memory can hold
    // would otherwise fail half-way, or push everything else out.
    const qint64 limit = maxFileBytes();
    if (file.size() > limit) throw UserError(fileTooLargeMessage(file.size(), limit));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) fail(file.errorString());
    return bytes;
}

void writeFileReplacingNow(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes next to the target and renames over it on commit;
    // the target is only touched once every byte reached the disk.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(reason);
    }
    if (!file.commit()) fail(file.errorString());
}

QCoro::Task<QByteArray> readFileBytes(QString path) {
    auto task = [path] { return readFileBytesNow(path); };
    co_return co_await PdfWorker::_run(std::move(task));
}

QCoro::Task<> writeFileReplacing(QString path, QByteArray bytes) {
    auto task = [path, bytes] {
        writeFileReplacingNow(path, bytes);
        return true;
    };
    co_await PdfWorker::_run(std::move(task));
}

}  // namespace vellumor
