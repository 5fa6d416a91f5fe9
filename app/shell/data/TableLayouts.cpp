#include "app/shell/data/TableLayouts.h"

#include "app/shell/core/ShellSettings.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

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

constexpr std::uint8_t kPrimary = ixPrimary | ixUnique;
constexpr std::uint8_t kPrimaryCI = ixPrimary | ixUnique | ixCaseInsensitive;

// A small builder so that each table reads as its field list.
class Table {
 public:
  Table(std::string BaseName, TTableFolder Folder, bool Suffixed = false) {
    L.BaseName = std::move(BaseName);
    L.Folder = Folder;
    L.Suffixed = Suffixed;
  }
  Table& S(const std::string& Name, int Size, bool Required = false) {
    L.Fields.push_back({Name, ftString, Size, Required});
    return *this;
  }
  Table& F(const std::string& Name, data::TFieldType Type, bool Required = false) {
    L.Fields.push_back({Name, Type, 0, Required});
    return *this;
  }
  // Several fields of one type.
  Table& Many(data::TFieldType Type, std::initializer_list<const char*> Names, int Size = 0) {
    for (const char* n : Names) L.Fields.push_back({n, Type, Size, false});
    return *this;
  }
  Table& I(const std::string& Name, const std::string& Fields, std::uint8_t Options = 0) {
    L.Indexes.push_back({Name, Fields, Options});
    return *this;
  }
  Table& NotInstalled() {
    L.Installed = false;
    return *this;
  }
  TTableLayout L;
};

