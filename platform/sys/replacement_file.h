// A file that replaces another only once it is complete: written under a
// temporary name in the target's folder with the permissions of the file it
// replaces (or those a new file gets), then synced and renamed over the
// target. Until Commit the target is untouched, and a replacement dropped
// uncommitted leaves nothing behind.
#pragma once

#include <cstdio>
#include <string>

class TReplacementFile {
public:
  // Creates the temporary file; Stream() is null when that failed (errno
  // tells why).
  explicit TReplacementFile(const std::string& target);
  ~TReplacementFile();
  TReplacementFile(const TReplacementFile&) = delete;
  TReplacementFile& operator=(const TReplacementFile&) = delete;

  std::FILE* Stream() const { return FStream; }
  // Flushes, syncs and closes the file and renames it over the target; false
  // (errno tells why) when any step fails, the target then as it was.
  bool Commit();

private:
  std::string FTarget;
  std::string FTemporary;
  std::FILE* FStream = nullptr;
};
