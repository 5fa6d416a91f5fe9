// Writes the seed inputs of the fuzz targets: small, sound examples of each
// input, made by the engine itself, under <folder>/<target>/.
//
//   tarvel_fuzz_seeds fuzz/seeds
//
// The seeds are kept in the repository; run this again only when a format
// changes (and commit what it writes).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/inventory/core/DemoWorksheets.h"
#include "app/shell/data/CostRecord.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/MD5.h"
#include "engine/base/Cipher.h"
#include "engine/base/Compression.h"
#include "engine/expr/ExpPacking.h"
#include "engine/files/BaseFile.h"
#include "engine/files/Block.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/Page.h"
#include "engine/files/Record.h"
#include "engine/server/ServerConfiguration.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/StreamTable.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

// Set once by main from its argument, before the first Put; Put reads it for the path of each
// seed.
std::string gRoot;

// Creates the target's folder when it is not there yet and truncates a seed of the same name, so a
// second run replaces what it writes again and leaves seeds with other names in place.
void Put(const std::string& Target, const std::string& Name, const TBytes& Bytes) {
  const std::filesystem::path folder = std::filesystem::path(gRoot) / Target;
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / Name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes.data()),
            static_cast<std::streamsize>(Bytes.size()));
}

TBytes Text(const std::string& Value) { return TBytes(Value.begin(), Value.end()); }

// Prefix is taken by value because it is the vector that grows: the control bytes a fuzz target
// reads first, then the payload.
TBytes WithPrefix(std::vector<std::uint8_t> Prefix, const TBytes& Rest) {
  Prefix.insert(Prefix.end(), Rest.begin(), Rest.end());
  return Prefix;
}

// Copies the value's bytes as they lie in memory, in the byte order of the machine that runs this.
// The width written is sizeof(V), so callers name the type: Append<std::int32_t>(out, 1) adds four
// bytes whatever the type of the argument.
template <typename V>
void Append(TBytes& Out, V Value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&Value);
  Out.insert(Out.end(), bytes, bytes + sizeof(V));
}

// One length byte, then the characters without a terminator: "customer" becomes 8 and eight
// letters. The length is cast to a single byte, so Value must not be longer than 255 characters.
void AppendShort(TBytes& Out, const std::string& Value) {
  Out.push_back(static_cast<std::uint8_t>(Value.size()));
  Out.insert(Out.end(), Value.begin(), Value.end());
}

// ---- table files ---------------------------------------------------------------------

// A data file of TableFields() with Records records.
TBytes DataFile(bool Encrypted, int Records) {
  const std::string base = "Seeds\\data";
  {
    // The owner lives in its own block, so it is gone before the finished file is taken from
    // memory and dropped below.
    TFuzzTableOwner owner(base);
    TDataFile& data = *owner.Data;
    data.CreateFile();
    std::uint8_t digest[16] = {};
    // Without encryption the digest stays all zero; the header is given one in both cases.
    if (Encrypted) owner.EncipheredDigest(digest);
    // 1024 is the index page size and 512 the BLOB block size. They go into the data file's
    // header, which is where BlobFile and IndexFile set them too.
    data.UpdateHeader(0, 0, 0, Encrypted, digest, "seed table", 1024, 512, 0);
    std::vector<TFieldDefinition> fields = TableFields();
    data.SetFieldDefinitions(static_cast<std::uint16_t>(fields.size()), fields.data());
    data.WriteHeader(true);
    data.WriteFieldDefinitions();
    data.InitializeBuffers();
    // Records get the IDs 1 to Records. With Records 0 the loop does not run and the file holds
    // just its header and field definitions, as the "empty-table" seed wants.
    for (int n = 1; n <= Records; ++n) {
      TBuffer* buffer = nullptr;
      // Each record goes to the next free number, is counted, and its buffer is put back before
      // the next one is asked for.
      data.GetBuffer(nullptr, 0, data.GetNextFreeRecordNumber(), false, 0, buffer);
      static_cast<TRecord*>(buffer)->SetID(n);
      data.IncRecordCount();
      data.PutBuffer(buffer);
    }
    data.FlushBuffers();
    // The header was first written before there were any records. It is written again after the
    // flush, so that what the loop changed in it, such as the record count, is in the file.
    data.WriteHeader(false);
    data.CloseFile();
  }
  TBytes bytes = GetMemoryFile(base + ".dat");
  DropMemoryFile(base + ".dat");
  return bytes;
}

