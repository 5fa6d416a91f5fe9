/*
 * Keeps two tables of user texts that can change at run time, the standard messages and the six
 * price-level captions, and splits a message into its kind and its text. Both tables are
 * function-local statics handed out by reference, so a change made through one call is seen by
 * later ones. A message's kind is stored as a digit in front of its text, and StandardMessage
 * takes it off at each lookup. The two setters put configured names into the tables, cut to a
 * length counted in characters.
 */
#include "app/shell/core/StandardMessages.h"

#include <stdexcept>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/Utf8.h"

namespace tarvel::shell {

// Built on the first call and kept until the program ends. Callers get the table itself and not a
// copy, so a write to an entry, such as the one in SetStockQuantityName, lasts for the rest of the
// run.
std::array<std::string, kStandardMessageCount>& StandardMessages() {
  // The position is the message number; the numbers in the margin do not take part in the lookup.
  // Adding or removing an entry in the middle shifts every later message, so the empty texts at
  // 112, 118 and 119 hold their places. The leading digit follows TMessageKind: 0 warning, 1
  // error, 2 information, 3 confirmation. Entries 97, 98, 99, 103, 109 and 111 have no digit, so
  // their text can be had from this table but not through StandardMessage, which throws for them.
  static std::array<std::string, kStandardMessageCount> table{
    /*   0 */ "0No existen operaciones registradas.",
    /*   1 */ "0El Monto debe ser mayor a cero.",
    /*   2 */ "0La Factura debe tener Numero.",
    /*   3 */ "0La Base Imponible debe ser menor\ro igual al monto de la Factura.",
    /*   4 */ "0El registro no puede ser eliminado.",
    /*   5 */ "0Esta configuración no permite manejar matrices.",
    /*   6 */ "0Los productos compuestos y servicios deben ser manejados por costo promedio.",
    /*   7 */ "0No esta configurado para el manejo de seriales.",
    /*   8 */ "0Los productos que manejan vencimientos son los que se manejan por lote.",
    /*   9 */ "0Archivo sin información.",
    /*  10 */ "1Clase no registrada.",
    /*  11 */ "0No puede ser parte de un compuesto",
    /*  12 */ "0No existen precios configurados en el sistema.",
    /*  13 */ "0No esta configurado como compuesto.",
    /*  14 */ "0Los Productos compuestos y Servicios no manejan existencias.",
    /*  15 */ "0No existen sustitutos registrados.",
    /*  16 */ "0No esta configurado para manejo de ofertas.",
    /*  17 */ "0No existen seriales registrados.",
    /*  18 */ "0El número máximo de sustitutos ha sido alcanzado.",
    /*  19 */ "0Los costos del compuesto han variado. Revise las partes.",
    /*  20 */ "0Indique un número de lote para registrarlo.",
    /*  21 */ "0Ya existe un lote con estas caracteristicas.",
    /*  22 */ "0No existen lotes asignados.",
    /*  23 */ "0El numero de seriales supera disponible actual.",
    /*  24 */ "0La secuencia de seriales indicada no puede ser incrementada de forma automática.",
    /*  25 */ "0Los seriales existentes superan el disponible.",
    /*  26 */ "0Un nuevo item fue incluido durante la edición. La operación sera cancelada.",
    /*  27 */ "0La nueva selección no es compatible con la actual configuración.",
    /*  28 */ "0La presentación seleccionada no puede ser aplicada para este campo.",
    /*  29 */ "0Indique descripción para ser incluida.",
    /*  30 */ "0Una oferta con estas caracteristicas ya ha sido incluida.",
    /*  31 */ "0Realice la asignación de costos y precios para tener acceso a las ofertas.",
    /*  32 */ "0Una sola oferta o presentación puede ser exclusiva.",
    /*  33 */ "0Fecha no válida.",
    /*  34 */ "0El módulo de información no puede ser cargado.",
    /*  35 */ "0Los Productos compuestos no manejan presentaciones.",
    /*  36 */ "1La transacción no pudo ser completada. Reportelo al administrador del sistema.",
    /*  37 */ "1La transacción no puede ser impresa. Reportelo al administrador del sistema.",
    /*  38 */ "1La forma no puede ser impresa",
    /*  39 */ "1Los archivos de transacciones no pueden ser abiertos.",
    /*  40 */ "1La transacción no pudo ser actualizada. Intentelo de nuevo.",
    /*  41 */ "1La transacción no pudo ser guardada.",
    /*  42 */ "0La Transacción ya ha sido cargada.",
    /*  43 */ "1Todos los items de la operación no fueron cargados por no cumplir con los parámetros de la transacción.",
    /*  44 */ "1El registro fue modificado por otro usuario, la actualización no puede ser ejecutada.",
    /*  45 */ "1Autorización no válida para realizar la transacción.",
    /*  46 */ "1El número máximo de transacciones permitidas ha sido alcanzado.",
    /*  47 */ "1El item se encuentra inactivo, no puede ser incluido en la transacción.",
    /*  48 */ "1Los seriales asociados deben ser incluidos en este momento.",
    /*  49 */ "1La cantidad de seriales es superior a la cantidad de la transacción.",
    /*  50 */ "1Los seriales de la transacción no estan completos.",
    /*  51 */ "1El serial ya se encuentra incluido en esta transacción.",
    /*  52 */ "1El costo del item es menor al actual. Operación no válida.",
    /*  53 */ "1Los costos de los lotes no pudieron ser actualizados. Fueron modificados durante la edición.",
    /*  54 */ "1La moneda por defecto del sistema no se encuentra activa",
    /*  55 */ "0El Monto debe ser menor o igual al Saldo",
    /*  56 */ "0No se pueden registrar transacciones con montos negativos",
    /*  57 */ "0Los Periodos deben ser mayor a 0",
    /*  58 */ "0La Frecuencia debe ser mayor a 0",
    /*  59 */ "0Transacción incompleta. La transacción no puede ser actualizada",
    /*  60 */ "0La operación da como resultado un número que no puede ser manejado por la aplicación",
    /*  61 */ "0Operación no registrada.",
    /*  62 */ "0Debe Cancelar el Saldo Total para obtener Descuento.",
    /*  63 */ "0Ya existen giros emitidos",
    /*  64 */ "0El monto supera el total de la operación",
    /*  65 */ "0El monto Total no cuadra con el monto de los giros.",
    /*  66 */ "0La moneda del banco no corresponde con la moneda de la transacción",
    /*  67 */ "0El número de documento no ha sido incluido.",
    /*  68 */ "0El monto de la Transacción ha cambiado. Seleccione nuevamente la forma de pago.",
    /*  69 */ "0El registro fue modificado por una transacción durante el proceso de edición. La operación será cancelada.",
    /*  70 */ "0Operación no válida.",
    /*  71 */ "0No estan autorizadas transacciones a crédito",
    /*  72 */ "0El Saldo de uno o más documentos ha sido cambiado por otro usuario. Vuelva a aplicar los pagos.",
    /*  73 */ "3No existen deudas pendientes",
    /*  74 */ "0Sólo pueden incluirse items manejados con costo promedio",
    /*  75 */ "0Precio no válido para la transacción",
    /*  76 */ "0Para procesar el depósito necesita indicar la Cuenta Bancaria",
    /*  77 */ "0Ud. no ha indicado el Cliente",
    /*  78 */ "0Documento vencido, los precios serán recalculados",
    /*  79 */ "0Ya existen adelantos aplicados. Para cambiarlos borre el renglón",
    /*  80 */ "0Existen apartados que no han sido aplicados.Seleccione la forma de pago",
    /*  81 */ "0El procesamiento de Apartados exige activar la forma de pago. Notifiquelo al administrador",
    /*  82 */ "0La fechas de inicio y final para el período actual no son válidas.",
    /*  83 */ "0No existen transacciones configuradas para el manejo de seriales.",
    /*  84 */ "0Los seriales originales de la transaccion no pueden ser reemplazados.",
    /*  85 */ "0No existen cargos fijos configurados.",
    /*  86 */ "0Proceso concluido con éxito",
    /*  87 */ "0El archivo de ajustes esta siendo utilizado por otro usuario actualmente. Transacción no disponible.",
    /*  88 */ "0El archivo de ajustes no ha podido ser inicializado. Consulte con el administrador del sistema.",
    /*  89 */ "0No existen registros con los parámetros indicados.",
    /*  90 */ "0No existen impuestos activados en el sistema.",
    /*  91 */ "0La actualización de precios por factor de cambio debe hacerse con una moneda diferente a la local",
    /*  92 */ "0Usuario no registrado en el sistema.",
    /*  93 */ "0No existe impresora instalada para elaborar la tarea",
    /*  94 */ "0Se encuentra otro usuario activo en el sistema, operación no puede ser ejecutada",
    /*  95 */ "0Operación no permitida por el administrador del sistema.",
    /*  96 */ "0Debe escribir el nombre de la empresa",
    /*  97 */ "Ud. ha modificado el tipo. Esto puede ocasionar perdida de datos.\rDesea Continuar ?",
    /*  98 */ "Existen cambios en la lista. Desea continuar ?",
    /*  99 */ "Esta seguro de eliminar la Empresa ?",
    /* 100 */ "0La empresa no puede ser eliminada debido a que ya tiene registros incluidos",
    /* 101 */ "0Monto mayor al Limite de Crédito",
    /* 102 */ "0El monto es diferente al monto a pagar",
    /* 103 */ "Debe Colocarle el Tipo al Campo ",
    /* 104 */ "1No es posible crear el formato con el nombre indicado",
    /* 105 */ "1La cantidad supera el límite de la oferta",
    /* 106 */ "2No existen transacciones de este tipo",
    /* 107 */ "0Los Montos no cuadran",
    /* 108 */ "0No existen formatos de impresión configurados",
    /* 109 */ "Existen datos. Desea Abandonar ? ",
    /* 110 */ "0Debe colocarle número y descripción a los Giros",
    /* 111 */ "La última impresión realizada no incluyo el nombre de la empresa en el formato, esta es obligatoria.",
    /* 112 */ "",
    /* 113 */ "0La Cuenta no es de movimiento.",
    /* 114 */ "0Debe incluir un centro de costo para la transacción",
    /* 115 */ "0No existen Items seleccionados",
    /* 116 */ "0Registro no modificable x el usuario",
    /* 117 */ "0Operación no disponible",
    /* 118 */ "",
    /* 119 */ "",
  };
  return table;
}

// The captions of price levels 1 to 6, at indexes 0 to 5. As with the messages, callers share the
// one table, and the texts here stand until SetPriceLevelCaption replaces them.
std::array<std::string, 6>& LabelCaptions() {
  static std::array<std::string, 6> captions{"Precio 1 :", "Precio 2 :", "Precio 3 :",
                                             "Precio 4 :", "Precio 5 :", "Precio 6 :"};
  return captions;
}

// Looks the entry up by number and splits it after its first character: for 10, "1Clase no
// registrada." gives kind 1 and the text "Clase no registrada.". A number outside the table and an
// entry without a leading digit both raise EConvertError, so a caller never gets a message with a
// made-up kind.
TStandardMessage StandardMessage(long long n) {
  // Checked while n is still signed and before the cast below, which would turn -1 into a huge
  // index; operator[] on the array does no check of its own.
  if (n < 0 || n >= kStandardMessageCount) {
    throw EConvertError("standard message " + std::to_string(n) + " does not exist");
  }
  // Read from the live table at each call, so message 14 comes with the stock name set last.
  const std::string& entry = StandardMessages()[static_cast<std::size_t>(n)];
  // Comparing with '0' and '9' does not depend on the locale. An empty entry is refused in the
  // same way as one that starts with a letter.
  if (entry.empty() || entry[0] < '0' || entry[0] > '9') {
    // The error quotes the first character only: message 97 gives "'U' is not a valid integer
    // value", and the empty message 112 gives a pair of quotes with nothing between them.
    throw EConvertError("'" + entry.substr(0, entry.empty() ? 0 : 1) + "' is not a valid integer value");
  }
  // The digits have consecutive codes, so subtracting '0' gives the number. An entry of just a
  // digit would give an empty text, since substr(1) is valid at the end of a string.
  return {entry[0] - '0', entry.substr(1)};
}

// Rebuilds message 14 from a fixed sentence and the configured name, not from the entry's present
// text, so calling it again replaces the earlier name instead of adding to it.
void SetStockQuantityName(const std::string& nameExistencia) {
  // The "0" in front must stay: StandardMessage(14) reads it as the kind (warning) and would throw
  // without it. It also counts towards the maximum length below.
  std::u32string text =
      Utf8::Decode("0Los Productos compuestos y Servicios no manejan " + StripTrailingColon(nameExistencia));
  // The text is cut as decoded characters, not as UTF-8 bytes. An "ó" takes two bytes in UTF-8 but
  // one element here, so the cut cannot leave half a letter. The test is needed because resize on
  // a shorter text would pad it with null characters.
  if (text.size() > kStandardMessageMaxChars) text.resize(kStandardMessageMaxChars);
  StandardMessages()[14] = Utf8::Encode(text);
}

// Levels count from 1 and the table from 0, so level 3 replaces "Precio 3 :" at index 2. The
// caption is taken as given: the " :" of the initial texts is not added, so a caller that wants it
// must pass it.
void SetPriceLevelCaption(int level, const std::string& caption) {
  // Checked before the table is touched, so a wrong level changes nothing. The exception is
  // std::out_of_range here, not the EConvertError of StandardMessage, which matters to code that
  // catches by type.
  if (level < 1 || level > 6) throw std::out_of_range("price level " + std::to_string(level));
  std::u32string text = Utf8::Decode(caption);
  // Captions have their own limit, separate from that of the messages, but are cut in the same
  // way, between whole characters.
  if (text.size() > kLabelCaptionMaxChars) text.resize(kLabelCaptionMaxChars);
  // The level was checked above, so the index lies in 0..5 and the unchecked operator[] stays
  // within the six captions.
  LabelCaptions()[static_cast<std::size_t>(level - 1)] = Utf8::Encode(text);
}

}  // namespace tarvel::shell
