/*
 * Implements string lists in two layers. The base class builds lookup, "Name=Value" lines, the
 * text forms, file and stream transfer and assignment on a few virtual calls, so a derived list
 * has to supply little more than storage. The second class keeps each string and its object
 * pointer together in a vector; once sorted, it chooses the place of an added string itself and
 * refuses Insert and Put. The base counts nested updates and tells the derived list when the
 * outermost one opens and closes, so a bulk operation must close what it opened even when an
 * exception passes through.
 */
#include "platform/data/Strings.h"

#include <algorithm>

#include "platform/data/DBError.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Streams.h"
#include "platform/data/ValueForms.h"

namespace tarvel::data {

void TStrings::Error(std::string_view Msg, int Data) const {
  throw EDatabaseError(FormatMessage(Msg, {std::to_string(Data)}));
}

void TStrings::Put(int Index, const std::string& S) {
  // Insert takes only the text, so the object is fetched before the item goes and is put back
  // afterwards.
  void* o = GetObject(Index);
  Delete(Index);
  Insert(Index, S);
  PutObject(Index, o);
}

int TStrings::Add(const std::string& S) {
  const int n = Count();
  Insert(n, S);
  return n;
}

int TStrings::AddObject(const std::string& S, void* AObject) {
  const int i = Add(S);
  PutObject(i, AObject);
  return i;
}

void TStrings::AddStrings(const TStrings& Strings) {
  BeginUpdate();
  try {
    for (int i = 0; i < Strings.Count(); ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
  } catch (...) {
    // Without this the count would stay above 0 and the list would go on holding back its change
    // events.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::IndexOf(const std::string& S) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), S)) return i;
  return -1;
}

int TStrings::IndexOfName(const std::string& Name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string s = Get(i);
    const auto eq = s.find('=');
    // A line without '=' has no name and is passed over, even when Name is empty.
    if (eq != std::string::npos && SameText(s.substr(0, eq), Name)) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(void* AObject) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  BeginUpdate();
  try {
    const std::string s = Get(CurIndex);
    void* o = GetObject(CurIndex);
    Delete(CurIndex);
    // NewIndex is the final place, counted after the removal: moving 0 to 2 in a, b, c leaves b,
    // c, and inserting at 2 gives b, c, a.
    Insert(NewIndex, s);
    PutObject(NewIndex, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Exchange(int Index1, int Index2) {
  BeginUpdate();
  try {
    // Both strings and both objects are read before the first Put, which would otherwise overwrite
    // what the second one needs.
    const std::string s1 = Get(Index1), s2 = Get(Index2);
    void* o1 = GetObject(Index1);
    void* o2 = GetObject(Index2);
    Put(Index1, s2);
    PutObject(Index1, o2);
    Put(Index2, s1);
    PutObject(Index2, o1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::Names(int Index) const {
  const std::string s = Get(Index);
  const auto eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int Index) const {
  const std::string s = Get(Index);
  const auto eq = s.find('=');
  // The split is at the first '=', so "a=b=c" has the name "a" and the value "b=c".
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

std::string TStrings::Values(const std::string& Name) const {
  const int i = IndexOfName(Name);
  // A missing name and a line "Name=" both give an empty string; IndexOfName tells them apart.
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(const std::string& Name, const std::string& Value) {
  const int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // An existing line is rewritten with the name as passed here, so its letter case may change.
  if (i < 0)
    Add(Name + "=" + Value);
  else
    Put(i, Name + "=" + Value);
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    out += Get(i);
    out += "\r\n";
  }
  return out;
}

void TStrings::SetText(const std::string& Value) {
  BeginUpdate();
  try {
    Clear();
    std::size_t start = 0;
    while (start < Value.size()) {
      std::size_t end = Value.find_first_of("\r\n", start);
      if (end == std::string::npos) {
        Add(Value.substr(start));
        break;
      }
      Add(Value.substr(start, end - start));
      // CR LF counts as one line end: in "a\r\nb" the CR is at 1, end moves on to 2 and the next
      // line starts at 3. Without this step the LF would add an empty line.
      if (Value[end] == '\r' && end + 1 < Value.size() && Value[end + 1] == '\n') ++end;
      start = end + 1;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

namespace {
// Blanks and control characters (code 1 to 32) separate unquoted items.
bool IsCommaBlank(char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string TStrings::CommaText() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) out += ',';
    const std::string s = Get(i);
    // A blank must be quoted because it ends an unquoted item on reading. An empty item is quoted
    // so that a list holding just one does not give the same text as an empty list.
    const bool quote = s.empty() || std::any_of(s.begin(), s.end(), [](char c) {
                         return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',';
                       });
    if (quote) {
      out += '"';
      for (char c : s) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    } else {
      out += s;
    }
  }
  return out;
}

void TStrings::SetCommaText(const std::string& Value) {
  BeginUpdate();
  try {
    Clear();
    std::size_t i = 0;
    const std::size_t n = Value.size();
    while (i < n && IsCommaBlank(Value[i])) ++i;
    // Each pass takes one item, then the blanks after it and at most one comma. In "a,,b" the
    // second pass starts on a comma, reads nothing and so adds the empty middle item.
    while (i < n) {
      std::string item;
      if (Value[i] == '"') {
        // A quoted item: doubled quotes stand for one; it ends at the
        // closing quote (or the end of the text).
        ++i;
        while (i < n) {
          if (Value[i] == '"') {
            if (i + 1 < n && Value[i + 1] == '"') {
              item += '"';
              i += 2;
              continue;
            }
            // Steps over the closing quote. Text that follows it directly is read as a new item by
            // the next pass.
            ++i;
            break;
          }
          item += Value[i++];
        }
      } else {
        while (i < n && !IsCommaBlank(Value[i]) && Value[i] != ',') item += Value[i++];
      }
      Add(item);
      while (i < n && IsCommaBlank(Value[i])) ++i;
      if (i < n && Value[i] == ',') {
        // A comma ending the text still separates an empty last item.
        if (i + 1 == n) Add("");
        ++i;
        while (i < n && IsCommaBlank(Value[i])) ++i;
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ReadAll starts at the stream's current position, so a caller who wants the whole content must
// rewind first.
void TStrings::LoadFromStream(TStream& Stream) { SetText(FromBufferText(Stream.ReadAll())); }

void TStrings::SaveToStream(TStream& Stream) const {
  // Converted before the write, so a refused text leaves the stream untouched.
  const std::string bytes = ToBufferText(Text());
  Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TStrings::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TStrings::SaveToFile(const std::string& FileName) const {
  const std::string bytes = ToBufferText(Text());  // refused before the file is touched
  TFileStream f(FileName, fmCreate);
  f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // An EndUpdate without an open BeginUpdate is ignored, and the count never falls below 0.
  if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::Assign(const TPersistent& Source) {
  if (const auto* src = dynamic_cast<const TStrings*>(&Source)) {
    // Clear would empty the source as well if the list were assigned to itself.
    if (src == this) return;
    BeginUpdate();
    try {
      Clear();
      // Lines go in through Add, so a sorted target keeps its own order and its own Duplicates
      // rule; the source's settings are not copied.
      AddStrings(*src);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TStringList

TStringList::~TStringList() {
  // The handlers are dropped first, so a deleter that reaches back to the list raises no event on
  // it.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects && FDeleter)
    for (auto& i : FItems)
      if (i.O) FDeleter(i.O);
}

// Sort, Find and IndexOf share this comparison. If they differed, the binary search could miss
// strings that are present.
int TStringList::Compare(const std::string& A, const std::string& B) const {
  return FCaseSensitive ? AnsiCompareStr(A, B) : AnsiCompareText(A, B);
}

void TStringList::Changing() {
  if (!FUpdating && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (!FUpdating && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool Updating) {
  // The flag is set before the event call: when the update closes, Changed finds it clear and
  // fires OnChange once, even if nothing was changed in between.
  FUpdating = Updating;
  if (Updating)
    Changing();
  else
    Changed();
}

std::string TStringList::Get(int Index) const {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  return FItems[Index].S;
}

void TStringList::Put(int Index, const std::string& S) {
  // A new text at a fixed index could break the order that Find relies on. PutObject has no such
  // check, since objects take no part in the order.
  if (FSorted) throw EDatabaseError(std::string(SSortedListError));
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  Changing();
  FItems[Index].S = S;
  Changed();
}

void* TStringList::GetObject(int Index) const {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  return FItems[Index].O;
}

void TStringList::PutObject(int Index, void* AObject) {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  Changing();
  FItems[Index].O = AObject;
  Changed();
}

// Does not check Index, which must lie from 0 to Count; Insert tests it, and Add passes Count or
// the result of Find.
void TStringList::InsertItem(int Index, const std::string& S, void* O) {
  Changing();
  FItems.insert(FItems.begin() + Index, Item{S, O});
  Changed();
}

void TStringList::Insert(int Index, const std::string& S) {
  if (FSorted) throw EDatabaseError(std::string(SSortedListError));
  if (Index < 0 || Index > Count()) Error(SListIndexError, Index);
  InsertItem(Index, S, nullptr);
}

void TStringList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  Changing();
  void* o = FItems[Index].O;
  FItems.erase(FItems.begin() + Index);
  // The deleter runs after the item has left the vector, so the list never holds a freed pointer.
  if (FOwnsObjects && FDeleter && o) FDeleter(o);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  std::vector<Item> old;
  // The items are moved out first, so a deleter that looks at the list finds it empty.
  old.swap(FItems);
  if (FOwnsObjects && FDeleter)
    for (auto& i : old)
      if (i.O) FDeleter(i.O);
  Changed();
}

int TStringList::Add(const std::string& S) {
  // Duplicates is consulted only in a sorted list; an unsorted one appends whatever it is given.
  if (!FSorted) {
    InsertItem(Count(), S, nullptr);
    return Count() - 1;
  }
  int index;
  if (Find(S, index)) {
    if (FDuplicates == TDuplicates::dupIgnore) return index;
    if (FDuplicates == TDuplicates::dupError) throw EDatabaseError(std::string(SDuplicateString));
  }
  // With dupAccept an equal string lands here too, and goes in before those already present,
  // because Find gives the first match.
  InsertItem(index, S, nullptr);
  return index;
}

int TStringList::IndexOf(const std::string& S) const {
  if (!FSorted) {
    for (int i = 0; i < Count(); ++i)
      if (Compare(FItems[i].S, S) == 0) return i;
    return -1;
  }
  int index;
  return Find(S, index) ? index : -1;
}

bool TStringList::Find(const std::string& S, int& Index) const {
  // Binary search for the first item not below S.
  int lo = 0, hi = Count();
  while (lo < hi) {
    // In banana, Ñu, pera a search for "PERA" tries 1, which is below it, so lo becomes 2; then 2
    // matches, hi becomes 2 and Index is 2.
    const int mid = (lo + hi) / 2;
    if (Compare(FItems[mid].S, S) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  Index = lo;
  return lo < Count() && Compare(FItems[lo].S, S) == 0;
}

void TStringList::Sort() {
  Changing();
  // A stable sort keeps strings that compare equal in their earlier order, and each object moves
  // with its string.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](const Item& a, const Item& b) { return Compare(a.S, b.S) < 0; });
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  // Sorting comes before the flag, as Find may be trusted only on ordered items. Switching Sorted
  // off leaves the items where they are.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  // The order made by the old comparison may not suit the new one, so a sorted list is ordered
  // again.
  if (FSorted) Sort();
}

void TStringList::SetOwnsObjects(std::function<void(void*)> Deleter) {
  FDeleter = std::move(Deleter);
  // Passing an empty function switches ownership off. Otherwise it also covers the objects already
  // in the list.
  FOwnsObjects = static_cast<bool>(FDeleter);
}

}  // namespace tarvel::data
