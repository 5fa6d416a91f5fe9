#pragma once
// The price exchange file "SInventario.Exp" between head office and its
// branches, and the rules of the exchange window that need no screen.
//
// File layout (little-endian; texts are Windows-1252 with a leading length
// byte, a ShortString[n] takes n + 1 bytes whatever its length):
//
//   header, 600 bytes (every byte not listed is 0)
//   offset width field
//   0      1     all-data flag: 1 when every item block begins with the
//                item's full record image
//   4      4     kind: 1 sale prices, 2 sale prices and costs,
//                3 presentations, 4 offers
//   8      4     price-level mask, bit n - 1 for level n (1..6)
//   12     4     S1, the record size of Sinventario on the sending side
//   16     4     S2, the record size of SInvOferta on the sending side
//   20     31    password, ShortString[30], transformed (below); empty: none
//   51     1     supplier price-list flag, written 0, never read
//   52     31    supplier code, ShortString[30], written empty, never read
//   88     8     validity date (double, day 0 = 30/12/1899); 0: no limit
//
//   blocks until the end of the file, by kind:
//   1, 2  [item record, S1 bytes, when all-data] then the 2,307-byte cost
//         block: the item's RegCostos (restored) with the item code at 30
//         (ShortString[50]) and its description at 312 (ShortString[42])
//   3     768-byte descriptor, then the presentation's SInvOferta row (S2)
//   4     [item record, S1, when all-data] then descriptor, then offer row
//
//   descriptor, 768 bytes: item code, item description and the offer's or
//   presentation's description, three ShortString[255].
//
// Password transform: the character at position i (1 for the first) of
// code c becomes c + i + K when written and c - i - K when read (modulo
// 256). It tells installations' files apart; it hides nothing. K is the
// setting TARVEL_PRICE_EXCHANGE_OFFSET (an integer), kDefaultPasswordOffset
// without it.
//
// Threads: any; nothing here is shared.

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/data/CostRecord.h"

namespace tarvel::maintenance {

inline constexpr const char* kExchangeFileName = "SInventario.Exp";
// What the import says of a damaged file (cut short, sizes or kind that do
// not fit): it is read through before anything changes, so nothing came in.
inline constexpr const char* kArchivoDanado =
    "El archivo de importación está dañado: no se importó ningún dato.";
inline constexpr std::size_t kExchangeHeaderSize = 600;
inline constexpr std::size_t kExchangeDescriptorSize = 768;
inline constexpr std::size_t kExchangeCostBlockSize = shell::kRegCostosSize;
inline constexpr int kDefaultPasswordOffset = 23;
// The engine's largest record: a record size beyond it, or not above 0,
// marks the file damaged.
inline constexpr std::int32_t kExchangeMaxRecordSize = 65534;

enum TExchangeKind : std::int32_t {
  kExchangePrices = 1,
  kExchangePricesAndCosts = 2,
  kExchangePresentations = 3,
  kExchangeOffers = 4
};

struct TExchangeHeader {
  bool AllData = false;
  std::int32_t Kind = kExchangePrices;
  std::int32_t LevelMask = 0;
  std::int32_t ItemRecordSize = 0;
  std::int32_t OfferRecordSize = 0;
  std::string Password;  // as stored: transformed Windows-1252 bytes
  double Validity = 0;
  bool LevelChosen(int Level) const { return (LevelMask & (1 << (Level - 1))) != 0; }
  // Kind 1..4 and the record sizes the kind reads in 1..kExchangeMaxRecordSize.
  bool Sound() const;
};

using TExchangeHeaderBytes = std::array<std::uint8_t, kExchangeHeaderSize>;
TExchangeHeaderBytes EncodeHeader(const TExchangeHeader& Header);
TExchangeHeader DecodeHeader(const std::uint8_t* Bytes);

// The setting's K.
int PasswordOffset();
// Typed (UTF-8, cut to 30 characters) -> the stored form; characters
// without a Windows-1252 form become '?'.
std::string EncodePassword(const std::string& Typed, int K);
// The stored form -> the typed text (UTF-8).
std::string DecodePassword(const std::string& Stored, int K);
// The stored password against a typed key, ignoring case.
bool PasswordMatches(const std::string& Stored, const std::string& Typed, int K);

// Validity: refused when the date is above 0 and its day is before the
// working date's day.
bool ValidityExpired(double Validity, double WorkingDate);

struct TExchangeDescriptor {
  std::string Code, Description, OfferDescription;  // UTF-8
};
using TDescriptorBytes = std::array<std::uint8_t, kExchangeDescriptorSize>;
TDescriptorBytes EncodeDescriptor(const TExchangeDescriptor& Descriptor);
TExchangeDescriptor DecodeDescriptor(const std::uint8_t* Bytes);

// The cost block of an item: Costs (restored; zeros when the item has no
// fixed record) with the code and description put in.
shell::TRegCostosBuffer MakeCostBlock(const shell::TRegCostosBuffer& Costs, const std::string& Code,
                                      const std::string& Description);

// One block of the file as the reader gives it.
struct TExchangeBlock {
  std::vector<std::uint8_t> ItemRecord;  // S1 bytes, or empty without all-data
  shell::TRegCostosBuffer Cost{};        // kinds 1 and 2
  TExchangeDescriptor Descriptor;        // kinds 3 and 4
  std::vector<std::uint8_t> OfferRow;    // kinds 3 and 4, S2 bytes
};

// Reads a file from a stream: the header, then one block after another.
class TExchangeReader {
 public:
  explicit TExchangeReader(std::istream& In) : FIn(In) {}
  // False (damaged) when fewer than 600 bytes came or the header is not
  // Sound.
  bool ReadHeader();
  const TExchangeHeader& Header() const { return FHeader; }
  // The next block: false at the end of the file (a read that gets no
  // bytes) and when the block is cut short (Damaged()).
  bool Next(TExchangeBlock& Block);
  bool Damaged() const { return FDamaged; }
  std::int64_t BytesRead() const { return FBytesRead; }
  std::int64_t BlocksRead() const { return FBlocksRead; }

