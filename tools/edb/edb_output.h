// TEdbOutput: a file edb writes out of a database (an export, an inner file
// copied out). It is written under a temporary name beside the target and
// renamed into place only once complete, so that a command that fails
// leaves no partial file and an existing file as it was. A name that is the
// database file itself, or one of its parts, is refused. "-" (or no name)
// is standard output, refused when it was sent onto the database file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/sys/replacement_file.h"

class TEdbOutput {
public:
  TEdbOutput(const std::string& fileName, const std::string& databaseName);
  TEdbOutput(const TEdbOutput&) = delete;
  TEdbOutput& operator=(const TEdbOutput&) = delete;

  void Write(const void* data, size_t size);
  // Closes the file and renames it into place; raises when that fails.
  void Commit();

private:
  std::string FName;  // as given, for messages
  // The file written, beside the one that receives the output (a link's
  // target); none for standard output.
  std::unique_ptr<TReplacementFile> FReplacement;
  std::FILE* FFile = nullptr;
};

// Raises when standard output is the database file or one of its parts (a
// shell's ">>" onto it): what a command writes must never land there.
void RefuseStandardOutputOnto(const std::string& databaseName);
