// Balloon hints: the bubble and the application's event filter that shows it.
#include "platform/ui/balloon_hint.h"

#include <QApplication>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// One filter object on the application sees the events of its widgets, answers tooltip requests
// with a balloon window, and closes that balloon when its control is left, pressed or hidden. The
// balloon can also close itself, by its button or a timer. QPointers hold balloon and control, so
// either may be destroyed without leaving a dangling pointer here. Install needs an existing
// QApplication.
TBalloonHint* GInstance = nullptr;
constexpr int kHideAfterMs = 10000;

}  // namespace

TBalloonWindow::TBalloonWindow(const QString& header, const QString& text)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QGridLayout(this);
  // The top margin is 8 + 12 = 20 pixels, which keeps the labels below the strip where paintEvent
  // draws the pointer.
  layout->setContentsMargins(10, 8 + kPointer, 8, 10);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
  auto* title = new QLabel(header, this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* close = new QToolButton(this);
  close->setText(QString(QChar(0x00D7)));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, &QWidget::close);
  auto* body = new QLabel(text, this);
  body->setWordWrap(text.size() > 60);
  layout->addWidget(icon, 0, 0);
  layout->addWidget(title, 0, 1);
  layout->addWidget(close, 0, 2, Qt::AlignRight);
  layout->addWidget(body, 1, 0, 1, 3);
}

void TBalloonWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bubble = QRectF(rect()).adjusted(0.5, kPointer + 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(bubble, 8, 8);
  QPainterPath pointer;
  // The base lies at y 13, half a pixel inside the bubble's top edge at 12.5, so that united
  // merges both shapes into one outline without a line between them.
  pointer.moveTo(16, kPointer + 1);
  // The tip's x of 20 matches the 20 that Show subtracts from the cursor position; change the two
  // together.
  pointer.lineTo(20, 0.5);
  pointer.lineTo(32, kPointer + 1);
  path = path.united(pointer);
  painter.setPen(palette().color(QPalette::ToolTipText));
  painter.setBrush(palette().color(QPalette::ToolTipBase));
  painter.drawPath(path);
}

void TBalloonHint::Install() {
  if (GInstance) return;
  GInstance = new TBalloonHint(qApp);
  qApp->installEventFilter(GInstance);
}

TBalloonWindow* TBalloonHint::Shown() { return GInstance ? GInstance->FBalloon.data() : nullptr; }

bool TBalloonHint::eventFilter(QObject* watched, QEvent* event) {
  auto* control = qobject_cast<QWidget*>(watched);
  if (!control) return false;
  if (event->type() == QEvent::ToolTip) {
    // Left unhandled, the event goes on to Qt's normal processing, where a parent's tooltip can
    // still answer it.
    if (control->toolTip().isEmpty()) return false;
    Show(control, static_cast<QHelpEvent*>(event)->globalPos());
    return true;
  }
  if (control == FControl && (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonPress ||
                              event->type() == QEvent::Hide))
    Hide();
  return false;
}

void TBalloonHint::Show(QWidget* control, const QPoint& globalPos) {
  // A repeated request over the same control keeps the balloon as it is, without a new fade or a
  // longer stay.
  if (FBalloon && FControl == control) return;
  Hide();
  FControl = control;
  FBalloon = new TBalloonWindow(QApplication::applicationDisplayName(), control->toolTip());
  FBalloon->adjustSize();
  // The pointer's tip just under the cursor.
  FBalloon->move(globalPos + QPoint(-20, 16));
  FBalloon->setWindowOpacity(0);
  FBalloon->show();
  // With no start value set, the fade begins at the opacity of 0 given above. The balloon owns the
  // animation, so closing early ends both.
  auto* fade = new QPropertyAnimation(FBalloon, "windowOpacity", FBalloon);
  fade->setDuration(150);
  fade->setEndValue(1.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  // The balloon is the timer's context object: if it is destroyed sooner, the call is dropped.
  QTimer::singleShot(kHideAfterMs, FBalloon, &QWidget::close);
}

void TBalloonHint::Hide() {
  if (FBalloon) FBalloon->close();
  // A closed balloon is deleted only later, from the event loop, so the pointer is cleared by hand
  // and not left to QPointer.
  FBalloon = nullptr;
  FControl = nullptr;
}
