// Balloon hints: the application's tooltips shown as balloons, a rounded
// bubble with a pointer towards the control, a header with the information
// icon and the application's name, the hint text, and a close button; the
// balloon fades in and goes when the mouse leaves the control, when the
// close button is pressed or after a while. Installed once for the
// application, it serves every widget that has a tooltip.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;

class TBalloonWindow : public QWidget {
public:
  TBalloonWindow(const QString& header, const QString& text);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  static constexpr int kPointer = 12;  // height of the pointer under the bubble's top edge
};

class TBalloonHint : public QObject {
public:
  // Installs the balloons as the application's hint window.
  static void Install();
  // The balloon showing now, or null.
  static TBalloonWindow* Shown();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  using QObject::QObject;
  void Show(QWidget* control, const QPoint& globalPos);
  void Hide();

  QPointer<TBalloonWindow> FBalloon;
  QPointer<QWidget> FControl;
};