// A BLOB file of BlockSize-byte blocks holding one chain of Length bytes.
TBytes BlobFile(std::int32_t BlockSize, bool Encrypted, std::int32_t Length) {
  const std::string base = "Seeds\\blob";
  {
    TFuzzTableOwner owner(base);
    std::uint8_t digest[16] = {};
    if (Encrypted) owner.EncipheredDigest(digest);
    // The data file is not created here. Its header object only carries the block size and the
    // encryption for the BLOB file, so it has to be filled before the BLOB file is created and its
    // buffers are set up.
    owner.Data->UpdateHeader(0, 0, 0, Encrypted, digest, {}, 1024, BlockSize, 0);
    TBlobFile& blob = *owner.Blob;
    blob.CreateFile();
    blob.WriteHeader(true);
    blob.InitializeBuffers();
    TBlock* previous = nullptr;
    std::int32_t written = 0;
    // The second condition gives a Length of 0 one block as well, so previous is not null when it
    // is put back after the loop. A Length of 1200 in 512-byte blocks needs at least three rounds.
    while (written < Length || previous == nullptr) {
      TBuffer* buffer = nullptr;
      blob.GetBuffer(nullptr, 0, blob.GetNextFreeBlockNumber(), false, 0, buffer);
      auto* block = static_cast<TBlock*>(buffer);
      // A free block's next number leads to the following free block, which becomes the new head
      // of the free list. It is read before Initialize prepares the block for its place in the
      // chain.
      blob.SetNextFreeBlockNumber(block->NextNumber());
      block->Initialize(0);
      // Only the first block carries the signature and the length of the whole chain. Each later
      // block is linked both ways with the one before it, which is why the previous block is held
      // until its successor's number is known and is put back only then.
      if (previous == nullptr) {
        block->SetSignature(1);
        block->SetTotalLength(Length);
      } else {
        previous->SetNextNumber(block->Number());
        block->SetPrevNumber(previous->Number());
        blob.PutBuffer(previous);
      }
      // The last chunk is what remains of Length, earlier ones fill the block. The size is passed
      // on as 16 bits, so a block's capacity has to fit in them.
      std::vector<std::uint8_t> chunk(
          static_cast<std::size_t>(std::min(block->Capacity(), Length - written)), 'b');
      written += block->PutBlockData(0, static_cast<std::uint16_t>(chunk.size()), chunk.data());
      block->SetIsDirty(true);
      previous = block;
    }
    // The loop puts back a block only once it has a successor, so the last one is still held here
    // and must be put back before the flush.
    blob.PutBuffer(previous);
    blob.FlushBuffers();
    blob.WriteHeader(false);
    blob.CloseFile();
  }
  TBytes bytes = GetMemoryFile(base + ".blb");
  DropMemoryFile(base + ".blb");
  return bytes;
}

// Fills a zeroed definition. The name is stored with its length in byte 0 and no terminator:
// "ByName" gives 6 and then six letters. Name and KeyFields are copied without a bounds check, so
// callers must keep them within the definition's arrays.
TIndexDefinition MakeIndex(const std::string& Name, std::uint16_t KeySize, bool Unique,
                           std::uint8_t Compression, std::vector<std::uint16_t> KeyFields,
                           bool NoKeyStatistics = false) {
  TIndexDefinition definition{};
  definition.IndexName[0] = static_cast<std::uint8_t>(Name.size());
  std::memcpy(definition.IndexName + 1, Name.data(), Name.size());
  definition.KeySize = KeySize;
  definition.KeyUnique = Unique ? 1 : 0;
  definition.KeyCompressionType = Compression;
  definition.NoKeyStatistics = NoKeyStatistics ? 1 : 0;
  definition.KeyFieldCount = static_cast<std::uint8_t>(KeyFields.size());
  for (std::size_t k = 0; k < KeyFields.size(); ++k) definition.KeyFields[k] = KeyFields[k];
  return definition;
}

