// TField: access through the dataset, the conversions every kind refuses,
// and the events.
#include "platform/db/field.h"

#include "platform/db/database_error.h"
#include "platform/db/dataset.h"
#include "platform/text/ansi.h"

// Passes a column's value between its callers and the dataset, keeping no copy: reads go through
// GetData and writes, clearing included, through SetData, and both raise when no dataset is
// attached. SetValue picks the setter that fits the kind of value it is given. The As... readings
// and setters at the end only raise, so a field kind overrides the ones it can convert, and the
// wide pair goes through the 8-bit text pair.
TField::TField(TFieldType dataType, int32_t size) : FDataType(dataType), FSize(size) {}

bool TField::IsBlob() const {
  return FDataType == ftBlob || FDataType == ftMemo || FDataType == ftGraphic || FDataType == ftFmtMemo;
}

bool TField::IsNull() { return !GetData(nullptr); }

bool TField::GetData(void* buffer) {
  if (!FDataSet) DatabaseError("Field '%s' has no dataset", {DisplayName()}, Name);
  return FDataSet->GetFieldData(*this, buffer);
}

void TField::SetData(const void* buffer) {
  if (!FDataSet) DatabaseError("Field '%s' has no dataset", {DisplayName()}, Name);
  // The checks come first, so a refused write does not reach the dataset. ReadOnly does not count
  // in dsSetKey, where values make up a search key.
  if (ReadOnly && FDataSet->State() != dsSetKey) DatabaseError(SFieldReadOnly, {DisplayName()}, FDataSet->Name);
  FDataSet->SetFieldData(*this, buffer);
}

void TField::Validate(const void* buffer) {
  if (OnValidate) OnValidate(*this, buffer);
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

// The kind of the value picks the setter, not the type of the field: empty text given to an
// integer field goes to SetAsString, which clears it to NULL.
void TField::SetValue(const TVariant& value) {
  struct TAssign {
    TField& field;
    void operator()(std::monostate) { field.Clear(); }
    void operator()(bool v) { field.SetAsBoolean(v); }
    void operator()(int64_t v) { field.SetAsInteger(v); }
    void operator()(double v) { field.SetAsFloat(v); }
    void operator()(const TParamDateTime& v) { field.SetAsDateTime(v.Value); }
    void operator()(const std::string& v) { field.SetAsString(v); }
    void operator()(const std::u16string& v) { field.SetAsWideString(v); }
  };
  std::visit(TAssign{*this}, value);
}

std::u16string TField::AsWideString() { return AnsiToWide(AsString()); }

void TField::SetAsWideString(const std::u16string& value) { SetAsString(WideToAnsi(value)); }

void TField::AccessError(const char* typeName) const {
  DatabaseError(SFieldAccessError, {DisplayName(), typeName});
}

void TField::ConvertError(const char* format, const std::string& text) const {
  DatabaseError(format, {text, DisplayName()});
}

// AccessError does not return, so these bodies need no return value.
std::string TField::AsString() { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
int64_t TField::AsInteger() { AccessError("Integer"); }
void TField::SetAsInteger(int64_t) { AccessError("Integer"); }
double TField::AsFloat() { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
TDateTime TField::AsDateTime() { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
bool TField::AsBoolean() { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
