#pragma once
// TStrings / TStringList: an ordered list of UTF-8 strings, each with an
// optional object pointer (not owned unless OwnsObjects).
//
// Text joins the lines, each followed by CR LF; SetText splits at CR LF,
// LF or a lone CR (a last line without an end is kept; a final line end
// adds no empty line). Names and values: "Name=Value" lines; Values (Name)
// finds the first line whose name matches without regard to case.
// CommaText quotes with double quotes the items that are empty or hold a
// blank, a control character, a comma or a quote (a quote doubled);
// SetCommaText reads such a text back into the same items (unquoted items
// end at a comma or blank; a final comma adds an empty item). LoadFromStream / SaveToStream / LoadFromFile / SaveToFile read and
// write Windows-1252 text with CR LF line ends (reading accepts LF too);
// text with no Windows-1252 form is refused with EConvertError.
//
// TStringList adds Sorted (the user's linguistic order, AnsiCompareText,
// or AnsiCompareStr when CaseSensitive; Find, IndexOf and Duplicates use
// the same comparison),
// Duplicates (dupIgnore, dupAccept, dupError) and the OnChange /
// OnChanging events around each change, held back between BeginUpdate and
// the matching EndUpdate (one OnChange then). Not thread-safe.

#include <functional>
#include <string>
#include <vector>

#include "platform/data/Component.h"

namespace tarvel::data {

class TStream;

class TStrings : public TPersistent {
 public:
  std::string ClassName() const override { return "TStrings"; }
  virtual int Count() const = 0;
  virtual std::string Get(int Index) const = 0;
  virtual void Put(int Index, const std::string& S);
  virtual void* GetObject(int Index) const { return nullptr; }
  virtual void PutObject(int Index, void* AObject) {}
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const std::string& S);
  int AddObject(const std::string& S, void* AObject);
  void AddStrings(const TStrings& Strings);
  virtual int IndexOf(const std::string& S) const;
  int IndexOfName(const std::string& Name) const;
  int IndexOfObject(void* AObject) const;
  void Move(int CurIndex, int NewIndex);
  void Exchange(int Index1, int Index2);

  std::string operator[](int Index) const { return Get(Index); }
  std::string Names(int Index) const;
  std::string ValueFromIndex(int Index) const;
  std::string Values(const std::string& Name) const;
  // An empty value removes the line.
  void SetValue(const std::string& Name, const std::string& Value);

  std::string Text() const;
  void SetText(const std::string& Value);
  std::string CommaText() const;
  void SetCommaText(const std::string& Value);

  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  void Assign(const TPersistent& Source) override;

 protected:
  virtual void SetUpdateState(bool Updating) {}
  [[noreturn]] void Error(std::string_view Msg, int Data) const;

 private:
  int FUpdateCount = 0;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
 public:
  TStringList() = default;
  ~TStringList() override;
  std::string ClassName() const override { return "TStringList"; }

  int Count() const override { return static_cast<int>(FItems.size()); }
  std::string Get(int Index) const override;
  void Put(int Index, const std::string& S) override;
  void* GetObject(int Index) const override;
  void PutObject(int Index, void* AObject) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  int Add(const std::string& S) override;
  int IndexOf(const std::string& S) const override;
  // Sorted lists: the index of S or where it would go; true when present.
  bool Find(const std::string& S, int& Index) const;
  void Sort();

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  bool OwnsObjects() const { return FOwnsObjects; }
  // With an object deleter the list frees the objects it removes.
  void SetOwnsObjects(std::function<void(void*)> Deleter);

  std::function<void(TStringList*)> OnChange;
  std::function<void(TStringList*)> OnChanging;

 protected:
  void SetUpdateState(bool Updating) override;

 private:
  struct Item {
    std::string S;
    void* O = nullptr;
  };
  int Compare(const std::string& A, const std::string& B) const;
  void Changing();
  void Changed();
  void InsertItem(int Index, const std::string& S, void* O);
  std::vector<Item> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  bool FUpdating = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  std::function<void(void*)> FDeleter;
};

}  // namespace tarvel::data
