/*
 * Checks the voucher template format against literal offsets and byte values, so that an encoder
 * and a decoder that are wrong in the same way still fail. Sample builders supply a header and
 * lines; the layout tests encode them, compare raw bytes and decode them back. Later tests build
 * whole templates, save and list them in a temporary folder, and work out the posted-up-to dates.
 * For failed saves, a replacement file system counts the steps of one good save, then fails them
 * one by one, so it must be installed around just the save under test.
 */
#include "app/maintenance/core/VoucherTemplateFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/os/FileSystem.h"

#include "platform/os/FileOps.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::maintenance {
namespace {

// Goes through unsigned char because plain char may be signed: 0xF1 would otherwise come out as
// -15. The range is not checked, so At + Count must stay within Bytes.
std::vector<int> TplBytesAt(const std::string& Bytes, std::size_t At, std::size_t Count) {
  std::vector<int> out;
  for (std::size_t i = At; i < At + Count; ++i) out.push_back(static_cast<unsigned char>(Bytes[i]));
  return out;
}
std::string TplText(const TTemplateRecord& Record) { return std::string(Record.begin(), Record.end()); }
// The span borrows the string's storage, so the string must outlive its use.
std::span<const std::uint8_t> TplSpan(const std::string& Bytes) {
  return {reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()};
}
// Whether every byte of Bytes outside the ranges [from, to) is 0.
bool TplZeroOutside(const std::string& Bytes, std::vector<std::pair<std::size_t, std::size_t>> Ranges) {
  for (std::size_t i = 0; i < Bytes.size(); ++i) {
    bool covered = false;
    // Ranges are half open and may come in any order or overlap; a byte counts as covered once one
    // of them holds it.
    for (const auto& [from, to] : Ranges) covered = covered || (i >= from && i < to);
    if (!covered && Bytes[i] != 0) return false;
  }
  return true;
}

RegCabeceraComprobante TplSampleHeader() {
  RegCabeceraComprobante c;
  c.TipoComprobante = kComprobanteCajaChica;
  c.Activo = true;
  // The ñ takes two bytes in UTF-8 but one in the file, so this text is 9 bytes in memory and is
  // stored with length 8.
  c.Descripcion = "Caja Año";
  c.OpcionCaja = 3;
  // Four different bytes, so a wrong byte order shows: the file must hold 4, 3, 2, 1.
  c.CodigoCaja = 0x01020304;
  c.FiltroPago = 2;
  // Empty slots between filled ones show that a slot keeps its fixed place instead of moving up.
  c.Detalle = {"uno", "", "tres", "", "cinco"};
  c.Prefijo = "CCH";
  c.DetallarMovimientos = true;
  c.FechaActualizacion = 46418.5;
  return c;
}

// Id becomes IdRenglon, the key that ties details to their line; tests with several lines give
// them different ones.
TNodoCuenta TplSampleLine(std::int32_t Id) {
  TNodoCuenta n;
  n.IndiceOperacion = 1;
  n.TextoOperacion = "Facturas";
  n.IndiceAcumulado = 2;
  n.TextoAcumulado = "Categoría";
  n.IndiceOrigen = 3;
  n.TextoOrigen = "Total";
  n.CuentaGeneral = "110101";
  n.DescripcionCuenta = "Caja";
  n.IdRenglon = Id;
  n.Lado = 1;
  // 12.5 has an exact binary form, so the round trip can be compared with ==.
  n.MontoCalculado = 12.5;
  n.MontoCero = true;
  n.CodigoFormaPago = 7;
  return n;
}

TEST(VoucherTemplateFile, HeaderLayout) {
  const RegCabeceraComprobante header = TplSampleHeader();
  const std::string r = TplText(EncodeCabecera(header));
  ASSERT_EQ(r.size(), 2400u);
  EXPECT_EQ(TplBytesAt(r, 0, 3), (std::vector<int>{0, 5, 1}));
  EXPECT_EQ(TplBytesAt(r, 3, 9), (std::vector<int>{8, 'C', 'a', 'j', 'a', ' ', 'A', 0xF1, 'o'}));
  // Nine bytes across three fields: OpcionCaja 3 as an int32, CodigoCaja low byte first, then
  // FiltroPago 2.
  EXPECT_EQ(TplBytesAt(r, 250, 9), (std::vector<int>{3, 0, 0, 0, 4, 3, 2, 1, 2}));
  EXPECT_EQ(TplBytesAt(r, 259, 4), (std::vector<int>{3, 'u', 'n', 'o'}));
  EXPECT_EQ(r[259 + 101], 0);
  // Slot 4 starts at 259 + 101 * 4 = 663; slot 1, at 360, is empty and shows just a zero length
  // byte.
  EXPECT_EQ(TplBytesAt(r, 259 + 404, 6), (std::vector<int>{5, 'c', 'i', 'n', 'c', 'o'}));
  EXPECT_EQ(TplBytesAt(r, 2380, 4), (std::vector<int>{3, 'C', 'C', 'H'}));
  EXPECT_EQ(r[2391], 1);
  // 46418.5 as a little-endian IEEE double.
  EXPECT_EQ(TplBytesAt(r, 2392, 8), (std::vector<int>{0, 0, 0, 0, 0x50, 0xAA, 0xE6, 0x40}));
  // The first range ends at 12: three single bytes, the length byte at 3 and 8 characters. Bytes
  // 12 to 249 must therefore be 0, which tests the padding behind the description as well as the
  // reserved area.
  EXPECT_TRUE(TplZeroOutside(r, {{0, 12}, {250, 259}, {259, 764}, {2380, 2400}}));
  EXPECT_EQ(DecodeCabecera(EncodeCabecera(header)), header);
}

TEST(VoucherTemplateFile, LineAndDetailLayout) {
  // 2147483646 is 0x7FFFFFFE, one below the int32 maximum, stored as FE FF FF 7F.
  const TNodoCuenta line = TplSampleLine(2147483646);
  const std::string r = TplText(EncodeLinea(line));
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(TplBytesAt(r, 1, 6), (std::vector<int>{1, 0, 0, 0, 8, 'F'}));
  EXPECT_EQ(TplBytesAt(r, 261, 6), (std::vector<int>{2, 0, 0, 0, 9, 'C'}));
  EXPECT_EQ(TplBytesAt(r, 521, 6), (std::vector<int>{3, 0, 0, 0, 5, 'T'}));
  EXPECT_EQ(TplBytesAt(r, 781, 3), (std::vector<int>{6, '1', '1'}));
  EXPECT_EQ(TplBytesAt(r, 1037, 2), (std::vector<int>{4, 'C'}));
  // The fifth byte is Lado, which follows IdRenglon without alignment padding.
  EXPECT_EQ(TplBytesAt(r, 1293, 5), (std::vector<int>{0xFE, 0xFF, 0xFF, 0x7F, 1}));
  EXPECT_EQ(TplBytesAt(r, 1298, 8), (std::vector<int>{0, 0, 0, 0, 0, 0, 0x29, 0x40}));  // 12.5
  EXPECT_EQ(TplBytesAt(r, 1343, 5), (std::vector<int>{1, 7, 0, 0, 0}));
  EXPECT_TRUE(TplZeroOutside(r, {{0, 1306}, {1343, 1348}}));
  const auto data = EncodeNodoCuenta(line);
  // The line record is the type byte followed by these 1,407 bytes, hence the substring from 1.
  EXPECT_EQ(std::string(data.begin(), data.end()), r.substr(1, 1407));
  EXPECT_EQ(DecodeLinea(EncodeLinea(line)), line);

  // A negative identifier must survive too: -5 is stored in two's complement as FB FF FF FF.
  const TNodoParticular detail{-5, "CAT01", "410101"};
  const std::string d = TplText(EncodeDetalle(detail));
  EXPECT_EQ(TplBytesAt(d, 0, 7), (std::vector<int>{2, 0xFB, 0xFF, 0xFF, 0xFF, 5, 'C'}));
  EXPECT_EQ(TplBytesAt(d, 261, 3), (std::vector<int>{6, '4', '1'}));
  // 11 is the type byte, 4 identifier bytes, a length byte and the 5 characters of "CAT01"; 268 is
  // 261 plus a length byte and 6 digits.
  EXPECT_TRUE(TplZeroOutside(d, {{0, 11}, {261, 268}}));
  EXPECT_EQ(DecodeDetalle(EncodeDetalle(detail)), detail);
}

// A length byte above its field's size reads the field's characters only;
// a text longer than the field is stored cut.
TEST(VoucherTemplateFile, LengthBytesReadNoFurtherThanTheirField) {
  struct Case {
    const char* Field;
    std::size_t Offset;
    std::size_t Max;
    int Type;
  };
  const Case cases[] = {
      {"description", 3, 246, 0},      {"detail text slot 5", 259 + 404, 100, 0}, {"prefix", 2380, 10, 0},
      {"operation text", 5, 255, 1},   {"general account", 781, 255, 1},          {"element code", 5, 255, 2},
      {"element account", 261, 255, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    TTemplateRecord r{};
    r[0] = static_cast<std::uint8_t>(c.Type);
    // With no zero after the type byte, a read past the field's end would return extra characters
    // instead of stopping by luck.
    for (std::size_t i = 1; i < r.size(); ++i) r[i] = 'x';
    // 255 exceeds the limits 246, 100 and 10; for the string[255] fields it is the exact full
    // length, the largest a length byte can state.
    r[c.Offset] = 255;
    std::string text;
    if (c.Type == 0) {
      const RegCabeceraComprobante h = DecodeCabecera(r);
      text = c.Offset == 3 ? h.Descripcion : c.Offset == 2380 ? h.Prefijo : h.Detalle[4];
    } else if (c.Type == 1) {
      const TNodoCuenta n = DecodeLinea(r);
      text = c.Offset == 5 ? n.TextoOperacion : n.CuentaGeneral;
    } else {
      const TNodoParticular d = DecodeDetalle(r);
      text = c.Offset == 5 ? d.Codigo : d.Cuenta;
    }
    EXPECT_EQ(text, std::string(c.Max, 'x'));
  }
  RegCabeceraComprobante h;
  h.Descripcion = std::string(300, 'd');
  // Twelve letters for a field of ten: K and L are dropped.
  h.Prefijo = "ABCDEFGHIJKL";
  const RegCabeceraComprobante back = DecodeCabecera(EncodeCabecera(h));
  EXPECT_EQ(back.Descripcion, std::string(246, 'd'));
  EXPECT_EQ(back.Prefijo, "ABCDEFGHIJ");
}

TEST(VoucherTemplateFile, RecordOrderAndDecoding) {
  TPlantillaComprobante p;
  p.Cabecera = TplSampleHeader();
  EXPECT_EQ(EncodePlantilla(p).size(), 2400u);  // no lines: the header alone

  p.Lineas = {TplSampleLine(10), TplSampleLine(20), TplSampleLine(30)};
  p.Lineas[1].IndiceAcumulado = 0;  // "General": no details
  p.Lineas[2].CuentaGeneral.clear();
  p.Lineas[2].DescripcionCuenta = "Cuenta Múltiple";
  p.Detalles = {{30, "A", "1"}, {10, "B", "2"}, {30, "C", "3"}, {99, "orphan", "4"}};
  const std::string bytes = EncodePlantilla(p);
  std::string types;
  // The byte at each multiple of 2,400 is a record's type; adding '0' turns it into a readable
  // digit.
  for (std::size_t at = 0; at < bytes.size(); at += 2400) types += static_cast<char>('0' + bytes[at]);
  EXPECT_EQ(types, "0121122");  // a detail of no line is not written

  TPlantillaComprobante back;
  DecodePlantilla(TplSpan(bytes), back);
  EXPECT_EQ(back.Cabecera, p.Cabecera);
  EXPECT_EQ(back.Lineas, p.Lineas);
  // Details come back grouped by line, so B now precedes A, while A and C keep their relative
  // order. A round trip therefore need not return the original Detalles order.
  EXPECT_EQ(back.Detalles, (std::vector<TNodoParticular>{{10, "B", "2"}, {30, "A", "1"}, {30, "C", "3"}}));

  // Importing adds the lines and details and keeps the header being edited;
  // a record of another type is skipped.
  TPlantillaComprobante editing;
  editing.Cabecera.Descripcion = "Otra";
  editing.Lineas = {TplSampleLine(1)};
  std::string withStranger = bytes;
  withStranger[2400] = 7;
  DecodePlantilla(TplSpan(withStranger), editing, true);
  EXPECT_EQ(editing.Cabecera.Descripcion, "Otra");
  EXPECT_EQ(editing.Lineas.size(), 3u);
  EXPECT_EQ(editing.Detalles.size(), 3u);
}

TEST(VoucherTemplateFile, AShortLastRecordIsAReadError) {
  TPlantillaComprobante p;
  p.Cabecera = TplSampleHeader();
  p.Lineas = {TplSampleLine(1)};
  const std::string whole = EncodePlantilla(p);
  // Two sizes cut the header itself, 3000 leaves 600 bytes of a second record, and 4799 lacks one
  // byte of two whole records.
  for (const std::size_t size : {std::size_t{1}, std::size_t{2399}, std::size_t{3000}, std::size_t{4799}}) {
    SCOPED_TRACE(size);
    // A fresh target per size, because records before the short one are applied even though the
    // call throws.
    TPlantillaComprobante back;
    EXPECT_THROW(DecodePlantilla(TplSpan(whole.substr(0, size)), back), TTemplateReadError);
  }
  TPlantillaComprobante empty;
  // Zero bytes is a multiple of 2,400, so an empty input is no error and adds nothing.
  DecodePlantilla({}, empty);
  EXPECT_TRUE(empty.Lineas.empty());
}

TEST(VoucherTemplateFile, SaveLoadListAndDelete) {
  os::testing::TTestFolder dir;
  const std::string folder = dir.Path() + "/";
  TPlantillaComprobante p;
  p.Cabecera = TplSampleHeader();
  p.Cabecera.TipoComprobante = kComprobanteVentas;
  p.Cabecera.Descripcion = "Ventas Contado";
  p.Lineas = {TplSampleLine(4)};
  p.Detalles = {{4, "01", "4101"}};
  const std::string file = TemplateFileName(folder, "Ventas Contado");
  EXPECT_EQ(file, folder + "Ventas Contado.CON");
  SaveTemplate(file, p);
  EXPECT_EQ(dir.ReadFile("Ventas Contado.CON"), EncodePlantilla(p));

  TPlantillaComprobante back;
  // Lines and details are appended, so loading into a template that already holds some would keep
  // both sets.
  LoadTemplate(file, back);
  EXPECT_EQ(back.Cabecera, p.Cabecera);
  EXPECT_EQ(back.Lineas, p.Lineas);
  EXPECT_EQ(back.Detalles, p.Detalles);

  // Saving again replaces the file whole and leaves nothing beside it.
  p.Lineas.clear();
  SaveTemplate(file, p);
  // The file shrinks from three records to one: with its line gone, the detail still in p.Detalles
  // is not written, and no tail of the longer file remains.
  EXPECT_EQ(dir.ReadFile("Ventas Contado.CON").size(), 2400u);

  TPlantillaComprobante other;
  other.Cabecera.TipoComprobante = kComprobanteCompras;
  other.Cabecera.Descripcion = "compras";
  SaveTemplate(folder + "compras.con", other);  // the mask takes any letter case
  dir.WriteFile("notas.txt", "x");
  // A folder whose name fits the mask must not be listed as a template.
  ASSERT_EQ(mkdir((dir / "carpeta.CON").c_str(), 0700), 0);

  const std::vector<TNodoFiles> all = ListTemplates(folder);
  ASSERT_EQ(all.size(), 2u);
  // Name order here puts capitals before small letters: "V" comes before "c".
  EXPECT_EQ(all[0].Archivo, "Ventas Contado.CON");
  EXPECT_EQ(TemplateListName(all[0].Archivo), "Ventas Contado");
  EXPECT_EQ(all[0].Descripcion, "Ventas Contado");
  EXPECT_EQ(all[0].Tipo, 2);
  EXPECT_EQ(all[0].FechaActualizacion, 46418.5);
  EXPECT_TRUE(all[0].Activo);
  EXPECT_EQ(all[1].Archivo, "compras.con");
  const std::vector<TNodoFiles> purchases = ListTemplates(folder, kComprobanteCompras);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0].Descripcion, "compras");
  EXPECT_TRUE(ListTemplates(folder, kComprobanteInventario).empty());

