// How edb words a failure, by its kind.
#include "tools/edb/edb_failure.h"

#include "platform/sys/exception.h"

namespace {

// The sentence for a kind of failure; null for the failures whose message
// says it all.
const char* SentenceOf(TErrorKind kind) {
  switch (kind) {
    case ekMissingFile:
      return "the file does not exist.";
    case ekWrongPassword:
      return "the password is wrong; give the right one in EDB_PASSWORD or --password-file, or type it when asked.";
    case ekDamagedFile:
      return "the database file is damaged; edb check shows what is wrong and edb repair mends what it can.";
    case ekInUse:
      return "the database file is locked by another writer; close the program that writes it and try again.";
    case ekReadOnly:
      return "the database file is read-only; it can be read but not changed.";
    case ekDiskFull:
      return "there is no space left on the disk; free some and try again.";
    case ekOther:
      break;
  }
  return nullptr;
}

}  // namespace

std::string FailureText(const std::exception& failure) {
  const auto* known = dynamic_cast<const Exception*>(&failure);
  const char* sentence = known ? SentenceOf(known->Kind()) : nullptr;
  if (!sentence) return failure.what();
  return std::string(sentence) + "\n  " + failure.what();
}
