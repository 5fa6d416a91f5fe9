/*
 * Checks the price exchange file format, the choice of items and the merge of received costs,
 * using in-memory streams and hand-built records. The file tests write blocks with
 * TExchangeWriter, read the bytes back in the same order with TExchangeReader, and compare sizes
 * that follow from a 600-byte header plus fixed-size blocks. The selection tests change a default
 * filter and a default item per case and ask FiltroProducto for the verdict. The merge tests fill
 * the local and the received record with different bytes, so a byte in the result shows where it
 * came from. Amounts and percentages are integers scaled by 10,000.
 */
#include "app/maintenance/core/PriceExchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace tarvel::maintenance {
namespace {

namespace RC = shell::RegCostos;
namespace RN = shell::RegNivelPrecio;
using shell::Currency;

// The header must go out before the blocks, because the reader takes it first; the callback then
// appends its blocks to the same stream in call order.
std::string FileOf(const TExchangeHeader& Header, const std::function<void(TExchangeWriter&)>& Blocks) {
  std::ostringstream out;
  TExchangeWriter w(out);
  w.WriteHeader(Header);
  Blocks(w);
  return out.str();
}

// A sale-price file holds one cost block of 2307 bytes per item and no item record, so the size is
// 600 + 3 * 2307 = 7521. The record sizes 900 and 200 in the header add nothing to it.
TEST(PriceExchangeFile, ThreeItemsOfSalePricesWithoutRecordsMake7521Bytes) {
  TExchangeHeader h;
  h.Kind = kExchangePrices;
  h.ItemRecordSize = 900;
  h.OfferRecordSize = 200;
  const std::string file = FileOf(h, [](TExchangeWriter& w) {
    for (const char* code : {"A1", "B2", "C3"}) w.WriteCostBlock(MakeCostBlock({}, code, std::string("Item ") + code));
  });
  EXPECT_EQ(file.size(), 7521u);
  std::istringstream in(file);
  TExchangeReader r(in);
  ASSERT_TRUE(r.ReadHeader());
  TExchangeBlock b;
  std::vector<std::string> codes;
  while (r.Next(b)) codes.push_back(shell::GetCodigo(b.Cost.data()) + "/" + shell::GetLote(b.Cost.data()));
  // The loop stops when Next gives false, which by itself does not say why; Damaged tells a clean
  // end from a broken block.
  EXPECT_FALSE(r.Damaged());
  EXPECT_EQ(codes, (std::vector<std::string>{"A1/Item A1", "B2/Item B2", "C3/Item C3"}));
  // The count includes the 600 header bytes, so it equals the whole file size, while BlocksRead
  // counts the items alone.
  EXPECT_EQ(r.BytesRead(), 7521);
  EXPECT_EQ(r.BlocksRead(), 3);
}

TEST(PriceExchangeFile, AnItemWithoutCostsGivesAZeroBlockWithItsCodeAndDescription) {
  // Codes and descriptions longer than their fields are cut.
  const shell::TRegCostosBuffer b = MakeCostBlock({}, std::string(60, 'X'), "Azúcar " + std::string(50, 'a'));
  // Starting from zeros makes the comparison cover the whole record: a cost, flag or filler byte
  // that is not zero fails the test, as does any text left beyond the cut.
  shell::TRegCostosBuffer expected{};
  expected[RC::Codigo] = 50;
  std::memset(&expected[RC::Codigo + 1], 'X', 50);
  expected[RC::Lote] = 42;
  // The cut counts Windows-1252 bytes: "Azúcar " takes 7, leaving 35 of the 50 letters to fill 42.
  // The literal is split after \xFA because the following "ca" would otherwise be read as more hex
  // digits.
  const std::string desc = "Az\xFA" "car " + std::string(35, 'a');
  std::memcpy(&expected[RC::Lote + 1], desc.data(), 42);
  EXPECT_EQ(b, expected);
}

TEST(PriceExchangeFile, TwoPresentationsGiveTwoDescriptorsEachFollowedByItsRow) {
  TExchangeHeader h;
  h.Kind = kExchangePresentations;
  h.ItemRecordSize = 900;
  // The reader learns the length of a row from this header field, so it must equal the size of the
  // rows written below.
  h.OfferRecordSize = 5;
  const std::vector<std::uint8_t> row1{1, 2, 3, 4, 5}, row2{6, 7, 8, 9, 10};
  const std::string file = FileOf(h, [&](TExchangeWriter& w) {
    w.WriteDescriptor({"P1", "Harina", "Caja x 12"});
    w.WriteRecord(row1.data(), row1.size());
    w.WriteDescriptor({"P1", "Harina", "Bulto"});
    w.WriteRecord(row2.data(), row2.size());
  });
  // A descriptor takes 768 bytes and its row 5, so two presentations give 600 + 2 * 773 = 2146
  // bytes. The item is repeated in both descriptors, and the item record size of 900 plays no
  // part.
  EXPECT_EQ(file.size(), 600u + 2 * (768 + 5));
  // The presentation text starts 512 bytes into the descriptor with its length byte, here 9 for
  // the nine characters.
  EXPECT_EQ(static_cast<unsigned char>(file[600 + 512]), 9);  // "Caja x 12"
  std::istringstream in(file);
  TExchangeReader r(in);
  ASSERT_TRUE(r.ReadHeader());
  TExchangeBlock b;
  ASSERT_TRUE(r.Next(b));
  EXPECT_EQ(b.Descriptor.OfferDescription, "Caja x 12");
  EXPECT_EQ(b.OfferRow, row1);
  ASSERT_TRUE(r.Next(b));
  EXPECT_EQ(b.Descriptor.Code, "P1");
  EXPECT_EQ(b.Descriptor.Description, "Harina");
  EXPECT_EQ(b.OfferRow, row2);
  // After the last row Next must give false without marking damage, since the file ends exactly
  // between two blocks.
  EXPECT_FALSE(r.Next(b));
  EXPECT_FALSE(r.Damaged());
}

TEST(PriceExchangeFile, HeaderFieldsSitAtTheirOffsets) {
  TExchangeHeader h;
  h.AllData = true;
  h.Kind = kExchangeOffers;
  // Level n is bit n - 1: this mask has bits 0, 2 and 5 set, which chooses levels 1, 3 and 6. The
  // checks at the end find level 1 and 6 chosen and level 2 not.
  h.LevelMask = 0b100101;
  h.ItemRecordSize = 1234;
  h.OfferRecordSize = 321;
  h.Validity = 46370;
  const TExchangeHeaderBytes b = EncodeHeader(h);
  std::int32_t v[4];
  // Four 32-bit integers lie side by side from byte 4 to byte 19: kind, level mask, item record
  // size and offer record size. Raw bytes are compared as well as the decoded header, because a
  // matching mistake in EncodeHeader and DecodeHeader would pass a round trip.
  std::memcpy(v, &b[4], 16);
  double date = 0;
  std::memcpy(&date, &b[88], 8);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(v[1], 0b100101);
  EXPECT_EQ(v[2], 1234);
  EXPECT_EQ(v[3], 321);
  EXPECT_EQ(date, 46370);
  EXPECT_EQ(b[20], 0);  // no password
  EXPECT_EQ(b[51], 0);
  EXPECT_EQ(b[52], 0);
  const TExchangeHeader back = DecodeHeader(b.data());
  EXPECT_TRUE(back.AllData);
  EXPECT_EQ(back.Kind, 4);
  EXPECT_TRUE(back.LevelChosen(1));
  EXPECT_FALSE(back.LevelChosen(2));
  EXPECT_TRUE(back.LevelChosen(6));
  EXPECT_EQ(back.Validity, 46370);
}

TEST(PriceExchangeFile, APasswordIsStoredTransformedWithItsLengthAndReadBackWithTheSameOffset) {
  struct Case {
    std::string Typed;
    int K;
  } cases[] = {{"ABC", 23}, {"ABC", 0}, {"CLAVE12345", 200}, {"ÑO", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed + " " + std::to_string(c.K));
    TExchangeHeader h;
    h.Password = EncodePassword(c.Typed, c.K);
    const TExchangeHeaderBytes b = EncodeHeader(h);
    // The stored length and the transformation work on Windows-1252 bytes: "ÑO" is three bytes in
    // UTF-8 but two when stored.
    const std::string ansi = c.Typed == "ÑO" ? std::string("\xD1O") : c.Typed;
    ASSERT_EQ(b[20], ansi.size());
    // Each byte is moved up by its position from 1 plus K, modulo 256. With K = 23, "ABC" (65, 66,
    // 67) becomes 89, 91, 93; with K = 200 the first byte of "CLAVE12345" wraps from 268 to 12.
    for (std::size_t i = 0; i < ansi.size(); ++i)
      EXPECT_EQ(b[21 + i], static_cast<std::uint8_t>(static_cast<unsigned char>(ansi[i]) + i + 1 + c.K));
    const TExchangeHeader back = DecodeHeader(b.data());
    EXPECT_EQ(DecodePassword(back.Password, c.K), c.Typed);
    EXPECT_TRUE(PasswordMatches(back.Password, c.Typed, c.K));
    EXPECT_FALSE(PasswordMatches(back.Password, c.Typed + "X", c.K));
    // The header does not keep K, so reader and writer must use the same one: a K that is off by
    // one makes the right password fail.
    EXPECT_FALSE(PasswordMatches(back.Password, c.Typed, c.K + 1));
  }
  // Letter case does not count when a password is compared, although the round trip above gives
  // back the text as typed.
  EXPECT_TRUE(PasswordMatches(EncodePassword("ABC", 5), "abc", 5));
  EXPECT_EQ(EncodePassword("", 5), "");
}

TEST(PriceExchangeFile, DamagedFilesAreToldBeforeAnyBlockIsUsed) {
  TExchangeHeader good;
  good.Kind = kExchangePricesAndCosts;
  good.AllData = true;
  good.ItemRecordSize = 10;
  good.OfferRecordSize = 20;
  const std::vector<std::uint8_t> item(10, 7);
  // With all-data, this kind stores an item record followed by its cost block, so the file is 600
  // + 2 * (10 + 2307) = 5234 bytes. The cuts in the cases below are measured from this layout.
  const std::string whole = FileOf(good, [&](TExchangeWriter& w) {
    for (int i = 0; i < 2; ++i) {
      w.WriteRecord(item.data(), item.size());
      w.WriteCostBlock(MakeCostBlock({}, "X", "Y"));
    }
  });
  // Swaps in a changed header and keeps the original blocks, so a refusal can come only from the
  // header field that was changed or from its disagreement with the blocks.
  auto withHeader = [&](const std::function<void(TExchangeHeader&)>& Change) {
    TExchangeHeader h = good;
    Change(h);
    const TExchangeHeaderBytes b = EncodeHeader(h);
    return std::string(b.begin(), b.end()) + whole.substr(600);
  };
  struct Case {
    const char* Name;
    std::string File;
    // The size of the local item record, which the file's must equal when all-data is set: 10
    // passes and 11 is refused for the same bytes. The case with record size 0 also has 0 here, so
    // it is refused for the size itself and not for a difference.
    std::int32_t LocalItemSize;
    // A file of just the header is sound, having no blocks to be incomplete. A file that ends
    // after an item record is not, even though the record is whole, because its cost block must
    // follow.
    bool Sound;
  } cases[] = {
      {"whole", whole, 10, true},
      {"header of 599 bytes", whole.substr(0, 599), 10, false},
      {"empty", "", 10, false},
      {"header only", whole.substr(0, 600), 10, true},
      {"cut in a record", whole.substr(0, 605), 10, false},
      {"cut in a cost block", whole.substr(0, 600 + 10 + 100), 10, false},
      {"cut after a record", whole.substr(0, 600 + 10 + 2307 + 10), 10, false},
      {"kind 0", withHeader([](TExchangeHeader& h) { h.Kind = 0; }), 10, false},
      {"kind 5", withHeader([](TExchangeHeader& h) { h.Kind = 5; }), 10, false},
      {"record size 0", withHeader([](TExchangeHeader& h) { h.ItemRecordSize = 0; }), 0, false},
      {"record size negative", withHeader([](TExchangeHeader& h) { h.ItemRecordSize = -4; }), 0, false},
      {"record size beyond the engine's", withHeader([](TExchangeHeader& h) { h.ItemRecordSize = 65535; }), 0,
       false},
      {"another record size", whole, 11, false},
      // Without all-data the item size is not compared.
      {"another size unused", withHeader([](TExchangeHeader& h) { h.AllData = false; }).substr(0, 600), 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::istringstream in(c.File);
    EXPECT_EQ(ExchangeFileSound(in, c.LocalItemSize, 20), c.Sound);
  }
}

TEST(PriceExchangeFile, AValidityDateOfTodayIsAcceptedAndOneOfYesterdayRefused) {
  // Dates are whole days with the time as the fraction. The clock is set to half past the day, so
  // a plain comparison would refuse a validity of today; the check has to go by the day.
  const double today = 46370;
  struct Case {
    double Validity;
    // Zero and negative validities never expire. Yesterday is the one refused value here, while
    // today + 0.75 still counts as today.
    bool Expired;
  } cases[] = {{0, false}, {-1, false}, {today, false}, {today + 0.75, false}, {today - 1, true}, {today + 1, false}};
  for (const Case& c : cases) EXPECT_EQ(ValidityExpired(c.Validity, today + 0.5), c.Expired) << c.Validity;
}

// ---- selection

TItemFacts Facts(const std::string& Code) {
  // A plain item that the default filter accepts; a case then changes just the facts its filter
  // looks at.
  TItemFacts f;
  f.Codigo = Code;
  f.Categoria = "CAT1";
  f.Moneda = "BS";
  return f;
}

TEST(PriceExchangeSelection, EachFilterAcceptsOrRefusesAnItem) {
  struct Case {
    const char* Name;
    // A filter field left alone keeps its default, which must let the item through; otherwise a
    // case could be refused for a reason other than the one it names.
    std::function<void(TItemFilter&)> Filter;
    std::function<void(TItemFacts&)> Item;
    // Stop tells the caller to end the walk, not merely to skip the item. It is set just for a
    // code beyond Hasta, since in code order the following ones lie beyond it too; a code before
    // Desde is refused without it. Both limits ignore letter case, and Hasta itself is included.
    bool Accepted, Stop;
  } cases[] = {
      {"no filter", [](TItemFilter&) {}, [](TItemFacts&) {}, true, false},
      {"active only, inactive item", [](TItemFilter& f) { f.Activos = 0; }, [](TItemFacts& i) { i.Status = false; },
       false, false},
      {"inactive only, inactive item", [](TItemFilter& f) { f.Activos = 1; }, [](TItemFacts& i) { i.Status = false; },
       true, false},
      {"inactive only, active item", [](TItemFilter& f) { f.Activos = 1; }, [](TItemFacts&) {}, false, false},
      {"services unchecked", [](TItemFilter& f) { f.Kinds[1] = false; }, [](TItemFacts& i) { i.Clasificacion = 1; },
       false, false},
      {"kind 5 passes whatever", [](TItemFilter& f) { f.Kinds = {false, false, false, false}; },
       [](TItemFacts& i) { i.Clasificacion = 5; }, true, false},
      {"national, foreign item",
       [](TItemFilter& f) {
         f.MonedaDefecto = "BS";
         // 1 keeps items in the default currency and 2 those in another one. Both need
         // MonedaDefecto: while it is empty, the currency choice refuses nothing.
         f.Moneda = 1;
       },
       [](TItemFacts& i) { i.Moneda = "US$"; }, false, false},
      {"foreign, foreign item",
       [](TItemFilter& f) {
         f.MonedaDefecto = "BS";
         f.Moneda = 2;
       },
       [](TItemFacts& i) { i.Moneda = "US$"; }, true, false},
      {"currency without a default currency", [](TItemFilter& f) { f.Moneda = 1; },
       [](TItemFacts& i) { i.Moneda = "US$"; }, true, false},
      {"category, other case", [](TItemFilter& f) { f.Categoria = "cat1"; }, [](TItemFacts&) {}, true, false},
      {"category differs", [](TItemFilter& f) { f.Categoria = "CAT2"; }, [](TItemFacts&) {}, false, false},
      {"before Desde", [](TItemFilter& f) { f.Desde = "b"; }, [](TItemFacts& i) { i.Codigo = "A9"; }, false, false},
      {"from Desde on", [](TItemFilter& f) { f.Desde = "b"; }, [](TItemFacts& i) { i.Codigo = "B0"; }, true, false},
      {"after Hasta stops",
       [](TItemFilter& f) { f.Hasta = "C"; }, [](TItemFacts& i) { i.Codigo = "C1"; }, false, true},
      {"at Hasta", [](TItemFilter& f) { f.Hasta = "c1"; }, [](TItemFacts& i) { i.Codigo = "C1"; }, true, false},
      {"supplier holds it", [](TItemFilter& f) { f.Proveedor = "P1"; },
       [](TItemFacts& i) { i.SupplierHasItem = [](const std::string& s) { return s == "P1"; }; }, true, false},
      {"supplier lacks it", [](TItemFilter& f) { f.Proveedor = "P2"; },
       [](TItemFacts& i) { i.SupplierHasItem = [](const std::string& s) { return s == "P1"; }; }, false, false},
      {"brand matches ignoring case", [](TItemFilter& f) { f.Optional = {{"FI_MARCA", "acme"}}; },
       [](TItemFacts& i) { i.ShownValue = [](const std::string&) { return std::optional<std::string>("ACME"); }; },
       true, false},
      {"brand differs", [](TItemFilter& f) { f.Optional = {{"FI_MARCA", "acme"}}; },
       [](TItemFacts& i) { i.ShownValue = [](const std::string&) { return std::optional<std::string>("Otra"); }; },
       false, false},
      {"field without a control", [](TItemFilter& f) { f.Optional = {{"FI_MODELO", "X"}}; },
       [](TItemFacts& i) { i.ShownValue = [](const std::string&) { return std::optional<std::string>(); }; }, true,
       false},
      {"exempt, both taxes inactive",
       [](TItemFilter& f) { f.Impuestos = 0; },
       [](TItemFacts& i) { i.ReadCosts = [](shell::TRegCostosBuffer&) { return true; }; }, true, false},
      {"exempt, tax 1 active, taxed item",
       [](TItemFilter& f) {
         // 0 asks for exempt items and 1 for taxed ones. The choice has effect only through a tax
         // that is active, so with both taxes inactive an item passes whatever its cost record
         // says.
         f.Impuestos = 0;
         f.Tax1Active = true;
       },
       [](TItemFacts& i) { i.ReadCosts = [](shell::TRegCostosBuffer&) { return true; }; }, false, false},
      {"exempt, tax 1 active, exempt item",
       [](TItemFilter& f) {
         f.Impuestos = 0;
         f.Tax1Active = true;
       },
       [](TItemFacts& i) {
         i.ReadCosts = [](shell::TRegCostosBuffer& c) {
           c[RC::Exento1] = 1;
           return true;
         };
       },
       true, false},
      {"taxed, tax 2 active, exempt from tax 2",
       [](TItemFilter& f) {
         f.Impuestos = 1;
         f.Tax2Active = true;
       },
       [](TItemFacts& i) {
         i.ReadCosts = [](shell::TRegCostosBuffer& c) {
           // Tax 2 is the active one, so its own exempt flag decides; being exempt from it makes
           // the item fail a filter for taxed items.
           c[RC::Exento2] = 1;
           return true;
         };
       },
       false, false},
      {"taxed, no fixed record",
       [](TItemFilter& f) {
         // Here ReadCosts gives false, so there are no flags to judge by, and the item is accepted
         // rather than refused.
         f.Impuestos = 1;
         f.Tax1Active = true;
       },
       [](TItemFacts& i) { i.ReadCosts = [](shell::TRegCostosBuffer&) { return false; }; }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TItemFilter f;
    c.Filter(f);
    TItemFacts i = Facts("B1");
    c.Item(i);
    // Begins as false for every case, so a true value at the end can come only from
    // FiltroProducto.
    bool stop = false;
    EXPECT_EQ(FiltroProducto(f, i, stop), c.Accepted);
    EXPECT_EQ(stop, c.Stop);
  }
}

TEST(PriceExchangeSelection, TheRangeFollowsTheCategoryOrTheCodes) {
  struct Case {
    // A category wins over the codes: with CAT1, A and B the range is CAT1 to CAT1 on the category
    // index, and the code limits do not narrow it. With Desde alone, the upper end becomes "ÿ",
    // the last Windows-1252 character.
    std::string Categoria, Desde, Hasta;
    // True when neither a category nor a code limit is given, in which case index and limits stay
    // empty.
    bool Whole;
    std::string Index, From, To;
  } cases[] = {
      {"", "", "", true, "", "", ""},
      {"CAT1", "A", "B", false, "FI_KEYCAT_CODIGO", "CAT1", "CAT1"},
      {"", "A", "C", false, "", "A", "C"},
      {"", "B", "", false, "", "B", "\xC3\xBF"},
  };
  for (const Case& c : cases) {
    TItemFilter f;
    f.Categoria = c.Categoria;
    f.Desde = c.Desde;
    f.Hasta = c.Hasta;
    const TItemRange r = AbrirRango(f);
    EXPECT_EQ(r.Whole, c.Whole);
    EXPECT_EQ(r.IndexName, c.Index);
    EXPECT_EQ(r.From, c.From);
    EXPECT_EQ(r.To, c.To);
  }
}

// ---- merge

TEST(PriceExchangeMerge, ProfitPercentIsRoundedHalfToEven) {
  // The percentage is the profit's share of the price, not of the cost: (200 - 150) / 200 gives
  // 25%. A zero price cannot be divided by and gives 100%, as a zero cost does; a cost above the
  // price gives a negative percentage.
  struct Case {
    Currency Cost, Price, Percent;
  } cases[] = {
      {150 * 10000, 200 * 10000, 25 * 10000},
      {0, 200 * 10000, 100 * 10000},
      {100, 0, 100 * 10000},
      {200 * 10000, 150 * 10000, -333333},       // -33.33333..
      {1, 3, 1000000 - 333333},                  // 66.6667
      {1, 8000000, 1000000},                     // 0.125 -> 0 (even)
      {3, 8000000, 1000000 - 0},                 // 0.375 -> 0
      {5, 8000000, 1000000 - 1},                 // 0.625 -> 1
      {12, 8000000, 1000000 - 2},                // 1.5 -> 2 (even)
      {20, 8000000, 1000000 - 2},                // 2.5 -> 2 (even)
  };
  for (const Case& c : cases) EXPECT_EQ(ProfitPercent(c.Cost, c.Price), c.Percent) << c.Cost << "/" << c.Price;
}

// Level 1 is received with one profit marked as a percentage and the imported one as an amount, so
// both ways of recomputing a profit are exercised. The costs differ on the two sides, which makes
// it visible whose costs were used.
struct MergeRecords {
  shell::TRegCostosBuffer Local{}, Received{};
  MergeRecords() {
    for (std::size_t i = 0; i < Local.size(); ++i) {
      Local[i] = 0x11;
      Received[i] = 0x22;
    }
    const std::size_t L1 = RC::Level(1);
    shell::SetCurrency(Local.data(), RC::CostoPromedio, 150 * 10000);
    shell::SetCurrency(Local.data(), RC::CostoFobImportado, 90 * 10000);
    shell::SetCurrency(Received.data(), RC::CostoPromedio, 170 * 10000);
    shell::SetCurrency(Received.data(), RC::CostoFobImportado, 60 * 10000);
    Received[L1 + RN::UtilidadPorcentaje] = 1;
    Received[L1 + RN::UtilidadIPorcentaje] = 0;
    shell::SetCurrency(Received.data(), L1 + RN::Utilidad, 30 * 10000);
    shell::SetCurrency(Received.data(), L1 + RN::SinImpuesto, 200 * 10000);
    shell::SetCurrency(Received.data(), L1 + RN::Importado, 100 * 10000);
  }
};

TEST(PriceExchangeMerge, TheKindDecidesCostsAndProfitsTheLevelsWhatIsCopied) {
  const std::size_t L1 = RC::Level(1), L2 = RC::Level(2);
  struct Case {
    const char* Name;
    TMergeOptions Options;
    // With local costs kept, the first profit is (200 - 150) / 200 = 25% and the imported one 100
    // - 90 = 10. With the sender's costs the stored 30 must stay: recomputing from the received
    // cost of 170 would give 15%.
    Currency Average, FirstProfit, SecondProfit;
    // Shows the level choice: 0x11 means level 2 was not chosen and stayed local, 0x22 that it was
    // copied. The eight-byte profit 0x2222222222222222 is likewise the untouched filler of the
    // received record.
    std::uint8_t Level2Byte;
  } cases[] = {
      // Sale prices: the local costs stay, the profits follow them.
      {"sale prices", {false, {true, false, false, false, false, false}, true}, 150 * 10000, 25 * 10000,
       10 * 10000, 0x11},
      // Prices and costs: the sender's costs and profits come whole.
      {"prices and costs", {true, {true, true, true, true, true, true}, false}, 170 * 10000, 30 * 10000,
       0x2222222222222222, 0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MergeRecords m;
    FusionarCostos(m.Local.data(), m.Received.data(), c.Options);
    EXPECT_EQ(shell::GetCurrency(m.Local.data(), RC::CostoPromedio), c.Average);
    EXPECT_EQ(shell::GetCurrency(m.Local.data(), L1 + RN::Utilidad), c.FirstProfit);
    EXPECT_EQ(shell::GetCurrency(m.Local.data(), L1 + RN::UtilidadI), c.SecondProfit);
    EXPECT_EQ(shell::GetCurrency(m.Local.data(), L1 + RN::SinImpuesto), 200 * 10000);
    EXPECT_EQ(m.Local[L2 + RN::TipoRedondeo], c.Level2Byte);
    // The tax settings always come; the filler and the texts never.
    EXPECT_EQ(m.Local[RC::Impuesto1Activo], 0x22);
    EXPECT_EQ(m.Local[RC::Exento2], 0x22);
    EXPECT_EQ(m.Local[RC::Codigo], 0x11);
    EXPECT_EQ(m.Local[RC::Lote], 0x11);
    EXPECT_EQ(m.Local[RC::Selector], 0x11);
  }
}

// The same received record is turned into a new item's costs twice, with the sale-prices flag off
// and on. The flag clears the costs, while the lot text is emptied through its length byte in the
// case checked.
TEST(PriceExchangeMerge, ANewItemsCostsKeepNoLotTextAndNoCostsForSalePrices) {
  MergeRecords m;
  const shell::TRegCostosBuffer withCosts = NewItemCosts(m.Received, false);
  const shell::TRegCostosBuffer prices = NewItemCosts(m.Received, true);
  EXPECT_EQ(withCosts[RC::Lote], 0);
  EXPECT_EQ(shell::GetCurrency(withCosts.data(), RC::CostoPromedio), 170 * 10000);
  EXPECT_EQ(shell::GetCurrency(prices.data(), RC::CostoPromedio), 0);
  EXPECT_EQ(shell::GetCurrency(prices.data(), RC::CostoActual), 0);
  // The code bytes come over from the received record even for sale prices.
  EXPECT_EQ(prices[RC::Codigo], 0x22);
}

}  // namespace
}  // namespace tarvel::maintenance
