// TRudeVivor: the table component, a TEasyDataset on one stored table, with
// the operations on the table as a whole: create it from the field and index
// definitions, empty it, delete it, and ask whether it exists.
#pragma once

#include <cstdint>
#include <string>

#include "engine/access/easy_dataset.h"
#include "engine/storage/codec/compression_level.h"

class TRudeVivor : public TEasyDataset {
public:
  using TEasyDataset::TEasyDataset;

  // BLOB settings, encryption and automatic indexes of a table to create.
  int32_t BLOBBlockSize = 512;
  TCompressionLevel BLOBCompression = clNone;
  bool Encrypted = false;
  bool AutoIndexes = false;

  // Creates the table from FieldDefs and IndexDefs (persistent fields not
  // among the definitions are added to them), replacing a table of that
  // name that nobody uses.
  void CreateTable();
  void CreateTable(const std::string& newTableName);
  void DeleteTable();
  void EmptyTable();
  bool Exists();
  static std::string GetTableFileExtension() { return ".dat"; }

private:
  // Holds the database for the length of a table operation on a closed
  // dataset.
  class TTableOperation;
};
