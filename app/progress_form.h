// TFormProgressCancel: the small progress window of a long operation,
// "Progresso da Operação": a caption, a gauge and "Cancela". The operation
// shows it, may poll bCancel, and closes it at the end; closing fills the
// gauge and keeps the full bar visible for half a second, then gives the
// windows the caller disabled back and activates the one it named.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sys/clock.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TFormProgressCancel : public QWidget {
  Q_OBJECT

public:
  explicit TFormProgressCancel(QWidget* parent = nullptr);

  QLabel* lbCaption;
  QProgressBar* Indicator;
  QPushButton* bnCancel;

  // Set by "Cancela"; cleared each time the window is shown.
  bool bCancel = false;
  // 2 refuses the next close once (and becomes 1).
  int mResult = 0;
  // Windows a caller disabled while the window is up, enabled again when it
  // closes, and the window to activate then.
  std::vector<QPointer<QWidget>> EWindowList;
  QPointer<QWidget> EActiveWindow;
  // The tick count the half-second close is measured with.
  std::function<uint64_t()> Clock = GetTickCount;

  void SetIndicator(int value);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};
