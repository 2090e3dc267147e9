// TEasyBlobStream: the stream a BLOB field of a TEasyDataset is read and
// written through. It works on the dataset's cached copy of the field's
// whole value for the current record; the value reaches the table when the
// row is posted. Destroying a stream that wrote tells the dataset the field
// changed and settles its null flag.
#pragma once

#include "platform/db/dataset.h"
#include "platform/db/stream.h"

class TEasyDataset;

class TEasyBlobStream : public TStream {
public:
  TEasyBlobStream(TField& field, TBlobStreamMode mode);
  ~TEasyBlobStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TStreamOrigin origin) override;
  // Cuts the value at the position.
  void Truncate();

private:
  TField& FField;
  TEasyDataset& FDataset;
  TBlobStreamMode FMode;
  TMemoryStream* FStream = nullptr;  // the dataset's cache, not owned
  bool FModified = false;
  bool FOpened = false;
};
