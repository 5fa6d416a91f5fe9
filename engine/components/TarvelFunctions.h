#pragma once
// The custom SQL functions the application defines: TTarvelFunctions, a
// collection of TTarvelFunction (name, result type, parameter types), owned
// by the engine instance as its Functions. When the engine starts it asks
// for the definitions once (BuildFunctionDefinitions) and keeps its own
// copies; expressions and filters are checked against those copies, and
// each call at run time reaches the engine component's OnCustomFunction.
//
// Because the engine reads the definitions only when it starts, every
// change to the list, a function or a parameter is refused while the engine
// is active: EDatabaseError "Cannot perform this operation when the engine
// is active" (writing a value equal to the held one is no change). Reading
// never checks.
//
// Function reference: two entries of the same name share one name and
// result type, those of the first entry of that name (found without regard
// to case). Items answers that first entry, ResultType reads and writes its
// result type and writing Name writes its name. The reference is kept and
// forgotten on any change of the list.
//
// Engine definition record (TFunctionDefinition, 260 bytes):
//
//   offset  size  field            value written
//   0       129   FunctionName     length byte + Name as 8-bit text, cut to
//                                  128 characters
//   129     1     ResultType       engine data type of ResultType
//   130     1     ResultSubType    engine subtype of ResultType
//   131     1     ParamCount       number of parameters
//   132     128   ParamDefinitions 64 pairs (data type, subtype), one per
//                                  parameter in order; unused pairs zero
//
// The engine data type of a field type is 3 (BLOB) for ftBlob ..
// ftTypedBinary, else that of EngineFieldType; the subtype is always
// EngineFieldType's (ftMemo: 3 and 22, ftGraphic: 3 and 26).
//
// Threads: used from the thread that owns the components; the engine reads
// the list only while it starts.

#include <cstdint>
#include <string>

#include "engine/base/DataEngine.h"
#include "platform/data/Component.h"
#include "platform/data/Fields.h"

namespace tarvel {

class TTarvelFunction;

// The engine's table holds at most this many functions, each with at most
// kMaxFunctionParams parameters (the record's fixed pairs).
inline constexpr int kMaxCustomFunctions = 1023;
inline constexpr int kMaxFunctionParams = 64;

inline constexpr const char* SFunctionNotFound = "Function '%s' not found";
inline constexpr const char* SNoFunctionResultType = "No function result type for function '%s'";
inline constexpr const char* SFunctionParamTypeMissing =
    "Function parameter data type missing for function '%s'";
inline constexpr const char* STooManyFunctions =
    "Too many custom functions (%s): the engine holds at most 1023";
inline constexpr const char* STooManyFunctionParams =
    "Too many parameters for function '%s' (%s): a function has at most 64";

class TTarvelFunctionParam : public data::TCollectionItem {
 public:
  explicit TTarvelFunctionParam(data::TCollection* ACollection)
      : data::TCollectionItem(ACollection) {}
  std::string ClassName() const override { return "TTarvelFunctionParam"; }
  data::TFieldType DataType() const { return FDataType; }
  void SetDataType(data::TFieldType Value);
  // From a TTarvelFunctionParam: its data type; anything else: the
  // platform's default (an assignment error).
  void Assign(const data::TPersistent& Source) override;

 private:
  data::TFieldType FDataType = data::ftUnknown;
};

class TTarvelFunctionParams : public data::TCollection {
 public:
  explicit TTarvelFunctionParams(data::TPersistent* AOwner);
  std::string ClassName() const override { return "TTarvelFunctionParams"; }
  TTarvelFunctionParam* Items(int Index) const {
    return static_cast<TTarvelFunctionParam*>(data::TCollection::Items(Index));
  }
  TTarvelFunctionParam* CreateFunctionParam(data::TFieldType DataType);
  // Same count and equal data types in order.
  bool IsEqual(const TTarvelFunctionParams& Value) const;
  void Assign(const data::TPersistent& Source) override;
};

class TTarvelFunction : public data::TCollectionItem {
 public:
  explicit TTarvelFunction(data::TCollection* ACollection);
  ~TTarvelFunction() override;
  std::string ClassName() const override { return "TTarvelFunction"; }

  // The entry holding this one's name and result type (see above).
  TTarvelFunction* GetFunctionRef();
  const std::string& Name() const;
  void SetName(const std::string& Value);
  data::TFieldType ResultType() const;
  void SetResultType(data::TFieldType Value);
  TTarvelFunctionParams& Params() const { return *FFunctionParams; }
  // Copies Value's parameters.
  void SetParams(const TTarvelFunctionParams& Value);
  std::string DisplayName() const override;
  // From a TTarvelFunction: result type, name and a copy of its
  // parameters; anything else: the platform's default.
  void Assign(const data::TPersistent& Source) override;

 private:
  friend class TTarvelFunctions;
  TTarvelFunction* FFunctionRef = nullptr;
  std::string FName;
  data::TFieldType FResultType = data::ftUnknown;
  TTarvelFunctionParams* FFunctionParams;
};

class TTarvelFunctions : public data::TCollection {
 public:
  // Owner: the component named in messages (the default engine component,
  // or none).
  explicit TTarvelFunctions(data::TComponent* AOwner);
  std::string ClassName() const override { return "TTarvelFunctions"; }
  data::TComponent* OwnerComponent() const { return FOwner; }

  // The referenced function of entry Index (see above).
  TTarvelFunction* Items(int Index) const;
  TTarvelFunction* CreateFunction(data::TFieldType ResultType, const std::string& FunctionName);
  // The first entry whose name equals Value without regard to case.
  TTarvelFunction* FindFunction(const std::string& Value) const;
  // FindFunction; none raises EDatabaseError "Function '%s' not found".
  TTarvelFunction* FunctionByName(const std::string& Value) const;
  // Same count and, position by position, equal names (case counts) and
  // result types; parameters are not compared.
  bool IsEqual(const TTarvelFunctions& Value) const;
  void Assign(const data::TPersistent& Source) override;

  // Fills Definitions[0 .. Count - 1] with new zero-filled records (the
  // engine owns them from then on) and answers the count. Every function
  // is checked before any record is made; refusals (EDatabaseError):
  // "No function result type for function '%s'" and "Function parameter
  // data type missing for function '%s'" for a type with no engine type,
  // "Too many custom functions ..." above kMaxCustomFunctions (or above the
  // slots the engine offers, DefinitionsHigh + 1), "Too many parameters
  // for function ..." above kMaxFunctionParams.
  int BuildFunctionDefinitions(TFunctionDefinition** Definitions,
                               std::int32_t DefinitionsHigh = kMaxCustomFunctions - 1) const;

 protected:
  // Any change of the list forgets every function reference.
  void Update(data::TCollectionItem* Item) override;

 private:
  TTarvelFunction* RawItem(int Index) const {
    return static_cast<TTarvelFunction*>(data::TCollection::Items(Index));
  }
  data::TComponent* FOwner;
};

// The engine's data type and subtype announced for a field type.
struct TEngineFieldType;
TEngineFieldType FunctionFieldType(data::TFieldType Type);

}  // namespace tarvel