// An index file (page size 1,024) with the automatic primary index, two
// secondary indexes and the text index, and three empty pages.
TBytes IndexFile(bool Encrypted) {
  const std::string base = "Seeds\\index";
  {
    TFuzzTableOwner owner(base);
    std::uint8_t digest[16] = {};
    if (Encrypted) owner.EncipheredDigest(digest);
    owner.Data->UpdateHeader(0, 0, 0, Encrypted, digest, {}, 1024, 512, 0);
    std::vector<TFieldDefinition> fields = TableFields();
    owner.Data->SetFieldDefinitions(static_cast<std::uint16_t>(fields.size()), fields.data());
    TIndexFile& index = *owner.Index;
    index.CreateFile();
    TIndexDefinition primary{};
    primary.KeySize = kAutoPrimaryKeySize;
    primary.KeyFieldCount = 1;
    primary.KeyFields[0] = kKeyFieldRecordID;
    index.AddPrimaryIndex(primary);
    index.AddSecondaryIndex(MakeIndex("ByName", 26, false, icFull, {1}));
    index.AddSecondaryIndex(MakeIndex("ByTotal", 9, true, icNone, {3}));
    // The text index is set directly at its fixed position instead of being added like the
    // secondary indexes, and it is the one index here marked as having no key statistics.
    index.SetIndexDefinition(kTextIndexPos, MakeIndex(kTextIndexName, kTextIndexKeySize, false,
                                                      icFull, {1, 2}, true));
    // Index positions 0 to 2 each get a page that is root and leaf at once. Its number is recorded
    // as that index's root before the page is put back; the text index gets no page in this loop.
    for (int n = 0; n < 3; ++n) {
      TPage* page = nullptr;
      index.GetPage(nullptr, static_cast<std::uint8_t>(n), index.GetNextFreePageNumber(), page);
      page->SetPageType(ptRootExternal);
      page->SetIsDirty(true);
      index.SetRootPageNumber(static_cast<std::uint8_t>(n), page->Number());
      index.PutBuffer(page);
    }
    index.FlushBuffers();
    // Header and definitions are written last, when the root page numbers and the next free page
    // number are settled.
    index.WriteHeader(true);
    index.WriteIndexDefinitions(true);
    index.CloseFile();
  }
  TBytes bytes = GetMemoryFile(base + ".idx");
  DropMemoryFile(base + ".idx");
  return bytes;
}

// A page image with Count ascending keys, and the index page target's
// configuration bytes before it.
TBytes PageImage(std::uint8_t Compression, bool Unique, std::uint16_t KeySize,
                 std::uint8_t PageType, int Count) {
  const std::string base = "Seeds\\page";
  // Must be as large as the index page size given to UpdateHeader below, because the page writes
  // itself into this buffer.
  TBytes image(1024, 0);
  {
    TFuzzTableOwner owner(base);
    const std::uint8_t digest[16] = {};
    owner.Data->UpdateHeader(0, 0, 0, false, digest, {}, 1024, 512, 0);
    std::vector<TFieldDefinition> fields = TableFields();
    owner.Data->SetFieldDefinitions(static_cast<std::uint16_t>(fields.size()), fields.data());
    TIndexFile& index = *owner.Index;
    index.CreateFile();
    index.SetIndexDefinition(1, MakeIndex("K", KeySize, Unique, Compression, {1}));
    std::unique_ptr<TBuffer> buffer = index.CreateBufferObject();
    // The index file creates its buffers as pages but returns them as TBuffer. Ownership moves to
    // the typed pointer, so this page stands apart from the file's own buffers and is freed at the
    // end of the block.
    std::unique_ptr<TPage> page(static_cast<TPage*>(buffer.release()));
    page->Initialize(1);
    page->SetPageType(PageType);
    std::vector<std::uint8_t> key(KeySize, 0);
    for (int i = 0; i < Count; ++i) {
      // Key i is 'a', 'b', 'c', the byte i, then zeros: for i = 5 and a key size of 10 that is 61
      // 62 63 05 and six zero bytes. Shared leading bytes and equal trailing bytes give both kinds
      // of key compression something to remove. The keys ascend as long as Count is at most 256.
      for (std::size_t b = 0; b < key.size(); ++b)
        key[b] = b < 3 ? static_cast<std::uint8_t>('a' + b) : b == 3 ? static_cast<std::uint8_t>(i) : 0;
      // The number of keys so far is the position after the last key, which is the right place
      // because the keys come in ascending order.
      std::int32_t counter = page->NumberOfKeys();
      page->InsertKey(key.data(), counter);
      page->SetRecordNumber(counter, i + 1);
      page->UpdateKeyCompression(counter, true, false);
    }
    page->Write(image.data());
    index.CloseFile();
  }
  DropMemoryFile(base + ".idx");
  // The key size is stored less one, low byte first: 300 becomes 299, written as 43 and 1. The
  // first prefix byte holds the compression type with 4 added for a unique index, so the type must
  // stay below 4.
  const std::uint16_t size = static_cast<std::uint16_t>(KeySize - 1);
  return WithPrefix({static_cast<std::uint8_t>(Compression | (Unique ? 4 : 0)),
                     static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 0},
                    image);
}

