#pragma once
// Dialogs are opened and awaited, never run with exec(): a handler that opens
// one returns at once (a screen reader's press returns before the dialog is
// answered), and no nested event loop runs inside a button's handler.
#include <QCoroTask>
#include <QDialog>

namespace vellumor {

// Opens `dialog` window-modal and yields its result once it is answered:
// QDialog::Accepted or Rejected, and Rejected as well when the dialog is
// destroyed unanswered (its parent closed). The caller deletes the dialog,
// later than this answer: one that deletes itself on close would take the
// waiting coroutine's wake-up with it.
QCoro::Task<int> openAndAwait(QDialog* dialog);

}  // namespace vellumor
