// TPassDialog: the "Table authentication" window through which the engine
// asks for the password of an encrypted table. The engine knows only this
// interface; the windows register their implementation at start-up.
#pragma once

#include <string>

class TPassDialog {
public:
  virtual ~TPassDialog() = default;
  // Shows the window modally with its edit cleared and displayName (the
  // table's name in double quotes) in its label. "OK" puts the typed text,
  // cut to 255 characters, into password, to be tried on the table; the
  // result is true only for "OK".
  virtual bool Execute(const std::string& displayName, std::string& password) = 0;

  // The registered window; null when none is (nobody can be asked then).
  static TPassDialog* Instance();
  static void SetInstance(TPassDialog* dialog);
};
