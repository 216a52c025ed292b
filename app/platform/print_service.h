#pragma once
// Printing through the system's print dialog. The document is rendered page
// by page at the printer's resolution (an encrypted document is refused by
// the caller before it gets here).
#include <QByteArray>
#include <QCoroTask>
#include <QString>

class QPrinter;
class QWidget;

namespace vellumor {

class PrintService {
public:
    virtual ~PrintService() = default;
    // Shows the print dialog for `bytes` with the job named `jobName`. True
    // once the job was handed to the printer, false when the user cancelled.
    // Failures are UserError with one readable sentence.
    virtual QCoro::Task<bool> printPdf(QByteArray bytes, QString jobName, QWidget* parent) = 0;
};

// The system print dialog (QPrintDialog) and Qt PDF rendering.
class SystemPrintService : public PrintService {
public:
    QCoro::Task<bool> printPdf(QByteArray bytes, QString jobName, QWidget* parent) override;

    // Renders every page of `bytes` onto an already set-up printer at its
    // resolution, honouring its page range. Used by printPdf after the
    // dialog, and by tests with a printer that writes a PDF file.
    static QCoro::Task<> printTo(QPrinter& printer, QByteArray bytes);
};

}  // namespace vellumor