// ---- copies and backups -------------------------------------------------------------

// A copy of Source made with Level, as a copy file holds it.
TBytes CopyOf(const TBytes& Source, std::uint8_t Level) {
  // Source goes through the engine's own file copy between two in-memory files. Both names are
  // reused by each call, so a leftover copy is dropped before copying and both files are dropped
  // at the end. Level 0 makes the uncompressed copies.
  TDataEngine& engine = GetDataEngine();
  PutMemoryFile("Seeds\\source", Source.data(), Source.size());
  TBaseFile* file = nullptr;
  bool marked = false, readOnly = false;
  const std::int32_t handle =
      engine.OpenFile("Seeds\\source", true, file, marked, readOnly, false, false, false);
  DropMemoryFile("Seeds\\copy");
  engine.CopyToFile(file, handle, true, "Seeds\\copy", Level, nullptr, nullptr, 10);
  engine.CloseFile(file, true, handle);
  TBytes copy = GetMemoryFile("Seeds\\copy");
  DropMemoryFile("Seeds\\copy");
  DropMemoryFile("Seeds\\source");
  return copy;
}

// Runs of 100 bytes take turns: repeated "table " text, which compresses well, and scattered
// values, which hardly do. Byte 100 is the first of the second kind: 100 * 7919 >> 3 is 98987,
// whose low byte is 171.
TBytes Sample(std::size_t Size) {
  TBytes bytes(Size);
  for (std::size_t i = 0; i < Size; ++i)
    bytes[i] = (i / 100) % 2 ? static_cast<std::uint8_t>(i * 7919 >> 3) : "table "[i % 6];
  return bytes;
}

// A backup of one table "customer" (data, index and, with Blobs, BLOB
// file) whose copies are made with Level.
TBytes Backup(std::uint8_t Level, bool Blobs) {
  // The backup starts with the engine's signature, so a changed signature calls for new seeds. The
  // fields that follow have no padding between them, and their order and widths are the format.
  std::uint8_t signature[16];
  MD5DigestToBytes(GetDataEngine().SignatureDigest(), signature);
  TBytes out(signature, signature + 16);
  Append<std::int64_t>(out, 43200);
  Append<double>(out, 46000.5);
  AppendShort(out, "seed backup");
  Append<std::int32_t>(out, 1);
  AppendShort(out, "customer");
  // The size written is that of the original file, not of the copy behind it, which may be shorter
  // once compressed.
  auto entry = [&](const std::string& Name, const TBytes& Bytes) {
    AppendShort(out, Name);
    Append<std::int64_t>(out, static_cast<std::int64_t>(Bytes.size()));
    const TBytes copy = CopyOf(Bytes, Level);
    out.insert(out.end(), copy.begin(), copy.end());
  };
  const TBytes data = DataFile(false, 2);
  AppendShort(out, "customer.dat");
  // The data file's entry has an extra 32-bit value between name and size, 2 with a BLOB file and
  // 0 without, so it is written out here instead of through entry.
  Append<std::int32_t>(out, Blobs ? 2 : 0);
  Append<std::int64_t>(out, static_cast<std::int64_t>(data.size()));
  const TBytes dataCopy = CopyOf(data, Level);
  out.insert(out.end(), dataCopy.begin(), dataCopy.end());
  entry("customer.idx", IndexFile(false));
  if (Blobs) entry("customer.blb", BlobFile(512, false, 700));
  return out;
}

// ---- expressions ---------------------------------------------------------------------

