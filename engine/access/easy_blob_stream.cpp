// TEasyBlobStream over the dataset's cached value of the field.
#include "engine/access/easy_blob_stream.h"

#include "engine/access/easy_dataset.h"
#include "platform/sys/exception.h"

// Passes reads, writes and seeks on to the memory stream in which the dataset caches the field's
// value. Without a current record buffer the stream stays unopened, and reads, writes and seeks
// then yield 0. Writes and cuts mark the value as modified, which the destructor turns into a
// field change event.
TEasyBlobStream::TEasyBlobStream(TField& field, TBlobStreamMode mode)
    : FField(field), FDataset(static_cast<TEasyDataset&>(*field.DataSet())), FMode(mode) {
  if (mode != bmRead && FDataset.ReadOnly())
    throw Exception("Error in TEasyBlobStream.Create - Dataset is read only!");
  if (!FDataset.SourceBuffer()) return;
  FStream = &FDataset.InternalCreateBlobStream(field, mode);
  FOpened = true;
  // Only bmWrite starts from an empty value; the other modes keep what is cached.
  if (mode == bmWrite) FStream->Clear();
}

TEasyBlobStream::~TEasyBlobStream() {
  if (!FOpened) return;
  try {
    if (FModified) FDataset.DataEvent(deFieldChange, &FField);
    // Runs for a stream that only read as well, since the constructor opened the cached value for
    // it too.
    FDataset.CloseBlob(FField);
  } catch (const std::exception&) {
    // A destructor cannot raise; the null flag stays as it was.
  }
}

int64_t TEasyBlobStream::Read(void* buffer, int64_t count) { return FOpened ? FStream->Read(buffer, count) : 0; }

int64_t TEasyBlobStream::Write(const void* buffer, int64_t count) {
  if (FMode == bmRead) throw Exception("Error in TEasyBlobStream.Write - blob stream is read only!");
  if (!FOpened) return 0;
  FModified = true;
  return FStream->Write(buffer, count);
}

int64_t TEasyBlobStream::Seek(int64_t offset, TStreamOrigin origin) {
  return FOpened ? FStream->Seek(offset, origin) : 0;
}

void TEasyBlobStream::Truncate() {
  if (!FOpened) return;
  FStream->Truncate();
  FModified = true;
}