  EXPECT_TRUE(DeleteTemplate(folder + "compras.con"));
  EXPECT_EQ(ListTemplates(folder).size(), 1u);
  // A folder that does not exist gives an empty list, not a read error.
  EXPECT_TRUE(ListTemplates(folder + "missing/").empty());

  // A file shorter than one record cannot be listed or loaded.
  dir.WriteFile("corto.CON", std::string(100, '\0'));
  // One short file makes the whole listing throw, even though the other template is readable.
  EXPECT_THROW(ListTemplates(folder), TTemplateReadError);
  TPlantillaComprobante shortOne;
  EXPECT_THROW(LoadTemplate(folder + "corto.CON", shortOne), TTemplateReadError);
  EXPECT_THROW(LoadTemplate(folder + "nada.CON", shortOne), TTemplateReadError);
}

// Fails the Nth write, sync or rename of the file system with EIO.
class TTplFailingStep : public os::TFileSystem {
 public:
  // Installs itself for the whole process and remembers the previous file system; the destructor
  // puts that one back, so instances must be destroyed in reverse order.
  explicit TTplFailingStep(int FailAt) : FFailAt(FailAt) { FPrevious = os::SetFileSystem(this); }
  ~TTplFailingStep() override { os::SetFileSystem(FPrevious); }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    return Due() ? Fail() : os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int FSync(int fd) override { return Due() ? Fail() : os::DefaultFileSystem().FSync(fd); }
  int RenameReplace(const char* from, const char* to) override {
    return Due() ? Fail() : os::DefaultFileSystem().RenameReplace(from, to);
  }
  int LinkDescriptor(int fd, const char* to) override {
    return Due() ? Fail() : os::DefaultFileSystem().LinkDescriptor(fd, to);
  }
  int Steps() const { return FSteps; }

