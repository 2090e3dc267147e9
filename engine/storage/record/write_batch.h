// TFileWriteBatch: the writes of one flush of a table, gathered before any
// of them reaches a file. Most flushes only append or overwrite records in
// place and are applied at once. A flush that moves records into the gaps
// of deleted ones, or rewrites the BLOB index image over the old one, leaves
// files that disagree when the process dies half-way; such a batch is first
// written whole to the table's journal file (a list of steps sealed by a
// checksum), then applied, then the journal is deleted. Opening a table
// whose writer died replays a sealed journal and drops an unsealed one, so
// the table shows the flush either done or not begun; a reader that may not
// write sees the files through the journal instead (Overlay).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TAbstractFile;

class TFileWriteBatch {
public:
  // The files the batch may change; a step names its file by the position
  // in this list, which is what the journal records.
  explicit TFileWriteBatch(std::vector<TAbstractFile*> files);

  void Write(TAbstractFile& file, int64_t position, const void* data, int64_t count);
  void SetSize(TAbstractFile& file, int64_t size);
  // The batch changes what the old state needs: it goes through the journal.
  void RequireJournal() { FJournalNeeded = true; }
  bool JournalNeeded() const { return FJournalNeeded; }
  bool Empty() const { return FSteps.empty(); }

  // Carries out the steps in the order given.
  void Apply() const;
  // The journal image: the steps, their count and the CRC-32 of all before
  // it.
  std::vector<uint8_t> Encode() const;
  // Takes the steps of a journal image; false, taking none, when the image
  // is cut, damaged or names a file not in the list.
  bool Decode(const uint8_t* data, size_t size);
  // The file of that position in the list as it reads once the steps are
  // carried out, without changing it: a read-only view over the file; null
  // when no step changes it. The view keeps its own copy of the steps and
  // reads through the file, which must outlive it.
  std::unique_ptr<TAbstractFile> Overlay(size_t fileNo) const;

private:
  struct TStep {
    uint8_t File;
    bool Resize;        // SetSize to Position; else write Bytes at Position
    int64_t Position;
    std::vector<uint8_t> Bytes;
  };
  class TOverlayFile;
  uint8_t FileNo(const TAbstractFile& file) const;

  std::vector<TAbstractFile*> FFiles;
  std::vector<TStep> FSteps;
  bool FJournalNeeded = false;
};
