// TField: one column of a dataset as the windows and the engine see it. A
// field reads and writes its value in the dataset's current record through
// the dataset's GetFieldData and SetFieldData, in the native form of its type
// (the form tables store: a string's bytes and a terminating zero, 2-, 4- or
// 8-byte integers, a 2-byte Boolean, a double, a day number, milliseconds of
// the day, milliseconds since day 1; a wide string's UTF-16 code units and a
// 2-byte zero). The kinds of field are in field_kinds.h; they convert
// between that form and the As... readings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/field_type.h"
#include "platform/db/variant.h"

class TDataSet;

enum TFieldKind { fkData, fkCalculated };

class TField {
public:
  TField(TFieldType dataType, int32_t size);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  // The component name ("EasyQuery1CPF" for a persistent field) and the
  // column name.
  std::string Name;
  std::string FieldName;
  std::string DisplayLabel;
  TFieldKind FieldKind = fkData;
  bool Required = false;
  bool ReadOnly = false;
  bool Visible = true;
  std::function<void(TField&)> OnChange;
  // Told the native value (null for NULL) before it is stored; raising
  // refuses it.
  std::function<void(TField&, const void* buffer)> OnValidate;

  const std::string& DisplayName() const { return DisplayLabel.empty() ? FieldName : DisplayLabel; }
  TFieldType DataType() const { return FDataType; }
  // Characters of a string field, bytes of a bytes field, 0 for the others.
  int32_t Size() const { return FSize; }
  void SetSize(int32_t size) { FSize = size; }
  // Bytes of the native value.
  virtual int32_t DataSize() const = 0;
  // 1-based number of the column in the dataset's field definitions; 0 for
  // a calculated field or one not bound.
  int FieldNo() const { return FFieldNo; }
  // Where a calculated field's value byte and value sit in the calculated
  // area of a record buffer.
  int32_t Offset() const { return FOffset; }
  TDataSet* DataSet() const { return FDataSet; }
  bool IsBlob() const;

  bool IsNull();
  void Clear() { SetData(nullptr); }

  virtual std::string AsString();
  virtual void SetAsString(const std::string& value);
  virtual int64_t AsInteger();
  virtual void SetAsInteger(int64_t value);
  virtual double AsFloat();
  virtual void SetAsFloat(double value);
  double AsCurrency() { return AsFloat(); }
  void SetAsCurrency(double value) { SetAsFloat(value); }
  virtual TDateTime AsDateTime();
  virtual void SetAsDateTime(TDateTime value);
  virtual bool AsBoolean();
  virtual void SetAsBoolean(bool value);
  // The value as wide text; the 8-bit fields widen their text, and wide
  // text assigned to them keeps what Windows-1252 can hold.
  virtual std::u16string AsWideString();
  virtual void SetAsWideString(const std::u16string& value);
  // NULL, or the value as its natural kind.
  virtual TVariant Value() = 0;
  void SetValue(const TVariant& value);
  // The value as the windows show it; empty for NULL.
  virtual std::string DisplayText() { return AsString(); }

  // The native value through the dataset; false for NULL (buffer may be
  // null to ask only that).
  bool GetData(void* buffer);
  void SetData(const void* buffer);
  // Runs OnValidate; the dataset calls it before storing a value.
  void Validate(const void* buffer);
  // Runs OnChange; the dataset calls it after a value changed.
  void Change();

protected:
  [[noreturn]] void AccessError(const char* typeName) const;
  [[noreturn]] void ConvertError(const char* format, const std::string& text) const;

private:
  friend class TDataSet;
  TFieldType FDataType;
  int32_t FSize;
  int FFieldNo = 0;
  int32_t FOffset = 0;
  TDataSet* FDataSet = nullptr;
};
