// How edb words a failure: the situations people meet (a missing file, a
// wrong password, a damaged file, a file locked by another writer, a
// read-only file, a full disk) each get one plain sentence, whichever command
// and whichever part of the engine ran into them; the engine's own message,
// with its native code, follows for the record.
#pragma once

#include <exception>
#include <string>

std::string FailureText(const std::exception& failure);