const char* const kExpressions[] = {
    "Qty > 10 + 5 AND Name <> 'x'",
    "LENGTH(Name) = 5 OR Qty < 2 * 3",
    "IF(Qty > 3 THEN 'a' ELSE 'b') = 'a'",
    "Qty IN (1, 7, 2 * 4)",
    "Qty NOT BETWEEN 1 + 1 AND 2 * 5",
    "UPPER(Name) = UPPER('smith')",
    "Name LIKE 'Sm%' OR Code LIKE 'A\\%%' ESCAPE '\\'",
    "Name = 'Smi*'",
    "CASE WHEN Qty = 7 THEN 'a' ELSE 'b' END = 'a'",
    "COALESCE(Code, Name, 'x' + 'y') = 'xy'",
    "Price > POWER(2 TO 3) - 0.5",
    "Amount / 3 > 3",
    "Small > -100 AND W < 65000",
    "Big >= 1 OR OrderDate > CURRENT_DATE",
    "Stamp < CURRENT_TIMESTAMP",
    "NOT Active OR Active = TRUE",
    "CAST(Qty AS VARCHAR(10)) = '7'",
    "SUBSTRING(Name FROM 1 + 1 FOR 2) = 'mi'",
    "TRIM(BOTH ' ' FROM Fixed) = 'ab'",
    "ROUND(Price, 2) = 9 AND ABS(Qty) < 10",
    "EXTRACT(YEAR FROM OrderDate) = 2020",
    "NULLIF(Qty, 0) > 1",
    "Code = 'C1' AND NOT (Qty = 7)",
    "MOD(Qty, 3) = 1 AND Qty * -2 < 0",
    "LOWER(Name) + ' ' + Code = 'smith c1'",
};

// ---- lock files -------------------------------------------------------------------

