/*
 * Builds the modal About dialog as a small grid of icon, two text lines and an OK button, and
 * loads the program icon from the compiled-in resources, registering them on first use.
 */
#include "app/about_box.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "app/form_layout.h"

// The resources of a static library are registered by hand, once, before their first use.
static void registerResources() {
  // Q_INIT_RESOURCE must not be used inside a namespace, so this function stands at file scope.
  Q_INIT_RESOURCE(resources);
}

namespace sparkwheel::app {

QIcon programIcon() {
  // The static's initialiser runs on the first call only, so registration happens before the icon
  // is first looked up and is not repeated.
  static const bool registered = (registerResources(), true);
  (void)registered;
  return QIcon(":/sparkwheel/sparkwheel.svg");
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About Sparkwheel");
  setModal(true);
  auto* layout = new QGridLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(programIcon().pixmap(32, 32));
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  auto* version = new QLabel(kVersionLine, this);
  version->setObjectName("version");
  layout->addWidget(version, 0, 1);
  auto* second = new QLabel(kSecondLine, this);
  second->setObjectName("about");
  layout->addWidget(second, 1, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText("OK");
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons, 2, 0, 1, 2);
  // 212 x 78 dialog units.
  const PixelRect size = toPixels({0, 0, 212, 78}, 1.0, 1.0);
  resize(size.width(), size.height());
}

}  // namespace sparkwheel::app