 private:
  // Counts before comparing, so steps are numbered from 1 and a FailAt of 0 fails none. Just the
  // one step fails; later calls go through and are still counted.
  bool Due() { return ++FSteps == FFailAt; }
  // Follows the system call convention: -1 with the reason in errno.
  static int Fail() {
    errno = EIO;
    return -1;
  }
  int FFailAt;
  int FSteps = 0;
  os::TFileSystem* FPrevious = nullptr;
};

// A save that fails at any step shows its message and leaves the old
// template as it was, with nothing left beside it.
TEST(VoucherTemplateFile, AFailedSaveLeavesTheOldTemplate) {
  os::testing::TTestFolder dir;
  const std::string folder = dir.Path() + "/";
  TPlantillaComprobante p;
  p.Cabecera.Descripcion = "x";
  SaveTemplate(folder + "x.CON", p);
  const std::string before = dir.ReadFile("x.CON");
  p.Lineas = {TplSampleLine(1), TplSampleLine(2)};
  int steps = 0;
  {
    // A dry run that counts the steps of a successful save, so the loop below follows the save if
    // its number of steps changes.
    TTplFailingStep counter(0);
    SaveTemplate(folder + "x.CON", p);
    steps = counter.Steps();
  }
  // Guards the loop: with no steps counted it would not run and the test would pass without
  // checking a failure.
  ASSERT_GE(steps, 3);
  // Puts back a header-only template, different from p, so that a failed save which still changed
  // the file would show.
  SaveTemplate(folder + "x.CON", TPlantillaComprobante{RegCabeceraComprobante{}, {}, {}});
  const std::string old = dir.ReadFile("x.CON");
  for (int failAt = 1; failAt <= steps; ++failAt) {
    SCOPED_TRACE(failAt);
    try {
      // Declared inside the try so that unwinding restores the real file system before the checks
      // read the folder.
      TTplFailingStep failing(failAt);
      SaveTemplate(folder + "x.CON", p);
      ADD_FAILURE() << "the save went through";
    } catch (const TTemplateWriteError& e) {
      EXPECT_EQ(e.Message(), "El comprobante no puede ser guardado");
    }
    EXPECT_EQ(dir.ReadFile("x.CON"), old);
    EXPECT_EQ(ListTemplates(folder).size(), 1u);
    // Looked up by its exact name, because a name ending in ".nuevo" does not match "*.CON" and
    // the listing would miss it.
    EXPECT_FALSE(os::FileExists(dir / "x.CON.nuevo"));
  }
  EXPECT_NE(before, old);
  EXPECT_THROW(SaveTemplate(folder + "missing/x.CON", p), TTemplateWriteError);
}