 private:
  // Reads Size bytes: false with nothing read; a short read marks damage.
  bool ReadFull(std::uint8_t* To, std::size_t Size);
  std::istream& FIn;
  TExchangeHeader FHeader;
  bool FDamaged = false;
  std::int64_t FBytesRead = 0, FBlocksRead = 0;
};

// The whole stream read through: a sound header and only whole blocks.
// Expected sizes: the receiving tables' record sizes (0: not compared);
// a file whose sizes differ from those it uses is damaged.
bool ExchangeFileSound(std::istream& In, std::int32_t ItemRecordSize, std::int32_t OfferRecordSize);

// Writes a file to a stream, exact block sizes.
class TExchangeWriter {
 public:
  explicit TExchangeWriter(std::ostream& Out) : FOut(Out) {}
  void WriteHeader(const TExchangeHeader& Header);
  void WriteRecord(const std::uint8_t* Bytes, std::size_t Size);
  void WriteCostBlock(const shell::TRegCostosBuffer& Block);
  void WriteDescriptor(const TExchangeDescriptor& Descriptor);

 private:
  void Put(const std::uint8_t* Bytes, std::size_t Size);
  std::ostream& FOut;
};

// ---- the item selection

struct TItemFilter {
  int Activos = 2;                        // 0 active only, 1 inactive only, 2 all
  std::array<bool, 4> Kinds{true, true, true, true};  // FI_CLASIFICACION 0..3
  int Moneda = 0;                         // 0 all, 1 national, 2 foreign
  std::string MonedaDefecto;              // the session's default currency
  std::string Categoria, Desde, Hasta, Proveedor;
  // The optional filters shown (field name, wanted text); empty texts pass.
  std::vector<std::pair<std::string, std::string>> Optional;
  int Impuestos = 2;                      // 0 exempt, 1 taxed, 2 both
  bool Tax1Active = false, Tax2Active = false;
};

// What the filter reads of the current item.
struct TItemFacts {
  bool Status = true;
  int Clasificacion = 0;
  std::string Moneda, Categoria, Codigo;
  // Whether the supplier-item table holds (0, code, supplier).
  std::function<bool(const std::string& Supplier)> SupplierHasItem;
  // The item's value of an optional filter's field as its layout shows it
  // (empty when the layout has no control for it: passes).
  std::function<std::optional<std::string>(const std::string& Field)> ShownValue;
  // The item's restored cost record; false without a fixed record.
  std::function<bool(shell::TRegCostosBuffer& Costs)> ReadCosts;
};

// True when the item is to be exported; sets Stop when the item lies past
// the range's end.
bool FiltroProducto(const TItemFilter& Filter, const TItemFacts& Item, bool& Stop);

// The range a scan reads: an index and its start and end keys; Whole when
// the whole table is read on the primary index.
struct TItemRange {
  bool Whole = true;
  std::string IndexName;  // "" primary
  std::string From, To;
};
TItemRange AbrirRango(const TItemFilter& Filter);

// ---- the merge of a received cost block into a local cost record

struct TMergeOptions {
  bool CopyCosts = false;           // all-data or prices and costs
  std::array<bool, 6> Levels{};     // the levels chosen
  bool RecomputeProfits = false;    // sale prices only: the local costs stay
};
void FusionarCostos(std::uint8_t* Local, const std::uint8_t* Received, const TMergeOptions& Options);
// (100 - Cost / Price x 100) as Currency, rounded half to even; a price of
// 0 gives 100.
shell::Currency ProfitPercent(shell::Currency Cost, shell::Currency Price);

// The stored cost record of an item the import creates: the received
// block, without the six costs for sale prices, with an empty lot text.
shell::TRegCostosBuffer NewItemCosts(const shell::TRegCostosBuffer& Received, bool SalePricesOnly);

}  // namespace tarvel::maintenance
