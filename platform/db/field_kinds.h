// The kinds of field object: text, wide text, the integer kinds, Boolean,
// float, currency, date, time, date-time, memo and binary BLOB; and making
// the field of a column type.
#pragma once

#include <memory>
#include <string>

#include "platform/db/field.h"
#include "platform/text/ansi.h"

// Text of at most Size characters; a longer text is cut when assigned, an
// empty text is stored as NULL by the datasets.
class TStringField : public TField {
public:
  explicit TStringField(int32_t size = 20) : TField(ftString, size) {}
  int32_t DataSize() const override { return Size() + 1; }
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  int64_t AsInteger() override;
  void SetAsInteger(int64_t value) override { SetAsString(std::to_string(value)); }
  double AsFloat() override;
  void SetAsFloat(double value) override;
  TDateTime AsDateTime() override;
  void SetAsDateTime(TDateTime value) override;
  bool AsBoolean() override;
  void SetAsBoolean(bool value) override { SetAsString(value ? "True" : "False"); }
  TVariant Value() override;

protected:
  TStringField(TFieldType dataType, int32_t size) : TField(dataType, size) {}
};

// Text held as UTF-16, as tables store wide-string columns: Size counts the
// bytes of the text (Size / 2 code units), the native value is those code
// units and a 2-byte zero. It is read and set as the application's 8-bit
// text, or whole through AsWideString; a longer text is cut when assigned,
// never inside a surrogate pair, and an empty one is stored as NULL.
class TWideStringField : public TStringField {
public:
  explicit TWideStringField(int32_t size = 40) : TStringField(ftWideString, size) {}
  int32_t DataSize() const override { return Size() + 2; }
  std::string AsString() override { return WideToAnsi(AsWideString()); }
  void SetAsString(const std::string& value) override { SetAsWideString(AnsiToWide(value)); }
  std::u16string AsWideString() override;
  void SetAsWideString(const std::u16string& value) override;
  TVariant Value() override;
};

// Numbers, shown through DisplayFormat when it is set (",0.00").
class TNumericField : public TField {
public:
  using TField::TField;
  std::string DisplayFormat;
};

// ftSmallint, ftWord, ftInteger, ftAutoInc (2 or 4 bytes) and ftLargeint.
class TIntegerField : public TNumericField {
public:
  explicit TIntegerField(TFieldType dataType = ftInteger) : TNumericField(dataType, 0) {}
  int32_t DataSize() const override;
  int64_t AsInteger() override;
  void SetAsInteger(int64_t value) override;
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  double AsFloat() override { return static_cast<double>(AsInteger()); }
  void SetAsFloat(double value) override;
  TVariant Value() override;
  std::string DisplayText() override;
};

// ftFloat; a currency field is a float field that shows two decimals.
class TFloatField : public TNumericField {
public:
  explicit TFloatField(TFieldType dataType = ftFloat) : TNumericField(dataType, 0) {}
  int32_t DataSize() const override { return 8; }
  double AsFloat() override;
  void SetAsFloat(double value) override;
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  int64_t AsInteger() override;
  void SetAsInteger(int64_t value) override { SetAsFloat(static_cast<double>(value)); }
  TVariant Value() override;
  std::string DisplayText() override;
};

class TCurrencyField : public TFloatField {
public:
  TCurrencyField() : TFloatField(ftCurrency) {}
};

class TBooleanField : public TField {
public:
  TBooleanField() : TField(ftBoolean, 0) {}
  int32_t DataSize() const override { return 2; }
  bool AsBoolean() override;
  void SetAsBoolean(bool value) override;
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  TVariant Value() override;
};

// ftDate, ftTime and ftDateTime, read as the platform's date-time number and
// shown in the locale's short date format and long time format unless
// DisplayFormat is set.
class TDateTimeField : public TField {
public:
  explicit TDateTimeField(TFieldType dataType = ftDateTime) : TField(dataType, 0) {}
  std::string DisplayFormat;
  int32_t DataSize() const override { return DataType() == ftDateTime ? 8 : 4; }
  TDateTime AsDateTime() override;
  void SetAsDateTime(TDateTime value) override;
  double AsFloat() override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  TVariant Value() override;
  std::string DisplayText() override;
};

class TDateField : public TDateTimeField {
public:
  TDateField() : TDateTimeField(ftDate) {}
};

class TTimeField : public TDateTimeField {
public:
  TTimeField() : TDateTimeField(ftTime) {}
};

// A BLOB value, read and written whole through the dataset's BLOB stream.
class TBlobField : public TField {
public:
  explicit TBlobField(TFieldType dataType = ftBlob) : TField(dataType, 0) {}
  int32_t DataSize() const override { return 0; }
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  TVariant Value() override;
};

class TMemoField : public TBlobField {
public:
  TMemoField() : TBlobField(ftMemo) {}
};

// The field object for a column type; size as in the field definitions.
std::unique_ptr<TField> CreateFieldOfType(TFieldType dataType, int32_t size);
