/*
 * Implements a test owner for index files and helpers that build definitions and pages. The
 * owner's data file supplies page size, encryption flag and fields, so these are set on the owner
 * before the index file is created or opened.
 */
#include "engine/files/IndexFile_testutil.h"

#include <algorithm>
#include <cstring>

namespace tarvel::indextest {

TTestIndexOwner::TTestIndexOwner(std::int32_t PageSize) {
  // Must come first, as SetPageSize works on Data.
  MakeFiles("unused");
  SetPageSize(PageSize);
}

// File points back to this owner, so it goes while the owner and its Data still exist.
TTestIndexOwner::~TTestIndexOwner() { File.reset(); }

void TTestIndexOwner::MakeFile(const std::string& Path) {
  // Destroys the previous file object, and with it every reference to it.
  File = std::make_unique<TIndexFile>(this);
  File->SetFileName(Path);
}

namespace {

void UpdateDataHeader(TDataFile& Data, std::int32_t PageSize, bool Encrypted) {
  const std::uint8_t digest[16] = {};
  // Sets page size and encryption together, so each caller passes the current value of the one it
  // leaves unchanged.
  Data.UpdateHeader(0, 0, 0, Encrypted, digest, {}, PageSize, 512, 0);
}

}  // namespace

void TTestIndexOwner::SetPageSize(std::int32_t Value) {
  UpdateDataHeader(*Data, Value, Data->Encrypted());
}

void TTestIndexOwner::SetPassword(const std::string& Password) {
  testutil::TTestTableOwner::SetPassword(Password);
  UpdateDataHeader(*Data, Data->IndexPageSize(), true);
}

void TTestIndexOwner::SetFields(std::vector<TFieldDefinition> Fields) {
  testutil::LayoutFields(Fields);
  Data->SetFieldDefinitions(static_cast<std::uint16_t>(Fields.size()), Fields.data());
}

namespace {

// Stores a length byte and then the text, cut to MaxLength: "ByName" becomes 6 followed by six
// characters.
void SetName(std::uint8_t* Field, std::size_t MaxLength, const std::string& Text) {
  const std::size_t length = std::min(Text.size(), MaxLength);
  Field[0] = static_cast<std::uint8_t>(length);
  std::memcpy(Field + 1, Text.data(), length);
}

}  // namespace

TIndexDefinition MakeIndex(const std::string& Name, std::uint16_t KeySize, bool Unique,
                           std::uint8_t Compression, std::vector<std::uint16_t> KeyFields,
                           bool NoKeyStatistics) {
  TIndexDefinition definition{};
  SetName(definition.IndexName, 60, Name);
  definition.KeySize = KeySize;
  definition.KeyUnique = Unique ? 1 : 0;
  definition.KeyCompressionType = Compression;
  definition.NoKeyStatistics = NoKeyStatistics ? 1 : 0;
  // The count may exceed the 128 stored fields: 129 fields give a count of 129, which lets tests
  // break the limit.
  definition.KeyFieldCount = static_cast<std::uint8_t>(std::min<std::size_t>(KeyFields.size(), 255));
  for (std::size_t k = 0; k < KeyFields.size() && k < 128; ++k)
    definition.KeyFields[k] = KeyFields[k];
  return definition;
}

std::string NameOf(const TIndexDefinition& Definition) {
  return std::string(reinterpret_cast<const char*>(Definition.IndexName + 1),
                     std::min<std::uint8_t>(Definition.IndexName[0], 60));
}

std::unique_ptr<TPage> NewPage(TIndexFile& File, std::uint8_t DefinitionPos) {
  std::unique_ptr<TBuffer> buffer = File.CreateBufferObject();
  // Ownership passes from the TBuffer pointer to the TPage pointer; the unchecked cast needs the
  // index file's buffers to be pages.
  std::unique_ptr<TPage> page(static_cast<TPage*>(buffer.release()));
  page->Initialize(DefinitionPos);
  return page;
}

}  // namespace tarvel::indextest