TBytes LockFileImage(std::int32_t UpdateCount, const std::vector<std::string>& Names) {
  // The slots are built first because their total length stands in the header before them. "Beta",
  // "alpha" and "Gamma" take 5 + 6 + 6 = 17 bytes, so the header's second value is 4 + 17 = 21.
  TBytes slots;
  for (const std::string& name : Names) AppendShort(slots, name);
  TBytes out;
  Append<std::int32_t>(out, UpdateCount);
  Append<std::int32_t>(out, static_cast<std::int32_t>(4 + slots.size()));
  out.insert(out.end(), slots.begin(), slots.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  // Has to come before the first seed, since nearly all of them are made through the engine.
  PrepareEngine();

  {
    // Cost records: all zero, hidden under a factor of 4.5, and short.
    shell::TRegCostosBuffer r{};
    // Taken while the record is still all zero; the calls below fill the same buffer.
    Put("cost_record", "zero", WithPrefix({0}, TBytes(r.begin(), r.end())));
    shell::SetCodigo(r.data(), "ITEM001");
    shell::SetLote(r.data(), "L-0001");
    shell::SetCurrency(r.data(), shell::RegCostos::CostoPromedio, 150000);
    shell::SetCurrency(r.data(), shell::RegCostos::Level(1) + shell::RegNivelPrecio::Importado, 100000);
    // Hides the prices in place, so it follows the last SetCurrency. The prefix byte 45 is the
    // factor 4.5 in tenths, and the "short" seed is cut from this hidden record.
    shell::HidePriceRecord(r.data());
    Put("cost_record", "hidden-factor", WithPrefix({45}, TBytes(r.begin(), r.end())));
    Put("cost_record", "short", WithPrefix({3}, TBytes(r.begin(), r.begin() + 100)));
  }
  {
    // Import worksheets: the demo's item worksheet, and matrix axes of
    // 3 x 4 values and of a count beyond its values.
    const std::string r = inventory::WriteWorksheetRecord(inventory::DemoItemWorksheet());
    Put("import_worksheet", "item", WithPrefix({0}, TBytes(r.begin(), r.end())));
    // The zero byte between the two axes is added as a string of its own, because a zero inside
    // the literal would end it there. The seeds' second and third bytes are the value counts: 3
    // and 4 match the text, while 5 asks for more than the three values of the first axis.
    const std::string axes = "S\r\nM\r\nL\r\n" + std::string(1, '\0') + "Rojo\nAzul\nVerde\nNegro";
    Put("import_worksheet", "axes", WithPrefix({1, 3, 4}, TBytes(axes.begin(), axes.end())));
    Put("import_worksheet", "short-axis", WithPrefix({1, 5, 0}, TBytes(axes.begin(), axes.end())));
  }
  {
    // The server's configuration file with a second user and a database,
    // as the server writes it, and its plain body.
    const std::string file = ScratchFolder() + "/seed.scf";
    TConfiguration config;
    config.SetConfigFile(file);
    config.ReadFromFile();
    bool directoryError = false;
    config.AddUser("Lector", "clave", "Solo lectura", false, 10);
    config.AddDatabase("Ventas", "Ventas del mes", ScratchFolder(), directoryError);
    // Names both the user and the database, so it comes after the two calls that add them.
    config.AddDatabaseUser("Ventas", "Lector", 1);
    config.WriteToFile();
    std::ifstream in(file, std::ios::binary);
    const TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Put("server_files", "configuration", WithPrefix({1}, bytes));
    // The first eight bytes are the version and are not enciphered. The rest was compressed and
    // then enciphered, so the steps below undo it in the opposite order and keep each stage as a
    // seed behind the same eight bytes.
    std::int64_t version = 0;
    std::memcpy(&version, bytes.data(), 8);
    TBytes body(bytes.begin() + 8, bytes.end());
    TMD5Digest digest;
    // The key is the MD5 digest of the password a default TConfigurationSettings holds. If the
    // engine wrote the file under another one, the decrypted body would not decompress.
    MD5String(TConfigurationSettings().Password, digest);
    std::uint8_t key[16];
    MD5DigestToBytes(digest, key);
    void* state = nullptr;
    std::int32_t stateSize = 0;
    GetDataEngine().CryptoInit(key, 16, state, stateSize);
    // Decrypts in place and leaves the length as it is, so body now holds the compressed form.
    GetDataEngine().Decrypt(state, body.data(), static_cast<std::int32_t>(body.size()));
    FreeCryptoData(state);
    TBytes header(bytes.begin(), bytes.begin() + 8);
    TBytes compressed = header;
    compressed.insert(compressed.end(), body.begin(), body.end());
    Put("server_files", "configuration-compressed", WithPrefix({2}, compressed));
    void* plain = nullptr;
    std::int32_t plainBytes = 0;
    GetDataEngine().Decompress(body.data(), static_cast<std::int32_t>(body.size()), plain, plainBytes);
    const auto* p = static_cast<const std::uint8_t*>(plain);
    TBytes whole = header;
    whole.insert(whole.end(), p, p + plainBytes);
    Put("server_files", "configuration-plain", WithPrefix({3}, whole));
    // server_configuration's first byte picks the version (5: 43200).
    if (version == 43200) Put("server_configuration", "users-and-database", WithPrefix({5}, TBytes(p, p + plainBytes)));
    // p points into this buffer, so it is freed only after the last seed made from it.
    FreeBuffer(plain);
    Put("server_files", "settings",
        WithPrefix({0}, Text("# server\r\nName=Ventas\r\nMainPort=12005\r\nEncryptedOnly=1\r\n"
                             "ConfigFile=orvand.scf\r\nMaxFrameSize=1048576\r\nLoginTimeout=30\r\n")));
    // "doce" is not a number, so the port line is the one to be refused; the lines here also end
    // in LF alone.
    Put("server_files", "settings-refused", WithPrefix({0}, Text("Name=Ventas\nMainPort=doce\n")));
  }
  Put("data_header", "plain", DataFile(false, 3));
  Put("data_header", "encrypted", DataFile(true, 2));
  Put("data_header", "empty-table", DataFile(false, 0));

  // The first byte goes with the file behind it: 0 for 512-byte blocks, 3 for 64, 5 for 1,024 with
  // encryption. Change it together with the arguments of BlobFile.
  Put("blob_header", "blocks-512", WithPrefix({0}, BlobFile(512, false, 1200)));
  Put("blob_header", "blocks-1024-encrypted", WithPrefix({5}, BlobFile(1024, true, 300)));
  Put("blob_header", "blocks-64", WithPrefix({3}, BlobFile(64, false, 200)));

  Put("index_header", "plain", WithPrefix({0}, IndexFile(false)));
  Put("index_header", "encrypted", WithPrefix({4}, IndexFile(true)));

  Put("index_page", "leaf-uncompressed", PageImage(icNone, true, 10, ptExternal, 20));
  Put("index_page", "leaf-duplicate-bytes", PageImage(icDuplicateByte, true, 10, ptExternal, 20));
  Put("index_page", "leaf-trailing-bytes", PageImage(icTrailingByte, false, 12, ptExternal, 20));
  Put("index_page", "leaf-full", PageImage(icFull, false, 26, ptExternal, 20));
  Put("index_page", "root", PageImage(icNone, true, 10, ptRoot, 8));
  // The only key size here above 256, so the only one whose high size byte is not zero. Two keys
  // take 600 bytes before compression; the 20 used for the leaves would not fit a 1,024-byte page
  // uncompressed.
  Put("index_page", "root-leaf-long-keys", PageImage(icFull, true, 300, ptRootExternal, 2));

  const TBytes sample = Sample(3000);
  Put("compressed_copy", "file-level-6", WithPrefix({0, 0, 0, 0}, CopyOf(sample, 6)));
  Put("compressed_copy", "file-plain", WithPrefix({0, 0, 0, 0}, CopyOf(sample, 0)));
  {
    TBytes container = CopyOf(sample, 1);
    // Bytes that do not belong to the copy follow it, as the next entry does in a backup, so a
    // reader must find the copy's end by itself. The prefix gives the original size, 3000, as 184
    // and 11.
    for (std::uint8_t b : {9, 9, 9, 9}) container.push_back(b);
    Put("compressed_copy", "container-level-1",
        WithPrefix({1, static_cast<std::uint8_t>(sample.size()),
                    static_cast<std::uint8_t>(sample.size() >> 8), 0},
                   container));
  }
  Put("compressed_copy", "round-trip-file", WithPrefix({2, 6, 0, 0}, Sample(500)));
  Put("compressed_copy", "round-trip-container", WithPrefix({3, 9, 0, 0}, Sample(700)));

  Put("backup", "plain-copies", Backup(0, false));
  Put("backup", "compressed-with-blobs", Backup(6, true));

  int n = 0;
  for (const char* text : kExpressions) {
    // Counted before the check, so an expression left out leaves a gap and the others keep their
    // file names.
    ++n;
    const std::string name = "filter-" + std::to_string(n);
    TTreePtr tree;
    if (RaisesEngineError([&] {
          tree = ParseExpression(text);
          VerifyExpression(tree.get(), false);
        }) ||
        !tree) {
      std::fprintf(stderr, "not a filter, left out: %s\n", text);
      continue;
    }
    // The first byte runs through 0 to 7 from one expression to the next; filter-9 gets 1.
    Put("expression", name, WithPrefix({static_cast<std::uint8_t>(n % 8)}, Text(text)));
    TBytes packed;
    CopyExpTokensToBuffer(tree.get(), packed);
    Put("packed_tree", name, WithPrefix({0}, packed));
    if (n % 5 == 0) {
      // Changes the tree itself, so it must come after the current packing above. The prefix 1
      // tells the target to read with the older numbering; filters 5, 10, 15, 20 and 25 are the
      // candidates.
      DowngradeExpTokenTypes(tree.get());
      TBytes old;
      CopyExpTokensToBuffer(tree.get(), old);
      Put("packed_tree", name + "-old-peer", WithPrefix({1}, old));
    }
  }

  // No names leave just the eight header bytes, the shortest file the lock file target counts as
  // having a full header.
  Put("lock_file", "new", LockFileImage(0, {}));
  Put("lock_file", "three-tables", LockFileImage(4, {"Beta", "alpha", "Gamma"}));
  // The update count is the largest 32-bit signed value, so the next increment goes past its
  // range.
  Put("lock_file", "wrapping-count", LockFileImage(2147483647, {"a"}));

  // The first character of each import seed is the separator and the text starts after it. The
  // rows mix doubled quotes, separators inside quotes, empty fields, and CR LF with LF line ends.
  Put("import", "comma", Text(",12,'it''s' ,\"say \"\"hi\"\"\",two words \r\n3,,x\n"));
  Put("import", "semicolon", Text(";'Smith';7;2024-01-31;\"a;b\"\r\n'Jones';;;\r\n"));
  Put("import", "tab", Text("\tName\tQty\nSmith\t7\n"));

  // Table streams and parameter records: the first byte picks the
  // operation (stream modes 0-2, add block 3, update block 4).
  TStreamTable table;
  // Puts the table into its starting state before the streams and the parameter record are taken
  // from it.
  table.Reset();
  for (std::uint8_t mode = 0; mode <= 2; ++mode)
    Put("table_stream", "stream-mode-" + std::to_string(mode), WithPrefix({mode}, table.Stream(mode)));
  // Both block seeds carry the same parameter record; only the first byte tells adding from
  // updating.
  Put("table_stream", "add-block", WithPrefix({3}, table.ParamRecord()));
  Put("table_stream", "update-block", WithPrefix({4}, table.ParamRecord()));
  return 0;
}
