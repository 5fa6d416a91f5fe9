#pragma once
// The field and index definitions of a table component, with what the
// engine keeps per field (default, minimum and maximum as text,
// description, character case, BLOB compression) and per index (descending
// fields, key compression, key statistics).
//
// TTarvelFieldDefs and TTarvelIndexDefs belong to a TTarvelTable, which is
// both their owner and their dataset; any other owner is refused with
// EInvalidCast. A table fills them from its open cursor and reads them when
// it creates or alters its table. Items are owned by their collection.
//
// Writers announce their change to the collection (Changed), so an
// update pending on the collection runs once at its outermost EndUpdate.
// Texts are UTF-8.

#include <cstdint>
#include <string>

#include "engine/files/IndexFormat.h"  // TIndexCompression, as the engine stores it
#include "platform/data/Component.h"
#include "platform/data/Fields.h"

namespace tarvel {

class TTarvelTable;
class TTarvelFieldDefs;
class TTarvelIndexDefs;

enum TFieldCharCase : std::uint8_t { fcNoChange, fcLowerCase, fcUpperCase };

// The size a definition takes when its type is set: ftString, ftFixedChar
// and ftWideString 20, ftBCD 4, ftBytes and ftVarBytes 16, ftArray 10,
// ftGuid 38, every other type 0.
int DefaultFieldDefSize(data::TFieldType DataType);

class TTarvelFieldDef : public data::TNamedItem {
 public:
  explicit TTarvelFieldDef(data::TCollection* Owner) : TNamedItem(Owner) {}
  // Checks Size against DataType first ("Invalid field size"); then stores
  // every value unchanged.
  TTarvelFieldDef(TTarvelFieldDefs* Owner, const std::string& Name, data::TFieldType DataType, int Size,
                  bool Required, const std::string& DefaultValue, const std::string& MinValue,
                  const std::string& MaxValue, const std::string& Description, TFieldCharCase CharCase,
                  std::uint8_t Compression, int FieldNo);
  std::string ClassName() const override { return "TTarvelFieldDef"; }

  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int Value) { FFieldNo = Value; }
  int Size() const { return FSize; }
  // Stores and announces, then checks the size when the type is known and
  // the size is not 0 (a refused size stays stored).
  void SetSize(int Value);
  data::TFieldType DataType() const { return FDataType; }
  // Stores the type, sets the type's default size and announces.
  void SetDataType(data::TFieldType Value);
  std::uint8_t Attributes() const { return FAttributes; }
  void SetAttributes(std::uint8_t Value);
  bool Required() const { return (FAttributes & data::faRequired) != 0; }
  void SetRequired(bool Value);
  // Reading a form that stored the old Boolean "Required" property.
  void ReadRequired(bool Value) { SetRequired(Value); }
  std::string DefaultValue, MinValue, MaxValue, Description;
  TFieldCharCase CharCase = fcNoChange;
  std::uint8_t Compression = 0;
  // The maker of the field class for DataType that the owning table gives,
  // or nullptr (also outside a TTarvelFieldDefs).
  data::TFieldClass FieldClass() const;

  // From a TFieldDef (number, name, type, size, attributes; the engine
  // values stay) or a TTarvelFieldDef (all of them); else refused.
  void Assign(const data::TPersistent& Source) override;
  // A new field of FieldClass owned by Owner on the collection's dataset:
  // "Field '%s' is of an unknown type" without a class.
  data::TField* CreateField(data::TComponent* Owner, const std::string& FieldName = std::string()) const;

 protected:
  // Into a TFieldDef: number, name, type, size, precision 0, attributes.
  bool AssignTo(data::TPersistent& Dest) const override;

 private:
  int FFieldNo = 0;
  int FSize = 0;
  data::TFieldType FDataType = data::ftUnknown;
  std::uint8_t FAttributes = 0;
};

class TTarvelFieldDefs : public data::TCollection {
 public:
  // REQUIRES nothing: an owner that is not a TTarvelTable raises
  // EInvalidCast.
  explicit TTarvelFieldDefs(data::TPersistent* AOwner);
  std::string ClassName() const override { return "TTarvelFieldDefs"; }
  TTarvelTable* DataSet() const { return FDataSet; }
  TTarvelFieldDef* Items(int Index) const { return static_cast<TTarvelFieldDef*>(TCollection::Items(Index)); }
  TTarvelFieldDef* operator[](int Index) const { return Items(Index); }
  TTarvelFieldDef* AddFieldDef() { return static_cast<TTarvelFieldDef*>(TCollection::Add()); }
  TTarvelFieldDef* InsertFieldDef(int InsertPos) {
    return static_cast<TTarvelFieldDef*>(TCollection::Insert(InsertPos));
  }
  // An empty name raises "Field name missing"; a value refused on the way
  // frees the new item. FieldNo 0 for the forms without it.
  TTarvelFieldDef* Add(const std::string& Name, data::TFieldType DataType, int Size = 0, bool Required = false,
                       const std::string& DefaultValue = {}, const std::string& MinValue = {},
                       const std::string& MaxValue = {}, const std::string& Description = {},
                       TFieldCharCase CharCase = fcNoChange, std::uint8_t Compression = 0);
  TTarvelFieldDef* Add(int FieldNo, const std::string& Name, data::TFieldType DataType, int Size, bool Required,
                       const std::string& DefaultValue, const std::string& MinValue,
                       const std::string& MaxValue, const std::string& Description, TFieldCharCase CharCase,
                       std::uint8_t Compression);
  TTarvelFieldDef* Insert(int InsertPos, const std::string& Name, data::TFieldType DataType, int Size = 0,
                          bool Required = false, const std::string& DefaultValue = {},
                          const std::string& MinValue = {}, const std::string& MaxValue = {},
                          const std::string& Description = {}, TFieldCharCase CharCase = fcNoChange,
                          std::uint8_t Compression = 0);
  TTarvelFieldDef* Insert(int InsertPos, int FieldNo, const std::string& Name, data::TFieldType DataType,
                          int Size, bool Required, const std::string& DefaultValue, const std::string& MinValue,
                          const std::string& MaxValue, const std::string& Description,
                          TFieldCharCase CharCase, std::uint8_t Compression);
  // The item of that name (case-insensitive), else "Field '%s' not found".
  TTarvelFieldDef* Find(const std::string& Name) const;
  // Refreshes through the dataset's field definitions (which, for a table,
  // read the table's structure and fill this collection too).
  void Update();
  bool Updated = false;

