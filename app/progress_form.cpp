// TFormProgressCancel: the progress window and its half-second close.
#include "app/progress_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// How long the full bar stays visible when the window closes.
constexpr uint64_t kFullBarMilliseconds = 500;
}  // namespace

TFormProgressCancel::TFormProgressCancel(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(QString::fromUtf8("Progresso da Operação"));
  setFixedSize(274, 105);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  lbCaption = new QLabel("Compactando", this);
  lbCaption->setAlignment(Qt::AlignCenter);
  column->addWidget(lbCaption);
  Indicator = new QProgressBar(this);
  Indicator->setRange(0, 100);
  Indicator->setValue(0);
  Indicator->setTextVisible(false);
  Indicator->setFixedHeight(18);
  // A blue bar on white.
  Indicator->setStyleSheet(
      "QProgressBar { background: white; border: 1px solid grey; } QProgressBar::chunk { background: blue; }");
  column->addWidget(Indicator);
  bnCancel = new QPushButton("Cancela", this);
  bnCancel->setFixedWidth(75);
  connect(bnCancel, &QPushButton::clicked, [this] { bCancel = true; });
  column->addWidget(bnCancel, 0, Qt::AlignHCenter);
}

void TFormProgressCancel::SetIndicator(int value) { Indicator->setValue(value); }

void TFormProgressCancel::showEvent(QShowEvent* event) {
  bCancel = false;
  QWidget::showEvent(event);
}

void TFormProgressCancel::closeEvent(QCloseEvent* event) {
  if (mResult == 2) {
    mResult = 1;
    event->ignore();
    return;
  }
  SetIndicator(Indicator->maximum());
  // The windows are drawn meanwhile; the operator's input waits, so no
  // command starts while the operation is still finishing.
  const uint64_t start = Clock();
  while (Clock() - start < kFullBarMilliseconds)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, static_cast<int>(kFullBarMilliseconds));
  for (const QPointer<QWidget>& window : EWindowList)
    if (window) window->setEnabled(true);
  if (EActiveWindow) EActiveWindow->activateWindow();
  event->accept();
}
