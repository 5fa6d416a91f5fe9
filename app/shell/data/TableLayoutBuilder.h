/*
 * Turns chained calls into table layouts: a Table gathers fields and indexes in its L in call
 * order, and the finished L is copied out at the end of the chain. Around it stand functions for
 * layouts that several tables have in common, which take a base name and, where the field names
 * differ in their start, a prefix. RetentionTable extends the layout that CodeTable returns
 * instead of starting a chain. The Add functions append to a vector passed by reference. Names are
 * not checked here, so the spelling of a field and of the indexes over it must be kept in step by
 * hand.
 */
#pragma once
// The builder the table registry's files (TableLayouts*.cpp) describe their
// tables with, and the field sets several tables share. Only those files
// include it.

#include "app/shell/data/TableLayouts.h"

namespace tarvel::shell::layouts {

using data::ftAutoInc;
using data::ftBlob;
using data::ftBoolean;
using data::ftCurrency;
using data::ftDate;
using data::ftDateTime;
using data::ftFloat;
using data::ftGraphic;
using data::ftInteger;
using data::ftMemo;
using data::ftSmallint;
using data::ftString;
using data::ixCaseInsensitive;
using data::ixPrimary;
using data::ixUnique;

// Plain primary key, used here for autoincrement numbers, where letter case has no meaning.
inline constexpr std::uint8_t kPrimary = ixPrimary | ixUnique;
// For keys made of text: codes that differ only in case, such as "ab1" and "AB1", count as the
// same key, so the second is a duplicate.
inline constexpr std::uint8_t kPrimaryCI = ixPrimary | ixUnique | ixCaseInsensitive;

// A small builder so that each table reads as its field list.
class Table {
 public:
  // Folder and Suffixed have no later setter, so they must be right here; Installed keeps the
  // default of TTableLayout unless NotInstalled is called.
  Table(std::string BaseName, TTableFolder Folder, bool Suffixed = false) {
    L.BaseName = std::move(BaseName);
    L.Folder = Folder;
    L.Suffixed = Suffixed;
  }
  // Meant for string fields, the type that needs a length. Returning the same object lets the
  // calls chain, and their order becomes the field order.
  Table& S(const std::string& Name, int Size, bool Required = false) {
    L.Fields.push_back({Name, ftString, Size, Required});
    return *this;
  }
  // Stores size 0, which suits types whose length is fixed or open; a string field goes through S,
  // or through Many with a size.
  Table& F(const std::string& Name, data::TFieldType Type, bool Required = false) {
    L.Fields.push_back({Name, Type, 0, Required});
    return *this;
  }
  // Several fields of one type.
  Table& Many(data::TFieldType Type, std::initializer_list<const char*> Names, int Size = 0) {
    // One Size serves the whole list and none of the fields is required. A string list must
    // therefore pass its length after the names, as UsersTable does with 250; a field that must be
    // filled needs its own S or F call.
    for (const char* n : Names) L.Fields.push_back({n, Type, Size, false});
    return *this;
  }
  // Fields is a list separated by semicolons, the leading field first, as in "Nombre;Code".
  // Options 0 gives an ordinary index that allows duplicates and minds case. The layouts below
  // leave Name empty for the primary index and name the others.
  Table& I(const std::string& Name, const std::string& Fields, std::uint8_t Options = 0) {
    L.Indexes.push_back({Name, Fields, Options});
    return *this;
  }
  Table& NotInstalled() {
    L.Installed = false;
    return *this;
  }
  // Public so that a chain can end in .L. The chain runs on a temporary Table that dies with the
  // statement, so L has to be returned by value, as the functions below do; a reference kept to it
  // would dangle.
  TTableLayout L;
};

// The field configuration table of a master table (one row per field of
// the master, found by FS_CAMPO).
inline TTableLayout FieldConfigTable(const std::string& BaseName) {
  // FS_CAMPO is required because it is the whole primary key. As the key ignores case, a master's
  // field has one row however its name is written.
  return Table(BaseName, TTableFolder::Config)
      .S("FS_CAMPO", 60, true)
      .S("FS_TITULO", 60)
      .S("FS_MENSAJE", 100)
      .S("FS_TIPO", 20)
      .F("FS_MODIFICABLE", ftBoolean)
      .F("FS_LONGITUD", ftInteger)
      .F("FS_DECIMAL", ftInteger)
      .F("FS_FIJO", ftBoolean)
      .F("FS_INFOTITLE", ftBoolean)
      .F("FS_EDITPRESENTA", ftBoolean)
      .F("FS_EDIT", ftBoolean)
      .F("FS_TRUNCPRESENTA", ftBoolean)
      .S("FS_LOOKUPFILE", 60)
      .S("FS_LOOKUPFIELD", 60)
      .S("FS_LOOKUPORDER", 250)
      .S("FS_LOOKUPFILTER", 250)
      .S("FS_LOOKUPINDEX", 60)
      .I("", "FS_CAMPO", kPrimaryCI)
      .L;
}

// Receivables and payables share their field suffixes behind "FCC_" or
// "FCP_".
inline TTableLayout AccountsTable(const std::string& BaseName, const std::string& P) {
  // P must bring its own underscore, since it is joined directly: with "FCC_" the first named
  // index is FCC_KEYPAGOSFACT over "FCC_RESPONSABLE;FCC_NUMERO2;FCC_TIPOTRANSACCION". The named
  // indexes all lead with RESPONSABLE, so a search through them starts from the party, and none is
  // unique, so a document may have several rows. KEYAPARTADOS covers the same fields as
  // KEYPAGOSFACT but ignores case, so the two are not interchangeable.
  return Table(BaseName, TTableFolder::History)
      .F(P + "AUTOINCREMENT", ftAutoInc)
      .S(P + "RESPONSABLE", 20)
      .S(P + "NUMERO2", 20)
      .S(P + "CODIGOUNICO", 20)
      .F(P + "TIPOTRANSACCION", ftInteger)
      .S(P + "DOCUMENTOORIGEN", 20)
      .F(P + "MONTODOCUMENTO", ftCurrency)
      .F(P + "SALDODOCUMENTO", ftCurrency)
      .F(P + "SALDOMONEDAEXT", ftCurrency)
      .F(P + "MONTOMONEDAEXT", ftCurrency)
      .F(P + "MONTOORIGINAL", ftCurrency)
      .S(P + "DESCRIPCIONMOV", 100)
      .F(P + "FORMAPAGO", ftBlob)
      .F(P + "FECHAEMISION", ftDate)
      .F(P + "FECHALIBRO", ftDate)
      .F(P + "MONEDA", ftInteger)
      .F(P + "FACTORCAMBIO", ftFloat)
      .F(P + "USUARIO", ftInteger)
      .S(P + "TIPOOPERACION", 10)
      .S(P + "NROVENDEDOR", 30)
      .S(P + "CODAUTORIZADO", 30)
      .F(P + "ESCHEQUEDEVUELTO", ftBoolean)
      .S(P + "ULTABONODCTO", 10)
      .F(P + "CONVERTED", ftBoolean)
      .F(P + "VIENEDE", ftInteger)
      .F(P + "BASEIMPONIBLE", ftCurrency)
      .F(P + "BASEIMPONIBLE2", ftCurrency)
      .F(P + "MTOIMPUESTO1", ftCurrency)
      .F(P + "MTOIMPUESTO2", ftCurrency)
      .F(P + "MTOCOMISION", ftCurrency)
      // the party's code, a retention's amounts (the accounting vouchers read them)
      .S(P + "CODIGO", 30)
      .F(P + "MONTORETENCION", ftCurrency)
      .F(P + "SUSTRAENDO", ftCurrency)
      .I("", P + "AUTOINCREMENT", kPrimary)
      .I(P + "KEYPAGOSFACT", P + "RESPONSABLE;" + P + "NUMERO2;" + P + "TIPOTRANSACCION")
      .I(P + "KEYCIERRE", P + "RESPONSABLE;" + P + "CODIGOUNICO")
      .I(P + "KEYTIPO", P + "RESPONSABLE;" + P + "TIPOTRANSACCION")
      .I(P + "KEYNUMERO2", P + "RESPONSABLE;" + P + "NUMERO2")
      // a lay-away's receivables: client, document, kind (10 the document, 11 its payments)
      .I(P + "KEYAPARTADOS", P + "RESPONSABLE;" + P + "NUMERO2;" + P + "TIPOTRANSACCION", ixCaseInsensitive)
      .I(P + "KEYFECHA", P + "RESPONSABLE;" + P + "FECHAEMISION")
      .L;
}

// Operation lines (sales, purchases, inventory). FDI_SERIALNUMBER is the
// line's number within its operation (it links its parts and serials).
inline TTableLayout LinesTable(const std::string& BaseName) {
  // FDI_AUTOINCREMENT numbers the line itself, while FDI_OPERACION_AUTOINCREMENT is a plain
  // integer because it repeats for the lines of one operation. KEYDELETE and KEYINFO lead with it,
  // which keeps those lines together, and then order them by document or by status. The "FDI_"
  // names are fixed, so tables built here differ in BaseName alone.
  return Table(BaseName, TTableFolder::History)
      .F("FDI_AUTOINCREMENT", ftAutoInc)
      .F("FDI_OPERACION_AUTOINCREMENT", ftInteger)
      .S("FDI_DOCUMENTO", 20)
      .F("FDI_TIPOOPERACION", ftInteger)
      .S("FDI_CODIGO", 50)
      .S("FDI_DESCRIPCION", 100)
      .F("FDI_CANTIDAD", ftFloat)
      .F("FDI_COSTOOPERACION", ftCurrency)
      .F("FDI_STATUS", ftInteger)
      .F("FDI_DETALLECOSTOSIMPORTACION", ftBlob)
      .F("FDI_DETALLEPLANILLAIMPORTACION", ftBlob)
      .F("FDI_VISIBLE", ftBoolean)
      .F("FDI_CANTIDADPENDIENTE", ftFloat)
      .F("FDI_UNDDESCARGA", ftFloat)
      .F("FDI_UNDDETALLADA", ftBoolean)
      .F("FDI_SERIALNUMBER", ftInteger)
      .F("FDI_LINEA", ftInteger)
      .Many(ftBoolean, {"FDI_USASERIALES", "FDI_PARTESUSANSERIALES", "FDI_EXISTEDETALLEDECOSTOS",
                        "FDI_EXISTEDETALLEIMPORTACION", "FDI_DECIMALES", "FDI_DECIMALESPEN", "FDI_NEWLOTE",
                        "FDI_USADEPOSITOS"})
      .Many(ftCurrency, {"FDI_COSTO", "FDI_FACTORCAMBIO", "FDI_PRECIOSINDESCUENTO", "FDI_DESCUENTOPARCIAL",
                         "FDI_PRECIOCONDESCUENTO", "FDI_MONTOIMPUESTO1", "FDI_MONTOIMPUESTO1DCTO",
                         "FDI_MONTOIMPUESTO2", "FDI_PRECIODEVENTA", "FDI_PRECIODEVENTADCTO",
                         "FDI_ALICUOTAFLETEOTROS"})
      .Many(ftInteger, {"FDI_DEPOSITOSOURCE", "FDI_DEPOSITOTARGET", "FDI_LOTERANDOM", "FDI_ORIGENPRICE",
                        "FDI_DESCRIPCIONOFERTA", "FDI_AUTORIZADO", "FDI_CLASIFICACION", "FDI_USER", "FDI_MONEDA"})
      .S("FDI_LOTE", 42)
      .F("FDI_FECHAOPERACION", ftDate)
      .S("FDI_DOCUMENTOORIGEN", 20)
      .S("FDI_CLIENTEPROVEEDOR", 30)
      .F("FDI_FECHALIBRO", ftDate)
      .S("FDI_VENDEDORASIGNADO", 30)
      .S("FDI_CTOCOSTOSTR", 20)
      .F("FDI_COSTODEVENTAS", ftCurrency)
      .F("FDI_PORCENTDESCUENTO1", ftFloat)
      .F("FDI_PORCENTDESCUENTO2", ftFloat)
      // the voiding of documents: the line's memo, sale amounts and origin
      .F("FDI_MEMODETALLE", ftMemo)
      .F("FDI_UNDCAPACIDAD", ftFloat)
      .F("FDI_MONTOCOMISION", ftCurrency)
      .F("FDI_TIPODOCUMENTOORIGEN", ftInteger)
      .F("FDI_STATUSDOCUMENTOORIGEN", ftInteger)
      .I("", "FDI_AUTOINCREMENT", kPrimary)
      .I("FDI_KEYDELETE", "FDI_OPERACION_AUTOINCREMENT;FDI_DOCUMENTO")
      .I("FDI_KEYINFO", "FDI_OPERACION_AUTOINCREMENT;FDI_STATUS")
      .I("FDI_KEYPLANILLA", "FDI_AUTOINCREMENT;FDI_CODIGO")
      .L;
}

// A master or reference table known so far only by its code and name:
// Prefix + "CODIGO" (primary) and Prefix + "DESCRIPCION".
inline TTableLayout CodeTable(const std::string& BaseName, const std::string& Prefix,
                       TTableFolder Folder = TTableFolder::Data, bool Suffixed = false) {
  // The code is required as it is the entire primary key; the description may stay empty. Prefix
  // is joined as given, including any underscore.
  return Table(BaseName, Folder, Suffixed)
      .S(Prefix + "CODIGO", 30, true)
      .S(Prefix + "DESCRIPCION", 100)
      .I("", Prefix + "CODIGO", kPrimaryCI)
      .L;
}

// The retentions of clients or suppliers: a code table with the fields
// the voiding of documents edits and its index by client and document.
inline TTableLayout RetentionTable(const std::string& BaseName, const std::string& P) {
  // Brings P + "CODIGO", P + "DESCRIPCION" and the unnamed primary index on the code, so these
  // must not be added again below. The folder is passed because CodeTable would otherwise choose
  // Data.
  TTableLayout t = CodeTable(BaseName, P, TTableFolder::History);
  // The chain has already ended in a plain TTableLayout, so fields are pushed directly as name,
  // type, size and required; types without a length give 0.
  t.Fields.push_back({P + "RESPONSABLE", ftString, 30, false});
  t.Fields.push_back({P + "NUMERO2", ftString, 20, false});
  t.Fields.push_back({P + "DOCUMENTOORIGEN", ftString, 20, false});
  t.Fields.push_back({P + "TIPOTRANSACCION", ftInteger, 0, false});
  t.Fields.push_back({P + "DESCRIPCIONMOV", ftString, 100, false});
  t.Fields.push_back({P + "MONTODOCUMENTO", ftCurrency, 0, false});
  t.Fields.push_back({P + "PORCENTAJE", ftFloat, 0, false});
  // the retained amount, its dates, type and the filters the reports apply
  t.Fields.push_back({P + "MONTORETENCION", ftCurrency, 0, false});
  t.Fields.push_back({P + "SUSTRAENDO", ftCurrency, 0, false});
  t.Fields.push_back({P + "MONTOMONEDAEXT", ftCurrency, 0, false});
  t.Fields.push_back({P + "FECHAEMISION", ftDate, 0, false});
  t.Fields.push_back({P + "FECHALIBRO", ftDate, 0, false});
  t.Fields.push_back({P + "MONEDA", ftInteger, 0, false});
  t.Fields.push_back({P + "FACTORCAMBIO", ftFloat, 0, false});
  t.Fields.push_back({P + "USUARIO", ftInteger, 0, false});
  t.Fields.push_back({P + "TIPOOPERACION", ftString, 10, false});
  t.Fields.push_back({P + "NROVENDEDOR", ftString, 30, false});
  t.Fields.push_back({P + "CODAUTORIZADO", ftString, 30, false});
  // true an ordinary retention, false a retention of the first tax
  t.Fields.push_back({P + "ESRETENCION", ftBoolean, 0, false});
  t.Fields.push_back({P + "CODERETENCION", ftString, 10, false});
  t.Fields.push_back({P + "VIENEDE", ftInteger, 0, false});
  t.Fields.push_back({P + "BASEIMPONIBLE", ftCurrency, 0, false});
  t.Fields.push_back({P + "BASEIMPONIBLE2", ftCurrency, 0, false});
  t.Fields.push_back({P + "MTOIMPUESTO1", ftCurrency, 0, false});
  t.Fields.push_back({P + "MTOIMPUESTO2", ftCurrency, 0, false});
  // Options 0 leaves both indexes open to duplicates, so one document can carry several
  // retentions; uniqueness rests on the code alone.
  t.Indexes.push_back({P + "KEYNUMERO2", P + "RESPONSABLE;" + P + "NUMERO2", 0});
  t.Indexes.push_back({P + "KEYFECHA", P + "RESPONSABLE;" + P + "FECHAEMISION", 0});
  return t;
}

// The users table and the profile tables, which have the same fields.
inline TTableLayout UsersTable(const std::string& BaseName) {
  // The primary key joins Nombre and Code, and Code counts up by itself, so equal names do not
  // collide there. Because that key leads with Nombre, the separate CODIGO index serves a search
  // by Code alone. CLAVE is unique without regard to case. These field names carry no prefix, and
  // "FechaCreación" holds an accented letter, so saving this header in another encoding would
  // change the name's bytes. MASTER must repeat the spelling of Usuario_Princial.
  return Table(BaseName, TTableFolder::Data)
      .S("Nombre", 40, true)
      .F("Code", ftAutoInc)
      .S("Descripcion", 40)
      .S("Ubicacion", 40)
      .F("FechaCreación", ftDate)
      .F("FechaCaduca", ftDate)
      .S("Email", 60)
      .S("Clave", 40, true)
      .F("Status", ftSmallint)
      .S("Horario", 250)
      .S("Jornada", 250)
      .F("AccesoUsuario", ftBoolean)
      .F("ActivarSonido", ftBoolean)
      .Many(ftBlob, {"NameMenuADM", "NameMenuVenta", "NameMenuCompra", "NameMenuBanco",
                     "NameMenuProdu", "NameMenuTaller", "Calendario"})
      .Many(ftBoolean, {"AccesoAdm", "AccesoVtas", "AccesoCompras", "AccesoBancos", "AccesoTaller",
                        "AccesoProduc", "ModificaEstadistica", "ActivarSombra", "Activar3D",
                        "AllowSystem"})
      .F("FlagTransaccion", ftBlob)
      .S("ArrayPrecios", 20)
      .F("FlagMonedas", ftBoolean)
      .F("LoadAllTransaction", ftBoolean)
      .S("DirectorioHtml1", 150)
      .S("DirectorioHtml2", 150)
      .F("ForcePreview", ftBoolean)
      .F("HidePrinter", ftBoolean)
      .F("PrinterSetup", ftBoolean)
      .S("BoldEncabezados", 10)
      .F("ActiveMonedas", ftBoolean)
      .F("LastUpdateFactor", ftDate)
      .Many(ftString, {"Directorio_Datos", "Directorio_Historia", "Directorio_Sistema",
                       "Directorio_Formas", "Directorio_Formatos", "Directorio_Reportes",
                       "Directorio_Local"},
            250)
      .S("Grupo", 50)
      .S("Directorio_Contabilidad", 250)
      .S("Code_Empresa", 30)
      .S("Usuario_Princial", 10)
      .S("Directorio_Manager", 250)
      .F("AccesoRestaurant", ftBoolean)
      .Many(ftBlob, {"NameMenuRestaurant", "NameMenuRestPOS"})
      .F("StatusPOS", ftSmallint)
      .F("FlagTranRestaurant", ftBlob)
      .F("StatusRep", ftSmallint)
      .S("Telefonos", 60)
      .F("Limite", ftCurrency)
      .F("MensajesDeTexto", ftBoolean)
      .S("Code_Caja", 10)
      .F("AccesoHotel", ftBoolean)
      .F("EnabledEmail", ftBoolean)
      .I("", "Nombre;Code", kPrimaryCI)
      .I("CLAVE", "Clave", ixUnique | ixCaseInsensitive)
      .I("CODIGO", "Code", ixUnique | ixCaseInsensitive)
      .I("MASTER", "Usuario_Princial")
      .L;
}

// The tables of each part of the company, appended in the registry's order.
void AddSystemTables(std::vector<TTableLayout>& t);
// Since the layouts share one growing vector, a pointer or reference to an element taken before
// one of these calls may be invalid after it.
void AddInventoryTables(std::vector<TTableLayout>& t);
void AddBankTables(std::vector<TTableLayout>& t);
void AddClientTables(std::vector<TTableLayout>& t);
void AddSupplierTables(std::vector<TTableLayout>& t);
void AddOperationTables(std::vector<TTableLayout>& t);
void AddConfigurationTables(std::vector<TTableLayout>& t);

}  // namespace tarvel::shell::layouts