 protected:
  // Marks the definitions as changed and tells the table (DefChanged).
  void Update(data::TCollectionItem* Item) override;

 private:
  TTarvelFieldDef* AddOrInsert(int InsertPos, int FieldNo, const std::string& Name, data::TFieldType DataType,
                               int Size, bool Required, const std::string& DefaultValue,
                               const std::string& MinValue, const std::string& MaxValue,
                               const std::string& Description, TFieldCharCase CharCase, std::uint8_t Compression);
  TTarvelTable* FDataSet;
};

class TTarvelIndexDef : public data::TNamedItem {
 public:
  explicit TTarvelIndexDef(data::TCollection* Owner) : TNamedItem(Owner) {}
  // Stores the values as given (none of the writers' rules).
  TTarvelIndexDef(TTarvelIndexDefs* Owner, const std::string& Name, const std::string& Fields,
                  std::uint8_t Options, const std::string& DescFields, TIndexCompression Compression,
                  bool NoKeyStats);
  std::string ClassName() const override { return "TTarvelIndexDef"; }

  // The key fields text as stored (names separated by ';').
  const std::string& FieldExpression() const { return FFieldExpression; }
  // FieldExpression, or empty for an expression index.
  std::string Fields() const;
  // A different value (or any value on an expression index) drops
  // ixExpression and is stored.
  void SetFields(const std::string& Value);
  const std::string& DescFields() const { return FDescFields; }
  // A different non-empty value adds ixDescending.
  void SetDescFields(const std::string& Value);
  std::uint8_t Options() const { return FOptions; }
  // With ixDescending and no DescFields, every key field sorts descending.
  void SetOptions(std::uint8_t Value);
  TIndexCompression Compression = icNone;
  bool NoKeyStatistics = false;
  // The name, or "<Primary>" for the unnamed primary index.
  std::string DisplayName() const override;

  void Assign(const data::TPersistent& Source) override;

 protected:
  bool AssignTo(data::TPersistent& Dest) const override;

 private:
  std::string FFieldExpression;
  std::string FDescFields;
  std::uint8_t FOptions = 0;
};

class TTarvelIndexDefs : public data::TCollection {
 public:
  // An owner that is not a TTarvelTable raises EInvalidCast.
  explicit TTarvelIndexDefs(data::TPersistent* AOwner);
  std::string ClassName() const override { return "TTarvelIndexDefs"; }
  TTarvelTable* DataSet() const { return FDataSet; }
  TTarvelIndexDef* Items(int Index) const { return static_cast<TTarvelIndexDef*>(TCollection::Items(Index)); }
  TTarvelIndexDef* operator[](int Index) const { return Items(Index); }
  TTarvelIndexDef* AddIndexDef() { return static_cast<TTarvelIndexDef*>(TCollection::Add()); }
  // A name already present raises "Duplicate index name '%s'".
  TTarvelIndexDef* Add(const std::string& Name, const std::string& Fields, std::uint8_t Options,
                       const std::string& DescFields = {}, TIndexCompression Compression = icNone,
                       bool NoKeyStatistics = false);
  TTarvelIndexDef* Find(const std::string& Name) const;  // else "Index '%s' not found"
  int IndexOf(const std::string& Name) const;
  // After Update: the first index (neither descending nor an expression;
  // case-insensitive when asked) on exactly these fields, else the first
  // whose fields begin with them followed by ';'; nullptr when none.
  TTarvelIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive);
  // GetIndexForFields (case-sensitive), else "No index for fields '%s'".
  TTarvelIndexDef* FindIndexForFields(const std::string& Fields);
  // Reads the table's indexes (UpdateIndexDefs) unless up to date.
  void Update();
  bool Updated = false;

 protected:
  // Marks the definitions as changed and tells the table (DefChanged).
  void Update(data::TCollectionItem* Item) override;

 private:
  TTarvelTable* FDataSet;
};

inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* SFieldNameMissing = "Field name missing";
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";

}  // namespace tarvel
