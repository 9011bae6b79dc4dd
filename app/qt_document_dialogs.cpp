/*
 * Puts the document commands' questions to the operator in modal Qt dialogs over parent_,
 * converting text between std::string (UTF-8) and QString on the way in and out. Each call returns
 * once its dialog is closed, and the answer is in the return value alone; nothing is remembered
 * between calls.
 */
#include "app/qt_document_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace sparkwheel::app {

namespace {
const QString kFilters = QString(DocumentCommands::kFilter) + ";;All Files (*)";
}

std::optional<std::string> QtDocumentDialogs::chooseOpen(const std::string& folder) {
  const QString path =
      QFileDialog::getOpenFileName(parent_, "Open", QString::fromStdString(folder), kFilters);
  // Qt reports a cancelled file dialog as an empty path.
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtDocumentDialogs::chooseSave(const std::string& suggested) {
  const QString path =
      QFileDialog::getSaveFileName(parent_, "Save As", QString::fromStdString(suggested), kFilters);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

SaveAnswer QtDocumentDialogs::askSave(const std::string& documentName) {
  const auto answer = QMessageBox::question(
      parent_, "Sparkwheel",
      QString("Save changes to %1?").arg(QString::fromStdString(documentName)),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer == QMessageBox::Yes) return SaveAnswer::Yes;
  if (answer == QMessageBox::No) return SaveAnswer::No;
  // Escape or closing the box also ends here, so dismissing the question is never taken for No.
  return SaveAnswer::Cancel;
}

void QtDocumentDialogs::report(const std::string& text) {
  QMessageBox::warning(parent_, "Sparkwheel", QString::fromStdString(text));
}

}  // namespace sparkwheel::app
