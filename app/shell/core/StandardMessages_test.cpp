/*
 * Checks the message table and the price-level captions against literal copies, then the two
 * functions that rewrite them. Expected() lists entries with the kind digit taken off; the first
 * test walks that list, compares it with the split result or the raw entry, and then walks the
 * entry numbers to find those the list leaves out. The tables live for the whole program, so the
 * tests that change them copy the old contents first and put them back at the end. Without that,
 * the checks of initial texts would depend on the order in which the tests run.
 */
#include "app/shell/core/StandardMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/shell/core/Exceptions.h"

namespace tarvel::shell {
namespace {

// Kind -1: no kind digit; -2: empty.
struct TExpected {
  // Position in the table, given explicitly because the list has a gap, so an element's own index
  // is not always its entry number.
  int Entry;
  int Kind;
  // The text as StandardMessage returns it, without the digit; for kinds -1 and -2 it is the whole
  // raw entry.
  const char* Text;
};
const std::vector<TExpected>& Expected() {
  static const std::vector<TExpected> table = {
      {0, 0, "No existen operaciones registradas."},
      {1, 0, "El Monto debe ser mayor a cero."},
      {2, 0, "La Factura debe tener Numero."},
      {3, 0, "La Base Imponible debe ser menor\ro igual al monto de la Factura."},
      {4, 0, "El registro no puede ser eliminado."},
      {5, 0, "Esta configuración no permite manejar matrices."},
      {6, 0, "Los productos compuestos y servicios deben ser manejados por costo promedio."},
      {7, 0, "No esta configurado para el manejo de seriales."},
      {8, 0, "Los productos que manejan vencimientos son los que se manejan por lote."},
      {9, 0, "Archivo sin información."},
      {10, 1, "Clase no registrada."},
      {11, 0, "No puede ser parte de un compuesto"},
      {12, 0, "No existen precios configurados en el sistema."},
      {13, 0, "No esta configurado como compuesto."},
      {14, 0, "Los Productos compuestos y Servicios no manejan existencias."},
      {15, 0, "No existen sustitutos registrados."},
      {16, 0, "No esta configurado para manejo de ofertas."},
      {17, 0, "No existen seriales registrados."},
      {18, 0, "El número máximo de sustitutos ha sido alcanzado."},
      {19, 0, "Los costos del compuesto han variado. Revise las partes."},
      {20, 0, "Indique un número de lote para registrarlo."},
      {21, 0, "Ya existe un lote con estas caracteristicas."},
      {22, 0, "No existen lotes asignados."},
      {23, 0, "El numero de seriales supera disponible actual."},
      {24, 0, "La secuencia de seriales indicada no puede ser incrementada de forma automática."},
      {25, 0, "Los seriales existentes superan el disponible."},
      {26, 0, "Un nuevo item fue incluido durante la edición. La operación sera cancelada."},
      {27, 0, "La nueva selección no es compatible con la actual configuración."},
      {28, 0, "La presentación seleccionada no puede ser aplicada para este campo."},
      {29, 0, "Indique descripción para ser incluida."},
      {30, 0, "Una oferta con estas caracteristicas ya ha sido incluida."},
      {31, 0, "Realice la asignación de costos y precios para tener acceso a las ofertas."},
      {32, 0, "Una sola oferta o presentación puede ser exclusiva."},
      {33, 0, "Fecha no válida."},
      {34, 0, "El módulo de información no puede ser cargado."},
      {35, 0, "Los Productos compuestos no manejan presentaciones."},
      {36, 1, "La transacción no pudo ser completada. Reportelo al administrador del sistema."},
      {37, 1, "La transacción no puede ser impresa. Reportelo al administrador del sistema."},
      {38, 1, "La forma no puede ser impresa"},
      {39, 1, "Los archivos de transacciones no pueden ser abiertos."},
      {40, 1, "La transacción no pudo ser actualizada. Intentelo de nuevo."},
      {41, 1, "La transacción no pudo ser guardada."},
      {42, 0, "La Transacción ya ha sido cargada."},
      {43, 1, "Todos los items de la operación no fueron cargados por no cumplir con los parámetros de la transacción."},
      {44, 1, "El registro fue modificado por otro usuario, la actualización no puede ser ejecutada."},
      {45, 1, "Autorización no válida para realizar la transacción."},
      {46, 1, "El número máximo de transacciones permitidas ha sido alcanzado."},
      {47, 1, "El item se encuentra inactivo, no puede ser incluido en la transacción."},
      {48, 1, "Los seriales asociados deben ser incluidos en este momento."},
      {49, 1, "La cantidad de seriales es superior a la cantidad de la transacción."},
      {50, 1, "Los seriales de la transacción no estan completos."},
      {51, 1, "El serial ya se encuentra incluido en esta transacción."},
      {52, 1, "El costo del item es menor al actual. Operación no válida."},
      {53, 1, "Los costos de los lotes no pudieron ser actualizados. Fueron modificados durante la edición."},
      {54, 1, "La moneda por defecto del sistema no se encuentra activa"},
      {55, 0, "El Monto debe ser menor o igual al Saldo"},
      {56, 0, "No se pueden registrar transacciones con montos negativos"},
      {57, 0, "Los Periodos deben ser mayor a 0"},
      {58, 0, "La Frecuencia debe ser mayor a 0"},
      {59, 0, "Transacción incompleta. La transacción no puede ser actualizada"},
      {60, 0, "La operación da como resultado un número que no puede ser manejado por la aplicación"},
      {61, 0, "Operación no registrada."},
      {62, 0, "Debe Cancelar el Saldo Total para obtener Descuento."},
      {63, 0, "Ya existen giros emitidos"},
      {64, 0, "El monto supera el total de la operación"},
      {65, 0, "El monto Total no cuadra con el monto de los giros."},
      {66, 0, "La moneda del banco no corresponde con la moneda de la transacción"},
      {67, 0, "El número de documento no ha sido incluido."},
      {68, 0, "El monto de la Transacción ha cambiado. Seleccione nuevamente la forma de pago."},
      {69, 0, "El registro fue modificado por una transacción durante el proceso de edición. La operación será cancelada."},
      {70, 0, "Operación no válida."},
      {71, 0, "No estan autorizadas transacciones a crédito"},
      {72, 0, "El Saldo de uno o más documentos ha sido cambiado por otro usuario. Vuelva a aplicar los pagos."},
      {73, 3, "No existen deudas pendientes"},
      {74, 0, "Sólo pueden incluirse items manejados con costo promedio"},
      {75, 0, "Precio no válido para la transacción"},
      {76, 0, "Para procesar el depósito necesita indicar la Cuenta Bancaria"},
      {77, 0, "Ud. no ha indicado el Cliente"},
      {78, 0, "Documento vencido, los precios serán recalculados"},
      {79, 0, "Ya existen adelantos aplicados. Para cambiarlos borre el renglón"},
      {80, 0, "Existen apartados que no han sido aplicados.Seleccione la forma de pago"},
      {81, 0, "El procesamiento de Apartados exige activar la forma de pago. Notifiquelo al administrador"},
      {82, 0, "La fechas de inicio y final para el período actual no son válidas."},
      {83, 0, "No existen transacciones configuradas para el manejo de seriales."},
      {84, 0, "Los seriales originales de la transaccion no pueden ser reemplazados."},
      {85, 0, "No existen cargos fijos configurados."},
      {86, 0, "Proceso concluido con éxito"},
      {87, 0, "El archivo de ajustes esta siendo utilizado por otro usuario actualmente. Transacción no disponible."},
      {88, 0, "El archivo de ajustes no ha podido ser inicializado. Consulte con el administrador del sistema."},
      {89, 0, "No existen registros con los parámetros indicados."},
      {90, 0, "No existen impuestos activados en el sistema."},
      {91, 0, "La actualización de precios por factor de cambio debe hacerse con una moneda diferente a la local"},
      {92, 0, "Usuario no registrado en el sistema."},
      {93, 0, "No existe impresora instalada para elaborar la tarea"},
      {94, 0, "Se encuentra otro usuario activo en el sistema, operación no puede ser ejecutada"},
      {95, 0, "Operación no permitida por el administrador del sistema."},
      {96, 0, "Debe escribir el nombre de la empresa"},
      {97, -1, "Ud. ha modificado el tipo. Esto puede ocasionar perdida de datos.\rDesea Continuar ?"},
      {98, -1, "Existen cambios en la lista. Desea continuar ?"},
      {99, -1, "Esta seguro de eliminar la Empresa ?"},
      {100, 0, "La empresa no puede ser eliminada debido a que ya tiene registros incluidos"},
      {101, 0, "Monto mayor al Limite de Crédito"},
      {102, 0, "El monto es diferente al monto a pagar"},
      {103, -1, "Debe Colocarle el Tipo al Campo "},
      {104, 1, "No es posible crear el formato con el nombre indicado"},
      {105, 1, "La cantidad supera el límite de la oferta"},
      {106, 2, "No existen transacciones de este tipo"},
      {107, 0, "Los Montos no cuadran"},
      {108, 0, "No existen formatos de impresión configurados"},
      {109, -1, "Existen datos. Desea Abandonar ? "},
      {110, 0, "Debe colocarle número y descripción a los Giros"},
      {111, -1, "La última impresión realizada no incluyo el nombre de la empresa en el formato, esta es obligatoria."},
      {113, 0, "La Cuenta no es de movimiento."},
      {114, 0, "Debe incluir un centro de costo para la transacción"},
      {115, 0, "No existen Items seleccionados"},
      {116, 0, "Registro no modificable x el usuario"},
      {117, 0, "Operación no disponible"},
      {118, -2, ""},
      {119, -2, ""},
  };
  return table;
}

// Each listed entry takes one of three branches by its expected kind. EXPECT macros carry on after
// a failure, so one wrong text does not hide later ones, and the streamed number tells which entry
// it was.
TEST(StandardMessagesTest, EveryEntryHasItsKindAndText) {
  // Collects the numbers seen, so that the second loop can tell a forgotten entry from a checked
  // one. A number typed twice in place of another shows up there too, as the other is then
  // missing.
  std::set<int> listed;
  for (const auto& e : Expected()) {
    listed.insert(e.Entry);
    const std::string& raw = StandardMessages()[static_cast<std::size_t>(e.Entry)];
    if (e.Kind >= 0) {
      // The digit must come off the front: entry 10 is stored with a leading '1' and has to come
      // back as kind 1 and "Clase no registrada.".
      TStandardMessage m = StandardMessage(e.Entry);
      EXPECT_EQ(m.Kind, e.Kind) << e.Entry;
      EXPECT_EQ(m.Text, e.Text) << e.Entry;
    } else if (e.Kind == -1) {
      // With no digit to remove, the stored entry must equal the listed text in full, and asking
      // for it by number must throw instead of returning it with a made-up kind.
      EXPECT_EQ(raw, e.Text) << e.Entry;
      EXPECT_THROW(StandardMessage(e.Entry), EConvertError) << e.Entry;
    } else {
      EXPECT_EQ(raw, "") << e.Entry;
      EXPECT_THROW(StandardMessage(e.Entry), EConvertError) << e.Entry;
    }
  }
  // The one number the table leaves out is an empty entry.
  for (int n = 0; n < kStandardMessageCount; ++n) {
    // For 112 both checks pass; another unlisted number, say 50, would fail the first one with
    // that number in the output.
    if (!listed.count(n)) {
      EXPECT_EQ(n, 112);
      EXPECT_EQ(StandardMessages()[static_cast<std::size_t>(n)], "");
    }
  }
  EXPECT_THROW(StandardMessage(-1), EConvertError);
  EXPECT_THROW(StandardMessage(120), EConvertError);
  // The low 32 bits of 2 to the 40th are zero, so narrowing the argument to a 32-bit int before
  // the range check would turn it into entry 0, which is valid, and nothing would be thrown.
  EXPECT_THROW(StandardMessage(1LL << 40), EConvertError);
}

// The line break inside a message is a lone carriage return, and splitting off the kind must leave
// it where it is.
TEST(StandardMessagesTest, CarriageReturnsStayInTheText) {
  EXPECT_EQ(StandardMessage(3).Text, "La Base Imponible debe ser menor\ro igual al monto de la Factura.");
  // Entry 97 is read from the raw table because it has no kind digit, so StandardMessage would
  // throw.
  EXPECT_NE(StandardMessages()[97].find('\r'), std::string::npos);
  EXPECT_EQ(StandardMessages()[97].find('\n'), std::string::npos);
}

TEST(StandardMessagesTest, StockQuantityNameRewritesEntry14) {
  // A copy, not a reference: it has to outlive the two rewrites below so that the initial text can
  // be restored.
  const std::string saved = StandardMessages()[14];
  SetStockQuantityName("Existencia:");
  // The rewritten entry must still start with its kind digit, or the split would fail here.
  EXPECT_EQ(StandardMessage(14).Kind, 0);
  // The name replaces the last word and the full stop of the initial text, and its own trailing
  // ':' is gone.
  EXPECT_EQ(StandardMessage(14).Text, "Los Productos compuestos y Servicios no manejan Existencia");
  // The digit and the fixed words take 1 + 48 = 49 characters, so this name would make the entry
  // 150 long. The cut leaves 71 of the x's and falls before the "ñ", so here bytes and characters
  // count the same.
  SetStockQuantityName(std::string(100, 'x') + "ñ:");
  EXPECT_EQ(StandardMessages()[14].size(), 120u) << "cut to 120 characters";
  // The first test expects the initial entry 14, whichever test runs first.
  StandardMessages()[14] = saved;
}

TEST(StandardMessagesTest, PriceLevelCaptions) {
  const auto saved = LabelCaptions();
  // Level numbers start at 1 and array positions at 0, hence i + 1 in the text.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(LabelCaptions()[static_cast<std::size_t>(i)], "Precio " + std::to_string(i + 1) + " :");
  SetPriceLevelCaption(4, "Precio al mayor con descuento");
  // Level 4 sits at position 3. "Precio al mayor con " is exactly 20 characters, counting the
  // final blank: the cut does not trim it.
  EXPECT_EQ(LabelCaptions()[3], "Precio al mayor con ");
  // A level past 6 raises std::out_of_range, not the EConvertError used for a bad entry number.
  EXPECT_THROW(SetPriceLevelCaption(7, "x"), std::out_of_range);
  LabelCaptions() = saved;
}

}  // namespace
}  // namespace tarvel::shell
