// TEdbLineEditor: the shell's lines typed on a terminal, with line editing
// and the session's history through libedit.
#pragma once

#include "tools/edb/edb_shell.h"

class TEdbLineEditor : public TEdbLineSource {
public:
  std::optional<std::string> ReadLine(const char* prompt) override;
};
