// Temporary bodies while the operations are filled in.
#include "services/pdf_service.h"

namespace vellumor {

namespace {
[[noreturn]] void notBuilt() { throw UserError(QStringLiteral("Not built yet.")); }
}  // namespace

DocumentInfo PdfService::inspect(const QByteArray&) { notBuilt(); }
bool PdfService::isPasswordProtected(const QByteArray&) { notBuilt(); }
QString PdfService::extractText(const QByteArray&) { notBuilt(); }
QList<FormFieldInfo> PdfService::describeFormFields(const QByteArray&) { notBuilt(); }
QList<PageRect> PdfService::selectionRects(const QByteArray&, int, const QString&) { notBuilt(); }
QSizeF PdfService::pageSize(const QByteArray&, int) { notBuilt(); }
QByteArray PdfService::fillForm(const QByteArray&, const QMap<QString, QString>&, const QMap<QString, bool>&,
                                const QMap<QString, QString>&, bool) { notBuilt(); }
QByteArray PdfService::rotatePage(const QByteArray&, int) { notBuilt(); }
QByteArray PdfService::rotatePages(const QByteArray&, const QList<int>&, bool) { notBuilt(); }
QByteArray PdfService::rotateAllPages(const QByteArray&) { notBuilt(); }
QByteArray PdfService::deletePages(const QByteArray&, const QList<int>&) { notBuilt(); }
QByteArray PdfService::extractPages(const QByteArray&, const QList<int>&) { notBuilt(); }
QByteArray PdfService::insertBlankPage(const QByteArray&, int) { notBuilt(); }
QByteArray PdfService::mergeBytes(const QList<QByteArray>&) { notBuilt(); }
QByteArray PdfService::imageAsPage(const QByteArray&, QSizeF) { notBuilt(); }
QByteArray PdfService::protectWithPassword(const QByteArray&, const QString&, bool, bool) { notBuilt(); }
QByteArray PdfService::compress(const QByteArray&) { notBuilt(); }
QByteArray PdfService::addWatermark(const QByteArray&, const QString&, int) { notBuilt(); }
void PdfService::_checkPageIndex(const pdf::Document&, int) { notBuilt(); }
void PdfService::_checkPageIndex(int, int) { notBuilt(); }
QString PdfService::_compact(const QString&) { notBuilt(); }
QList<PageRect> PdfService::_selectionRects(const QList<pdf::TextLine>&, const QString&) { notBuilt(); }
QList<PdfService::CharCell> PdfService::_charsOf(const QList<pdf::TextLine>&) { notBuilt(); }
QList<PageRect> PdfService::_wholeLineRects(const QList<pdf::TextLine>&, const QString&) { notBuilt(); }
int PdfService::_nextRotation(int, bool) { notBuilt(); }
double PdfService::_fitFontSize(const QString&, double, double) { notBuilt(); }
QString PdfService::_humanise(const QString&) { notBuilt(); }

}  // namespace vellumor
