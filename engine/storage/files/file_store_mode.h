// Where a table keeps its files: the store modes of a database and of a table.
#pragma once

enum TaaFileStoreMode {
  fsmDefault,    // the database's default store
  fsmDisk,       // plain files in a directory
  fsmESFS,       // inner files of a database file
  fsmInMemory,   // memory streams, kept while the process runs
  fsmTemporary,  // temporary disk files, deleted on close
};