// The field configuration table of a master table (one row per field of
// the master, found by FS_CAMPO).
TTableLayout FieldConfigTable(const std::string& BaseName) {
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
TTableLayout AccountsTable(const std::string& BaseName, const std::string& P) {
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
      .F(P + "MONTOORIGINAL", ftCurrency)
      .S(P + "DESCRIPCIONMOV", 100)
      .F(P + "FORMAPAGO", ftBlob)
      .I("", P + "AUTOINCREMENT", kPrimary)
      .I(P + "KEYPAGOSFACT", P + "RESPONSABLE;" + P + "NUMERO2;" + P + "TIPOTRANSACCION")
      .I(P + "KEYCIERRE", P + "RESPONSABLE;" + P + "CODIGOUNICO")
      .I(P + "KEYTIPO", P + "RESPONSABLE;" + P + "TIPOTRANSACCION")
      .I(P + "KEYNUMERO2", P + "RESPONSABLE;" + P + "NUMERO2")
      .L;
}

// Operation lines (sales, purchases, inventory).
TTableLayout LinesTable(const std::string& BaseName) {
  return Table(BaseName, TTableFolder::History)
      .F("FDI_AUTOINCREMENT", ftAutoInc)
      .F("FDI_OPERACIONAUTOINCREMENT", ftInteger)
      .S("FDI_DOCUMENTO", 20)
      .F("FDI_TIPOOPERACION", ftInteger)
      .S("FDI_CODIGO", 50)
      .S("FDI_DESCRIPCION", 100)
      .F("FDI_CANTIDAD", ftFloat)
      .F("FDI_COSTOOPERACION", ftCurrency)
      .F("FDI_STATUS", ftSmallint)
      .F("FDI_DETALLECOSTOSIMPORTACION", ftBlob)
      .I("", "FDI_AUTOINCREMENT", kPrimary)
      .I("FDI_KEYDELETE", "FDI_OPERACIONAUTOINCREMENT;FDI_DOCUMENTO")
      .I("FDI_KEYINFO", "FDI_OPERACIONAUTOINCREMENT")
      .L;
}

// A master or reference table known so far only by its code and name:
// Prefix + "CODIGO" (primary) and Prefix + "DESCRIPCION".
TTableLayout CodeTable(const std::string& BaseName, const std::string& Prefix,
                       TTableFolder Folder = TTableFolder::Data, bool Suffixed = false) {
  return Table(BaseName, Folder, Suffixed)
      .S(Prefix + "CODIGO", 30, true)
      .S(Prefix + "DESCRIPCION", 100)
      .I("", Prefix + "CODIGO", kPrimaryCI)
      .L;
}

// The users table and the profile tables, which have the same fields.
TTableLayout UsersTable(const std::string& BaseName) {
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

std::vector<TTableLayout> MakeLayouts() {
  std::vector<TTableLayout> t;

  // ---- the central data module's system tables (data folder)
  t.push_back(UsersTable("SUsuarios"));
  // Profiles: the same fields and indexes; the installation makes an empty
  // one in the data folder, where profile export starts.
  t.push_back(UsersTable("SPerfiles"));

  t.push_back(Table("SFixed", TTableFolder::Data, true)
                  .S("FX_TIPO", 1, true)
                  .S("FX_CODIGO", 50, true)
                  .F("FX_COSTOS", ftBlob)
                  .F("FX_ESTADISTICA", ftBlob)
                  .Many(ftFloat, {"FX_EXISTENCIA", "FX_EXISTENCIADETALLADA", "FX_EXISTENCIAORDENCOMPRA",
                                  "FX_EXISTENCIAPEDIDO", "FX_EXISTENCIAAPARTADA", "FX_EXISTENCIAMINIMA",
                                  "FX_EXISTENCIAMAXIMA"})
                  .F("FX_DIASENTREGA", ftInteger)
                  .F("FX_COMPRASANO", ftFloat)
                  .Many(ftCurrency, {"FX_COSTOINICIALINV", "FX_SALDOADELANTOEXT", "FX_SALDOADELANTO",
                                     "FX_SALDOMONEDAEXT", "FX_SALDO"})
                  .F("FX_ULTIMOCORTE", ftDate)
                  .I("", "FX_TIPO;FX_CODIGO", kPrimaryCI)
                  .L);

  {
    Table s("SSistema", TTableFolder::Data);
    s.S("DUMMYKEY", 10)
        .S("SERIECREADAPOR", 40)
        .Many(ftInteger, {"NO_FACTURA", "NO_DEVOLUCION", "NO_NOTASDEBITO", "NO_NOTAENTREGA",
                          "NO_CONSTANCIARETENCION", "NO_CONTROL", "NO_PRESUPUESTO", "NO_FACTURALOTE",
                          "NO_PEDIDO", "NO_APARTADO", "NO_ORDENCOMPRA", "NO_ORDENSERVICIO"})
        .S("NO_ESTABLECIMIENTO", 7)
        .Many(ftString, {"NO_TIPOFACTURA", "NO_TIPONCREDITO", "NO_TIPONDEBITO", "NO_TIPONOTAENTREGA",
                         "NO_TIPORETENCION"},
              2)
        .Many(ftInteger, {"NO_RANGOFACTURAINIT", "NO_RANGOFACTURAFIN", "NO_RANGONCREDITOINI",
                          "NO_RANGONCREDITOFIN", "NO_RANGONDEBITOINI", "NO_RANGONDEBITOFIN",
                          "NO_RANGONENTREGAINI", "NO_RANGONENTREGAFIN", "NO_RANGORETENCIONINI",
                          "NO_RANGORETENCIONFIN", "NO_RANGODIAS"})
        .F("NO_IGUALARTRASLADOS", ftBoolean)
        .Many(ftString, {"NOMBRE_PRECIO1", "NOMBRE_PRECIO2", "NOMBRE_PRECIO3", "NOMBRE_PRECIO4",
                         "NOMBRE_PRECIO5", "NOMBRE_PRECIO6"},
              20)
        .S("MONEDA_DEFECTO", 10)
        .S("IDENTIDADFISCAL1", 20)
        .S("IDENTIDADFISCAL2", 20)
        .F("ACTIVAR_IMPUESTO1", ftBoolean)
        .S("IMPUESTO1", 20)
        .F("MTO_IMPUESTO1", ftCurrency)
        .F("MTO_IMPUESTO1P", ftBoolean)
        .F("CONTRIBUYENTE_ESPECIAL", ftBoolean)
        .F("UNASOLARETENCION", ftBoolean)
        .F("SUMARFLETEIMP1VENTAS", ftBoolean)
        .F("SUMARFLETEIMP1COMPRAS", ftBoolean)
        .F("ACTIVAR_IMPUESTO2", ftBoolean)
        .S("IMPUESTO2", 20)
        .F("MTO_IMPUESTO2", ftCurrency)
        .F("MTO_IMPUESTO2P", ftBoolean)
        .F("SUMARFLETEIMP2VENTAS", ftBoolean)
        .F("SUMARFLETEIMP2COMPRAS", ftBoolean)
        .F("UTILIDADENPORCENTAJE", ftBoolean)
        .F("DECIMALESXDEFECTO", ftSmallint)
        .F("DECIMALES_CANTIDAD", ftSmallint)
        .F("UTILIZARCTMOSVENTAS", ftBoolean)
        .F("COMISIONVENTASAFTERCANCEL", ftBoolean)
        .F("AJUSTEDETALLADO", ftBoolean)
        .F("SERIALESXDEPOSITO", ftBoolean)
        .Many(ftBoolean, {"AUTOCODECATEGORIA", "AUTOCODEINVENTARIO", "AUTOCODEZONA", "AUTOCODECLIENTE",
                          "AUTOCODEVENDEDOR", "AUTOCODEPROVEEDOR", "AUTOCODECONCEPTO", "AUTOCODEBENEFICIARIO",
                          "FILLCODECATEGORIA", "FILLCODEINVENTARIO", "FILLCODEZONA", "FILLCODECLIENTE",
                          "FILLCODEVENDEDOR", "FILLCODEPROVEEDOR", "FILLCODECONCEPTO", "FILLCODEBENEFICIARIO"})
        .Many(ftString, {"ESTADANO2000", "ESTADANO1999", "ESTADANO1998"}, 20)
        .S("NAMEPERIODO", 50)
        .F("FECHA_INICIOPERIODO", ftDate)
        .F("FECHA_FINALPERIODO", ftDate)
        .Many(ftString, {"NameGiros", "NameNDCliente", "AbreNDCliente", "NameNCCliente", "AbreNCCliente",
                         "NameNDProveedor", "AbreNDProveedor", "NameNCProveedor", "AbreNCProveedor",
                         "NameComision", "NameFleteVenta", "NameFleteCompra", "NameExistencia",
                         "NameClasificacion", "NameAutorizados", "NameMatrices"},
              40)
        .F("ACTIVAR_CODIGOUNICO", ftBoolean)
        .F("TIPOCOSTO", ftSmallint)
        .F("MontoFleteDefecto", ftFloat)
        .S("TIPO_PERSONAJURIDICA", 60)
        .F("DESCUENTOPRONTOPAGO", ftBlob)
        .F("TIPOSERIE", ftInteger)
        .F("DESCRIPCIONPERIODOS", ftBlob)
        .F("FACTURACION_ELECTRONICA", ftBoolean)
        .F("BLOCKAUTODROP", ftBoolean)
        .F("BUSQUEDA_ASTERISCO", ftBoolean)
        .F("ULTIMA_RECONVERSION", ftFloat)
        .F("DIAS_RECONVERSION", ftInteger)
        .S("REDONDEOVENTAS", 10)
        .F("TIPO_CALCULOUTILIDAD", ftSmallint)
        .S("UTILIZA_FACTOR", 10)
        .F("FORMATOFECHA", ftSmallint)
        .F("TIEMPOCHEQUEUSUARIOS", ftInteger)
        .F("BLOQUEODEUSUARIOS", ftInteger)
        .F("MODORETENCIONVENTA", ftSmallint)
        .F("MODO_IVA", ftSmallint)
        .F("IMP_DEBITOBANCARIO", ftFloat)
        .F("NO_USEESTADISTICAS", ftBoolean)
        .I("", "DUMMYKEY", kPrimaryCI);
    t.push_back(s.L);
  }

  t.push_back(Table("SFormasPago", TTableFolder::Data)
                  .F("PG_CODE", ftAutoInc)
                  .F("PG_ORIGENPAGO", ftInteger)
                  .S("PG_DESCRIPCION", 60)
                  .F("PG_MINIMO", ftCurrency)
                  .F("PG_MAXIMO", ftCurrency)
                  .Many(ftBoolean, {"PG_UNICO", "PG_USUARIO", "PG_PUNTOVENTA", "PG_TRANSACCIONES",
                                    "PG_CLAVEAUTORIZA"})
                  .S("PG_STRINGVENTAS", 6)
                  .S("PG_STRINGCOMPRAS", 5)
                  .S("PG_STRINGCUENTAS", 2)
                  .S("PG_MONEDA", 10)
                  .F("PG_MONEDATIPO", ftInteger)
                  .F("PG_MONEDAFACTOR", ftCurrency)
                  .F("PG_MONEDAMODO", ftInteger)
                  .S("PG_BANCODESTINO", 30)
                  .I("", "PG_CODE", kPrimary)
                  .L);

  t.push_back(Table("SUsersFlag", TTableFolder::Data)
                  .S("FU_CODEUSER", 10, true)
                  .S("FU_TIPO", 2, true)
                  .S("FU_CODE", 30, true)
                  .I("", "FU_CODEUSER;FU_TIPO;FU_CODE", kPrimaryCI)
                  .I("FU_INDEXTIPO", "FU_TIPO;FU_CODE")
                  .L);

  // ---- inventory
  t.push_back(Table("Sinventario", TTableFolder::Data, true)
                  .S("FI_CODIGO", 50, true)
                  .S("FI_DESCRIPCION", 100)
                  .S("FI_CATEGORIA", 30)
                  .F("FI_CLASIFICACION", ftSmallint)
                  .F("FI_MANEJOINVENTARIO", ftSmallint)
                  .F("FI_SERIALES", ftBoolean)
                  .F("FI_CAPACIDAD", ftFloat)
                  .I("", "FI_CODIGO", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("Scategoria", "FD_", TTableFolder::Data, true));
  t.push_back(Table("Sdepositos", TTableFolder::Data)
                  .S("FDP_CODIGO", 30, true)
                  .S("FDP_DESCRIPCION", 100)
                  .F("FDP_STATUS", ftBoolean)
                  .I("", "FDP_CODIGO", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("Sprovinvent", "FTP_"));
  t.push_back(Table("SinvDep", TTableFolder::History, true)
                  .F("FT_TIPO", ftSmallint, true)
                  .S("FT_CODIGOPRODUCTO", 50)
                  .S("FT_CODIGODEPOSITO", 30)
                  .S("FT_LOTE", 42)
                  .F("FT_LOTEAUTOINCREMENT", ftInteger)
                  .F("FT_EXISTENCIA", ftFloat)
                  .F("FT_EXISTENCIADETALLADA", ftFloat)
                  .F("FT_VISIBLE", ftBoolean)
                  .I("", "FT_TIPO;FT_CODIGOPRODUCTO;FT_CODIGODEPOSITO;FT_LOTE;FT_LOTEAUTOINCREMENT", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("Scompuesto", "FC_"));
  t.push_back(Table("Sseriales", TTableFolder::Data, true)
                  .F("FS_AUTOINCREMENT", ftAutoInc)
                  .S("FS_CODIGOP", 50)
                  .S("FS_SERIAL", 50)
                  .F("FS_TIPO", ftSmallint)
                  .F("FS_TIPOOPERACION", ftInteger)
                  .F("FS_RANDOMITEM", ftInteger)
                  .F("FS_OPERACIONAUTOINCREMENT", ftInteger)
                  .S("FS_DOCUMENTOVENTA", 20)
                  .S("FS_CLIENTE", 30)
                  .F("FS_PRECIOVENTA", ftCurrency)
                  .I("", "FS_AUTOINCREMENT", kPrimary)
                  .I("FS_KEYLOAD", "FS_CODIGOP;FS_SERIAL")
                  .L);
  t.push_back(CodeTable("Sinvlote", "FL_", TTableFolder::Data, true));
  t.push_back(CodeTable("SInvOferta", "FO_"));
  t.push_back(CodeTable("SCodeBar", "FDB_"));

  // ---- banks
  t.push_back(Table("Sbancos", TTableFolder::Data)
                  .S("FB_NOCUENTA", 30, true)
                  .S("FB_DESCRIPCION", 100)
                  .S("FB_TELEFONOS", 60)
                  .F("FB_STATUS", ftBoolean)
                  .S("FB_MONEDA", 10)
                  .I("", "FB_NOCUENTA", kPrimaryCI)
                  .L);
  t.push_back(Table("Smoneda", TTableFolder::Data)
                  .S("FM_CODE", 10, true)
                  .S("FM_DESCRIPCION", 60)
                  .S("FM_SIMBOLO", 10)
                  .F("FM_FACTOR", ftCurrency)
                  .I("", "FM_CODE", kPrimaryCI)
                  .I("FM_KEYDESCRIPCION", "FM_DESCRIPCION", ixCaseInsensitive)
                  .L);
  t.push_back(Table("Sconceptos", TTableFolder::Data)
                  .S("FBC_CODIGO", 30, true)
                  .S("FBC_DESCRIPCION", 100)
                  .S("FBC_CATEGORIA", 30)
                  .F("FBC_TIPOCONCEPTO", ftSmallint)
                  .I("", "FBC_CODIGO", kPrimaryCI)
                  .L);
  t.push_back(Table("Sbeneficiario", TTableFolder::Data)
                  .S("FBB_CODIGO", 30, true)
                  .S("FBB_DESCRIPCION", 100)
                  .S("FBB_CUENTA", 30)
                  .S("FBB_CONCEPTO", 30)
                  .I("", "FBB_CODIGO", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("Spagosfijos", "FBF_"));
  t.push_back(CodeTable("SInstitucion", "FIF_"));
  t.push_back(Table("Stransbanco", TTableFolder::Data)
                  .F("FTB_AUTOINCREMENT", ftAutoInc)
                  .S("FTB_NOCUENTA", 30)
                  .I("", "FTB_AUTOINCREMENT", kPrimary)
                  .L);
  t.push_back(Table("STransCuentas", TTableFolder::Data)
                  .F("FTB_AUTOINCREMENT", ftAutoInc)
                  .S("FTB_NOCUENTA", 30)
                  .I("", "FTB_AUTOINCREMENT", kPrimary)
                  .L);
  t.push_back(Table("SFormasPagoFlag", TTableFolder::Data)
                  .F("PG_TIPO", ftSmallint, true)
                  .F("PG_CODE", ftInteger)
                  .F("PG_ORIGENPAGO", ftInteger)
                  .S("PG_CODIGO", 30)
                  .S("PG_REFERENCIA", 30)
                  .I("", "PG_TIPO;PG_CODE;PG_ORIGENPAGO;PG_CODIGO;PG_REFERENCIA", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("SIGTF", "FB_"));

  // ---- clients
  t.push_back(Table("Sclientes", TTableFolder::Data)
                  .S("FC_CODIGO", 30, true)
                  .S("FC_DESCRIPCION", 100)
                  .S("FC_RIF", 20)
                  .S("FC_DIRECCION", 100)
                  .S("FC_TELEFONO", 40)
                  .S("FC_ZONA", 30)
                  .S("FC_VENDEDOR", 30)
                  .F("FC_TIPOCLIENTE", ftSmallint)
                  .F("FC_DIASCREDITO", ftInteger)
                  .F("FC_LIMITECREDITO", ftCurrency)
                  .F("FC_FECHAINGRESO", ftDate)
                  .F("FC_STATUS", ftBoolean)
                  .F("FC_NOTAS", ftMemo)
                  .I("", "FC_CODIGO", kPrimaryCI)
                  .I("FC_KEYDESCRIPCION", "FC_DESCRIPCION", ixCaseInsensitive)
                  .I("FC_KEYZONA", "FC_ZONA", ixCaseInsensitive)
                  .I("FC_KEYDIASCREDITO", "FC_DIASCREDITO")
                  .I("FC_KEYLIMITE", "FC_LIMITECREDITO")
                  .I("FC_KEYFECHA", "FC_FECHAINGRESO")
                  .L);
  t.push_back(CodeTable("SHistoricoCliente", "FHC_"));
  t.push_back(CodeTable("Szonas", "FZ_"));
  t.push_back(Table("Starjetas", TTableFolder::Data)
                  .S("FTJ_CODIGO", 30, true)
                  .S("FTJ_DESCRIPCION", 100)
                  .F("FTJ_RETENCION", ftCurrency)
                  .F("FTJ_TABLADEIMPUESTO", ftBlob)
                  .I("", "FTJ_CODIGO", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("Svendedores", "FV_"));
  t.push_back(CodeTable("Sautorizados", "FCA_"));
  t.push_back(CodeTable("Sconvenios", "FCV_"));
  t.push_back(CodeTable("Scargosfijos", "FCF_"));
  t.push_back(CodeTable("SRetencioncliente", "FCC_", TTableFolder::History));
  t.push_back(AccountsTable("Scuentasxcobrar", "FCC_"));
  t.push_back(CodeTable("SclientesEventuales", "FEC_"));
  t.push_back(CodeTable("SClientesDetalle", "FC_"));
  t.push_back(CodeTable("SComisiones", "FV_"));

  // ---- suppliers
  t.push_back(CodeTable("Sproveedor", "FP_"));
  t.push_back(CodeTable("SRetencionProveedor", "FCP_", TTableFolder::History));
  t.push_back(AccountsTable("Scuentasxpagar", "FCP_"));
  t.push_back(CodeTable("SAdmCuentas", "FP_", TTableFolder::History));
  t.push_back(CodeTable("SOrdenesPago", "FP_"));
  t.push_back(CodeTable("SOrdenPagoDetalle", "FP_"));
  t.push_back(CodeTable("SOrdenPagoCuentas", "FP_"));
  t.push_back(CodeTable("SOrdenPagoRetencion", "FP_"));
  t.push_back(Table("STipoRetencion", TTableFolder::Data)
                  .S("FRET_CODIGO", 30, true)
                  .S("FRET_DESCRIPCION", 100)
                  .I("", "FRET_CODIGO", kPrimaryCI)
                  .I("FRET_KEYDESCRIPCION", "FRET_DESCRIPCION", ixCaseInsensitive)
                  .L);
  t.push_back(CodeTable("STipoRetencionDetalle", "FRET_"));
  t.push_back(CodeTable("SOtrasRetenciones", "FCP_"));

  // ---- operations (history-prefixed; the assembly tables lie in the
  // history folder without the prefix and are made by the assembly module)
  t.push_back(Table("SOperacionInv", TTableFolder::History)
                  .F("FTI_AUTOINCREMENT", ftAutoInc)
                  .F("FTI_TIPO", ftInteger)
                  .F("FTI_UNO", ftSmallint)
                  .S("FTI_DOCUMENTO", 20)
                  .S("FTI_DOCUMENTOORIGEN", 20)
                  .S("FTI_SERIE", 10)
                  .F("FTI_FECHAEMISION", ftDate)
                  .S("FTI_RESPONSABLE", 30)
                  .S("FTI_PERSONACONTACTO", 60)
                  .F("FTI_TOTALNETO", ftCurrency)
                  .F("FTI_FACTORCAMBIO", ftFloat)
                  .F("FTI_SALDOOPERACION", ftCurrency)
                  .S("FTI_NUMEROCONTROL", 20)
                  .F("FTI_STATUS", ftSmallint)
                  .S("FTI_USUARIO", 10)
                  .F("FTI_FORMADEPAGO", ftBlob)
                  .I("", "FTI_AUTOINCREMENT", kPrimary)
                  .I("FTI_KEYDOCUMENTO", "FTI_TIPO;FTI_UNO;FTI_DOCUMENTO")
                  .I("FTI_KEYORIGEN", "FTI_TIPO;FTI_UNO;FTI_DOCUMENTOORIGEN")
                  .L);
  t.push_back(LinesTable("SDetalleInv"));
  t.push_back(LinesTable("SDetalleCompra"));
  t.push_back(LinesTable("SDetalleVenta"));
  t.push_back(Table("SDetallePartes", TTableFolder::History)
                  .F("FDC_AUTOINCOPERACION", ftInteger)
                  .S("FDC_SERIAL", 50)
                  .S("FDC_CODEPARTE", 50)
                  .S("FDC_CODEPRODUCTO", 50)
                  .F("FDC_CANTIDAD", ftFloat)
                  .F("FDC_COSTOOPERACION", ftCurrency)
                  .I("", "FDC_AUTOINCOPERACION;FDC_SERIAL;FDC_CODEPARTE", kPrimaryCI)
                  .L);

  // ---- field configuration tables (system configuration folder)
  for (const char* m : {"SSistema", "Sinventario", "Scategoria", "Sdepositos", "Sclientes", "Szonas", "Starjetas",
                        "Svendedores", "Sautorizados", "Sbancos", "Smoneda", "Sconceptos", "Sbeneficiario",
                        "Sproveedor"}) {
    t.push_back(FieldConfigTable(std::string(m) + "config"));
  }

  // ---- the company file (program folder)
  t.push_back(Table("SEmpresas", TTableFolder::Program)
                  .S("FE_CODIGO", 10, true)
                  .S("FE_DESCRIPCION", 100)
                  .S("FE_SIGLAS", 20)
                  .S("FE_NIT", 20)
                  .S("FE_RIF", 20)
                  .F("FE_DIRECCION1", ftMemo)
                  .F("FE_DIRECCION2", ftMemo)
                  .S("FE_TELEFONO", 40)
                  .S("FE_TELEFAX", 40)
                  .S("FE_EMAIL", 40)
                  .S("FE_WEBSITE", 40)
                  .S("FE_REPRESENTANTE", 80)
                  .S("FE_RIFREPRESENTANTE", 20)
                  .F("FE_STATUS", ftBoolean)
                  .F("FE_LOGO", ftGraphic)
                  .F("FE_LOGOREPORTE", ftBoolean)
                  .S("FE_DIREMPRESA", 250)
                  .Many(ftString, {"FE_DIRLOCAL", "FE_DIRDATOS", "FE_DIRHISTORIA", "FE_DIRFORMAS", "FE_DIRSISTEMA",
                                   "FE_DIRFORMATOS", "FE_DIRREPORTES", "FE_DIRCONTABILIDAD", "FE_EMPRESAACTIVA",
                                   "FE_DIRMANAGER"},
                        250)
                  .F("FE_TIPOCONEXION", ftBoolean)
                  .S("FE_HOSTNAME", 80)
                  .S("FE_MAINIP", 40)
                  .F("FE_MAINPORT", ftInteger)
                  .S("FE_ADMINIP", 40)
                  .F("FE_ADMINPORT", ftInteger)
                  .F("FE_TIMEOUT", ftInteger)
                  .F("FE_ACTIVEPING", ftBoolean)
                  .F("FE_PINGINTERVAL", ftInteger)
                  .F("FE_COMPRESSION", ftInteger)
                  .S("FE_USERBD", 20)
                  .S("FE_PASSWORDBD", 255)
                  .S("FE_USERADM", 20)
                  .S("FE_PASSWORDADM", 255)
                  .I("", "FE_CODIGO", kPrimaryCI)
                  .I("FE_KEYDESCRIPCION", "FE_DESCRIPCION", ixCaseInsensitive)
                  .L);

  // ---- tables no installation makes
  t.push_back(Table("k7AuditDepositos", TTableFolder::Data)
                  .F("FAU_AUTOINCREMENT", ftAutoInc)
                  .S("FAU_MODULO", 60)
                  .F("FAU_LINEA", ftInteger)
                  .F("FAU_VALORDEPOSITO", ftFloat)
                  .F("FAU_TIPOINCIDENCIA", ftInteger)
                  .F("FAU_TIPOOPERCION", ftInteger)
                  .I("", "FAU_AUTOINCREMENT", kPrimary)
                  .NotInstalled()
                  .L);
  // The accounting package's company file (its "DataSistema\" folder).
  t.push_back(Table("k7CEmpresas", TTableFolder::Accounting)
                  .S("CODIGO", 30, true)
                  .S("DESCRIPCION", 70)
                  .S("CONTACTO", 40)
                  .F("FECHACREACION", ftDate)
                  .S("SIGLAS", 40)
                  .S("NIT", 20)
                  .S("RIF", 20)
                  .S("TELEFONO", 40)
                  .S("TELEFAX", 40)
                  .S("EMAIL", 40)
                  .S("WEBSITE", 40)
                  .S("UBICACION", 60)
                  .S("DIRDATOS", 250)
                  .S("FORMATO_CUENTA", 40)
                  .S("SEPARADOR", 2)
                  .I("", "CODIGO", kPrimaryCI)
                  .NotInstalled()
                  .L);
  return t;
}

}  // namespace

const TFieldLayout* TTableLayout::FindField(const std::string& Name) const {
  for (const TFieldLayout& f : Fields)
    if (os::SameNameIgnoringCase(f.Name, Name)) return &f;
  return nullptr;
}

const std::vector<TTableLayout>& TableLayouts() {
  static const std::vector<TTableLayout> layouts = MakeLayouts();
  return layouts;
}

const TTableLayout* FindTableLayout(const std::string& BaseName) {
  for (const TTableLayout& l : TableLayouts())
    if (os::SameNameIgnoringCase(l.BaseName, BaseName)) return &l;
  return nullptr;
}

std::string TableFileName(const TTableLayout& Layout) {
  const TFolderSettings& f = FolderSettings();
  return Layout.BaseName + (Layout.Suffixed ? f.SufijoTabla : std::string()) + f.ExtensionTabla;
}

}  // namespace tarvel::shell