TEST(VoucherTemplateFile, PostedUpToDates) {
  struct Case {
    int Kind;
    double Date;
  };
  // 46053 is 31/01/2026.
  const Case files[] = {{kComprobanteVentas, 46053}, {kComprobanteVentas, 46040}, {kComprobanteCompras, 0},
                        {kComprobanteInventario, 46100}, {kComprobanteCxC, 46100}, {kComprobanteCxP, 46100},
                        {kComprobanteCajaChica, 46100}};
  os::testing::TTestFolder dir;
  const std::string folder = dir.Path() + "/";
  EXPECT_EQ(ReadFechasContabilizadas(folder).Ventas, 0);
  int n = 0;
  for (const Case& c : files) {
    TPlantillaComprobante p;
    p.Cabecera.TipoComprobante = c.Kind;
    p.Cabecera.FechaActualizacion = c.Date;
    p.Cabecera.Activo = false;  // the flag does not matter
    // The counter gives the files distinct names, t0.CON to t6.CON; a repeated name would replace
    // an earlier template.
    SaveTemplate(folder + "t" + std::to_string(n++) + ".CON", p);
  }
  const TFechasContabilizadas fechas = ReadFechasContabilizadas(folder);
  EXPECT_EQ(fechas.Ventas, 46053);
  EXPECT_EQ(fechas.Compras, 0);
  struct Ask {
    int Kind;
    double Date;
    bool Posted;
  };
  // 46053.75 is 18:00 on the posted day and still counts as posted, while 46054, the next day,
  // does not. Purchases have date 0, so even the earlier 46000 is not posted.
  const Ask asks[] = {{kComprobanteVentas, 46053, true},   {kComprobanteVentas, 46053.75, true},
                      {kComprobanteVentas, 46000, true},   {kComprobanteVentas, 46054, false},
                      {kComprobanteCompras, 46000, false}, {kComprobanteInventario, 46000, false},
                      {kComprobanteCxC, 46000, false}};
  for (const Ask& a : asks) {
    SCOPED_TRACE(std::to_string(a.Kind) + " " + std::to_string(a.Date));
    EXPECT_EQ(YaContabilizado(fechas, a.Kind, a.Date), a.Posted);
  }
  TFechasContabilizadas purchases;
  purchases.Compras = 46053;
  EXPECT_TRUE(YaContabilizado(purchases, kComprobanteCompras, 46053));
  // The two dates are independent: a purchases date says nothing about sales.
  EXPECT_FALSE(YaContabilizado(purchases, kComprobanteVentas, 46000));
}

TEST(VoucherTemplateFile, KindNames) {
  EXPECT_EQ(TemplateKindName(0), "Inventario");
  EXPECT_EQ(TemplateKindName(3), "Cuentas x Cobrar");
  EXPECT_EQ(TemplateKindName(5), "Caja Chica");
  // The first value past either end of 0..5 gives an empty name instead of reading outside the
  // table.
  EXPECT_EQ(TemplateKindName(6), "");
  EXPECT_EQ(TemplateKindName(-1), "");
}

}  // namespace
}  // namespace tarvel::maintenance
