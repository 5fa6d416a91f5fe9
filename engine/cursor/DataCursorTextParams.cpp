// TDataCursor: the table's full-text parameters (stop words, space and
// include characters), kept in the index file.
//
// Parameter pages: a chain of pages of type 4 belonging to index position
// 31; DataRootPages[31] of the index header names the first (0 = none) and
// each page's RightNumber the next. Their data areas (IndexPageSize - 13
// bytes each) hold, in order (integers little-endian):
//
//   Item                 Width  Content
//   stop word count      4      signed N
//   N x word length      4      signed L, not more than the data area
//   N x word             L      the word's bytes, no terminator
//   space set length     4      32
//   space set            32     bit c of byte c div 8 for each separator c
//   include set length   4      32
//   include set          32     the characters that belong to words
//
// An item never straddles two pages: when it does not fit in the rest of a
// page, the chain continues at offset 0 of the next one. Every length read
// is checked against the data area, and every link against the file, before
// use; damage raises 8965. A chain longer than the file's pages (a loop)
// is damage too.

#include <algorithm>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

using cursorcalls::RemoteCall;

namespace {

// The set as its 32 stored bytes and back.
void CharSetToBytes(const TCharSet& Set, std::uint8_t (&Bytes)[kCharSetBytes]) {
  std::memset(Bytes, 0, sizeof(Bytes));
  for (std::size_t c = 0; c < 256; ++c)
    if (Set.test(c)) Bytes[c / 8] |= static_cast<std::uint8_t>(1u << (c % 8));
}

TCharSet BytesToCharSet(const std::uint8_t* Bytes, std::int32_t Count) {
  TCharSet set;
  for (std::int32_t c = 0; c < Count * 8 && c < 256; ++c)
    if (Bytes[c / 8] & (1u << (c % 8))) set.set(static_cast<std::size_t>(c));
  return set;
}

}  // namespace

TPage* TDataCursor::GetParamsRootPage() {
  const std::int32_t first = FDataTable->GetDataRootPageNumber(kTextIndexPos);
  if (first == 0) return nullptr;
  TPage* page = FetchPage(kTextIndexPos, first);
  if (page->PageType() != ptData) {
    PutPage(page);
    RaiseCursorError(TARVEL_INDEXCORRUPT, {}, kTextIndexName);
  }
  return page;
}

void TDataCursor::GetFreeParamsPage(TPage*& Page) {
  TakeFreePage(kTextIndexPos, Page);
  Page->SetPageType(ptData);
  Page->AllocateBuffer();
  Page->SetIsDirty(true);
}

void TDataCursor::GetTextIndexParams() {
  if (FTextParamsRead) return;
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_TEXTINDEXPARAMS,
        [&] {
          Pack(&FRemoteID, 4);
        },
        [&] {
          UnpackTextIndexParams();
        });
  } else {
    ReadTextIndexParams();
  }
  FTextParamsRead = true;
}

const TLocaleStringList& TDataCursor::TextStopWords() {
  GetTextIndexParams();
  return FTextStopWords;
}

const TCharSet& TDataCursor::TextSpaceChars() {
  GetTextIndexParams();
  return FTextSpaceChars;
}

const TCharSet& TDataCursor::TextIncludeChars() {
  GetTextIndexParams();
  return FTextIncludeChars;
}

void TDataCursor::SetTextIndexParams(const TLocaleStringList* StopWords, const TCharSet& SpaceChars,
                                     const TCharSet& IncludeChars) {
  FTextStopWords.Clear();
  FTextStopWords.SetLocaleID(FLocaleID);
  if (StopWords != nullptr)
    for (std::int32_t i = 0; i < StopWords->Count(); ++i) FTextStopWords.Add(StopWords->Strings(i));
  FTextSpaceChars = SpaceChars;
  FTextIncludeChars = IncludeChars;
  FTextParamsDirty = true;
  FTextParamsRead = true;
}

void TDataCursor::ReadTextIndexParams() {
  FTextStopWords.SetLocaleID(FLocaleID);
  FTextStopWords.Clear();
  FTextSpaceChars.reset();
  FTextIncludeChars.reset();
  TPage* page = nullptr;
  try {
    page = GetParamsRootPage();
    if (page == nullptr) {
      std::vector<std::string> words;
      GetDataEngine().GetDefaultTextIndexParams(words, FTextSpaceChars, FTextIncludeChars);
      for (const std::string& word : words) FTextStopWords.Add(word);
    } else {
      const std::int32_t area = FDataTable->IndexPageBufferSize();
      const std::int32_t maxPages = FDataTable->PhysicalPagesUsed();
      std::int32_t pages = 1;
      std::int32_t pos = 0;
      auto corrupt = [&] { RaiseCursorError(TARVEL_INDEXCORRUPT, {}, kTextIndexName); };
      auto usable = [&] {
        if (page->PageType() != ptData) corrupt();
        if (page->BufferSize() < area) page->AllocateBuffer();
      };
      auto advance = [&](std::int32_t Length) {
        if (Length < 0 || Length > area) corrupt();
        if (pos + Length <= area) return;
        const std::int32_t next = page->RightNumber();
        if (next <= 0 || ++pages > maxPages) corrupt();
        TPage* following = FetchPage(kTextIndexPos, next);
        PutPage(page);
        page = following;
        pos = 0;
        usable();
      };
      auto take = [&](void* Dest, std::int32_t Length) {
        advance(Length);
        std::memcpy(Dest, page->Buffer() + pos, static_cast<std::size_t>(Length));
        pos += Length;
      };
      usable();
      std::int32_t count = 0;
      take(&count, 4);
      if (count < 0) corrupt();
      for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t length = 0;
        take(&length, 4);
        // Checked before the word is sized: a damaged length never asks for
        // more memory than one page holds.
        if (length < 0 || length > area) corrupt();
        std::string word(static_cast<std::size_t>(length), '\0');
        take(word.data(), length);
        FTextStopWords.Add(word);
      }
      for (TCharSet* set : {&FTextSpaceChars, &FTextIncludeChars}) {
        std::int32_t length = 0;
        take(&length, 4);
        // A set is 32 bytes; a longer stored length would run past it.
        if (length < 0 || length > kCharSetBytes) corrupt();
        std::uint8_t bytes[kCharSetBytes] = {};
        take(bytes, length);
        *set = BytesToCharSet(bytes, length);
      }
    }
  } catch (...) {
    PutPage(page);
    ReadUnlockTable();
    FTextParamsDirty = false;
    throw;
  }
  PutPage(page);
  ReadUnlockTable();
  FTextParamsDirty = false;
}

// The new chain is written into pages appended at the end of the file and
// becomes the table's with the index header (the commit point: a process
// killed before the header write leaves the old chain, whose pages were not
// touched); only then are the old chain's pages given to the free chain.
// Rewriting the chain in place, as pages of the old one were overwritten
// one by one, left a broken chain behind a killed process.
void TDataCursor::WriteTextIndexParams() {
  if (!FTextParamsDirty) return;
  const std::int32_t area = FDataTable->IndexPageBufferSize();
  auto appendPage = [&] {
    TPage* fresh = FetchPage(kTextIndexPos, FDataTable->PhysicalPagesUsed() + 1);
    fresh->Initialize(kTextIndexPos);
    fresh->SetPageType(ptData);
    fresh->AllocateBuffer();
    fresh->SetIsDirty(true);
    return fresh;
  };
  const std::int32_t oldFirst = FDataTable->GetDataRootPageNumber(kTextIndexPos);
  TPage* page = appendPage();
  const std::int32_t newFirst = page->Number();
  try {
    std::int32_t pos = 0;
    auto advance = [&](std::int32_t Length) {
      if (pos + Length <= area) return;
      TPage* following = appendPage();
      page->SetRightNumber(following->Number());
      PutPage(page);
      page = following;
      pos = 0;
    };
    auto put = [&](const void* Source, std::int32_t Length) {
      advance(Length);
      std::memcpy(page->Buffer() + pos, Source, static_cast<std::size_t>(Length));
      page->SetIsDirty(true);
      pos += Length;
    };
    const std::int32_t count = FTextStopWords.Count();
    put(&count, 4);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::string& word = FTextStopWords.Strings(i);
      // A length and its bytes are separate items: the length goes where
      // it fits, the word where it fits.
      const std::int32_t length =
          std::min<std::int32_t>(static_cast<std::int32_t>(word.size()), area);
      put(&length, 4);
      put(word.data(), length);
    }
    for (const TCharSet* set : {&FTextSpaceChars, &FTextIncludeChars}) {
      std::uint8_t bytes[kCharSetBytes];
      CharSetToBytes(*set, bytes);
      const std::int32_t length = kCharSetBytes;
      put(&length, 4);
      put(bytes, length);
    }
  } catch (...) {
    PutPage(page);
    throw;
  }
  PutPage(page);
  FDataTable->SetDataRootPageNumber(kTextIndexPos, newFirst);
  FDataTable->FlushBuffers(false, false, true, false, false);
  FTextParamsDirty = false;
  // The old chain, guarded against a loop by the file's page count.
  std::int32_t next = oldFirst;
  std::int32_t steps = 0;
  const std::int32_t pages = FDataTable->PhysicalPagesUsed();
  while (next > 0) {
    if (++steps > pages) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, kTextIndexName);
    TPage* old = FetchPage(kTextIndexPos, next);
    next = old->PageType() == ptData ? old->RightNumber() : 0;
    ReleasePage(old);
    PutPage(old);
  }
  if (oldFirst > 0) FDataTable->FlushBuffers(false, false, true, false, false);
}

}  // namespace tarvel
