/*
 * Holds the catalogue of user policies: which check list belongs to which slot, each item's
 * caption and default, and the bit masks a slot starts with. An item's position in its list is its
 * bit number, so order carries meaning. MakeLists assembles the tables once, PolicyLists hands out
 * that one copy, and FindPolicyList picks a list by slot and offset. The initial masks are kept as
 * text and turned into bits by BitsOf. Basic masks and list defaults lean on each other: a list
 * with DefaultsBySlot asks for the slot's mask, and a slot without a mask text asks its list.
 */
#include "app/config/core/PolicyCatalogue.h"

#include <map>
#include <sstream>
#include <stdexcept>

namespace tarvel::config {
namespace {

// The captions (from the users window's lists), in bit order.
// ListBoxItems: bits 0-31
const TPolicyItem kListBoxItems[] = {
    {"1.- Incluir Depositos Inactivos en la Transacción.", false},
    {"2.- Incluir Productos Inactivos en la Transacción.", false},
    {"3.- Permitir Transacciones con productos sin existencias.", false},
    {"4.- Mostrar Productos sin existencias en la selección.", false},
    {"5.- Advertir al usuario que la cantidad supera la existencia disponible.", false},
    {"6.- Mostrar  la existencia del producto en la selección.", false},
    {"7.- Incluir todos los lotes en la seleccion. (Incluir aquellos sin existencia)", false},
    {"8.- Incluir todos los items de la matriz en la selección. (Incluir aquellos sin existencia )", false},
    {"9.- La transacción maneja seriales.", false},
    {"10.-Obligar la entrada de seriales al momento de elaborar la transacción.", false},
    {"11.-Incluir seriales nuevos al momento de la transacción.", false},
    {"12.-No mostrar los lotes vencidos en la selección de los productos.", false},
    {"13.-Advertir al usuario que el producto esta vencido al momento de la selección.", false},
    {"14.-Realizar una impresión preliminar por pantalla antes de reimprimir el documento", false},
    {"15.-Imprimir documento de salida en la selección.", false},
    {"16.-Permitir al usuario reimpresión de documentos.", false},
    {"17.-Realizar primero la impresión del documento antes que la actualización (Recomendado solo para impresoras fiscales).", false},
    {"18.-Activar  Inicio de Transacciones para integridad de los datos (Muy recomendado).", false},
    {"19.-Permitir al usuario carga de documentos.", false},
    {"20.-Permitir al usuario guardar los documentos como pendientes.", false},
    {"21.-Activar  autorización de claves para transacciones no válidas.", false},
    {"22.-Usuario con clave para autorizar transacciones no válidas.", false},
    {"23.-Permitir al usuario visualizar las transacciones realizadas por el resto de los usuarios.", false},
    {"24.-Borrar las Transacciones pendientes luego de su carga.", false},
    {"25.-Borrar parcialmente las transacciones luego de su carga (solo borra los items que se hayan utilizado).", false},
    {"26.-Permitir cantidades negativas en las transacciones.", false},
    {"27.-Permitir modificar la cantidad en las transacciones. (Coloca la cantidad x Defecto).", false},
    {"28.-Permitir modificar el item de la transacción una vez incluido.", false},
    {"29.-Permitir incluir nuevos items en la transacción (Activado por defecto).", false},
    {"30.-Guardar los items de las transacciones para futuras consultas (recomendado).", false},
    {"31.-Activar filtro de productos en las transacciones (Desactivar para incrementar velocidad).", false},
    {"32.-Permitir eliminar transacciones pendientes y anular transacciones en transito.", false},
};
// TrasladosDescargos: bits 0-5
const TPolicyItem kTrasladosDescargos[] = {
    {"1.- Permitir cambiar el deposito destino para cada item en particular", false},
    {"2.-Activar Centros de Costos en la transacción", false},
    {"3.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"4.-Permitir impresión preliminar del documento", false},
    {"5.-Activar entrada acelerada de Items.", false},
    {"6.-Permitir Operaciones con unidades detalladas", false},
};
// FrameCargos: bits 0-8
const TPolicyItem kFrameCargos[] = {
    {"1.- Permitir cambiar el deposito destino para cada item en particular", false},
    {"2.- Modificar costo del producto", true},
    {"3.- Modificar por un costo menor del actual", true},
    {"4.-Activar Centros de Costos en la transacción", true},
    {"5.-Obligar la entrada de Centros de Costos para la transacción", true},
    {"6.-Permitir impresión preliminar del documento", true},
    {"7.-Activar entrada acelerada de Items.", false},
    {"8.-Permitir Operaciones con unidades detalladas", false},
    {"9.-Actualizar los precios de los compuestos ", false},
};
// FrameOrdenes: bits 0-16
const TPolicyItem kFrameOrdenes[] = {
    {"1.- Permitir cambiar el deposito destino para cada item en particular", false},
    {"2.- Modificar costo del producto", true},
    {"3.- Modificar por un costo menor del actual", false},
    {"4.- Permitir la inclusión de  nuevos productos", true},
    {"5.- Permitir la inclusión de nuevos proveedores", true},
    {"6.- Permitir transacciones con proveedores inactivos", false},
    {"7.- Configurar ventana de totalización", false},
    {"8.- Bloquear la inclusión de servicios en la orden de compra.", false},
    {"9.-Activar Centros de Costos en la transacción", false},
    {"10.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"11.-Permitir impresión preliminar del documento", false},
    {"12.-Reimprimir las operaciones solo con los productos pendientes.", false},
    {"13.-Permitir al usuario alterar el factor de cambio para operaciones con otras monedas ", false},
    {"14.-Permitir descuentos parciales para cada item de la transacción.", false},
    {"15.-Permitir Operaciones con unidades detalladas", false},
    {"16.-Activar plantilla de planificación de compras", true},
    {"17.-Activar Resúmen de Compras", false},
};
// FrameNotasEntregaProveedor: bits 0-20
const TPolicyItem kFrameNotasEntregaProveedor[] = {
    {"1.- Permitir cambiar el deposito destino para cada item en particular", false},
    {"2.- Modificar costo del producto", true},
    {"3.- Modificar por un costo menor del actual", false},
    {"4.- Permitir la inclusión de  nuevos productos", true},
    {"5.- Permitir la inclusión de nuevos proveedores", true},
    {"6.- Permitir transacciones con proveedores inactivos", false},
    {"7.- Configurar ventana de totalización", false},
    {"8.-Activar Centros de Costos en la transacción", false},
    {"9.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"10.-Permitir impresión preliminar del documento", false},
    {"11.-Reimprimir las operaciones solo con los productos pendientes.", false},
    {"12.-Permitir al usuario alterar el factor de cambio para operaciones con otras monedas ", false},
    {"13.-Permitir descuentos parciales para cada item de la transacción.", false},
    {"14.-Permitir Operaciones con unidades detalladas", false},
    {"15.-Activar plantilla de planificación de compras", false},
    {"16.-Activar Resúmen de Compras", true},
    {"17.-Calcular nuevos precios al momento de la Operación  (Manteniendo utilidad)", false},
    {"18.-Permitir al usuario modificar los precios de venta del producto", false},
    {"19.-Permitir incluir precios de venta menores al actual", false},
    {"20.-Permitir incluir precios de venta por debajo del costo del producto ", false},
    {"21.-Aplicar el % de utilidad del departamento al momento de calcular los precios de venta", false},
};
// FrameCompras: bits 0-30
const TPolicyItem kFrameCompras[] = {
    {"1.- Permitir cambiar el deposito destino para cada item en particular", false},
    {"2.- Modificar costo del producto", true},
    {"3.- Modificar por un costo menor del actual", false},
    {"4.- Permitir la inclusión de  nuevos productos", true},
    {"5.- Permitir la inclusión de nuevos proveedores", true},
    {"6.- Permitir transacciones con proveedores inactivos", false},
    {"7.- Configurar ventana de totalización", false},
    {"8.- Calcular nuevos precios al momento de la compra (Manteniendo utilidad)", false},
    {"9.- Permitir al usuario modificar los precios de venta del producto", true},
    {"10.-Permitir incluir precios de venta menores al actual", false},
    {"11.-Permitir incluir precios de venta por debajo del costo del producto ", false},
    {"12.-Actualizar los costos de los productos compuesto al momento de la compra", true},
    {"13.-Actualizar los precios de los productos compuestos en la compra", true},
    {"14.-Generar un número de lote automático en la compra de productos por lote", true},
    {"15.-Elaborar cheque al momento de la cancelación del documento", true},
    {"16.-El flete forma parte del costo del producto", false},
    {"17.-Permitir al usuario distribuir el flete y otros costos de manera porcentual", false},
    {"18.-Permitir al usuario alterar el factor de cambio para operaciones con otras monedas ", true},
    {"19.-Permitir al momento de cancelar el documento la aplicación de pagos adelantados.", true},
    {"20.-Permitir modificar los seriales que provengan de una nota de entrega.", false},
    {"21.-Activar Centros de Costos en la transacción", false},
    {"22.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"23.-Permitir impresión preliminar del documento", true},
    {"24.-Permitir descuentos parciales para cada item de la transacción.", false},
    {"25.-Permitir Operaciones con unidades detalladas", false},
    {"26.-Activar plantilla de planificación de compras", false},
    {"27.-Aplicar el % de utilidad del departamento al momento de calcular los precios de venta", false},
    {"28.-Activar Resúmen de Compras", false},
    {"29.-Guardar el Saldo del documento en la moneda del proveedor", false},
    {"30.-Activar nueva ventana de forma de pago (*NUEVO*)", false},
    {"31.-Activar Gestiòn de Cambio", false},
};
// FrameDevCompras: bits 0-27
const TPolicyItem kFrameDevCompras[] = {
    {"1.- Permitir cambiar el deposito destino para cada item en particular", false},
    {"2.- Modificar costo del producto", true},
    {"3.- Modificar por un costo menor del actual", false},
    {"4.- Permitir la inclusión de  nuevos productos", true},
    {"5.- Permitir la inclusión de nuevos proveedores", true},
    {"6.- Permitir transacciones con proveedores inactivos", false},
    {"7.- Configurar ventana de totalización", false},
    {"8.- Calcular nuevos precios al momento de la compra (Manteniendo utilidad)", false},
    {"9.- Permitir al usuario modificar los precios de venta del producto", false},
    {"10.-Permitir incluir precios de venta menores al actual", false},
    {"11.-Permitir incluir precios de venta por debajo del costo del producto ", true},
    {"12.-Actualizar los costos de los productos compuesto al momento de las devoluciones", true},
    {"13.-Actualizar los precios de los productos compuestos en las devoluciones", true},
    {"14.-Emitir nota en Cuentas x Pagar al momento de la devolución de compras", true},
    {"15.-El flete forma parte del costo del producto", false},
    {"16.-Permitir al usuario distribuir el flete y otros costos de manera porcentual", false},
    {"17.-Permitir al usuario alterar el factor de cambio para operaciones con otras monedas ", true},
    {"18.-Activar Centros de Costos en la transacción", false},
    {"19.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"20.-Permitir impresión preliminar del documento", false},
    {"21.-Permitir descuentos parciales para cada item de la transacción.", false},
    {"22.-Permitir Operaciones con unidades detalladas", false},
    {"23.-Permitir aplicar la nota directamente al momento de la cancelación", true},
    {"24.-Activar plantilla de planificación de compras", false},
    {"25.-Activar Resúmen de Compras", false},
    {"26.-Guardar el Saldo del documento en la moneda del proveedor", false},
    {"27.-Activar nueva ventana de forma de pago (*NUEVO*)", false},
    {"28.-Activar Gestiòn de Cambio", false},
};
// FrameOrdenServicio: bits 0-15
const TPolicyItem kFrameOrdenServicio[] = {
    {"1.- Permitir cambiar el deposito destino para cada item en particular", false},
    {"2.- Modificar costo del producto", true},
    {"3.- Modificar por un costo menor del actual", false},
    {"4.- Permitir la inclusión de  nuevos productos", true},
    {"5.- Permitir la inclusión de nuevos proveedores", true},
    {"6.- Permitir transacciones con proveedores inactivos", false},
    {"7.- Configurar ventana de totalización", false},
    {"8.-Activar Centros de Costos en la transacción", false},
    {"9.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"10.-Permitir impresión preliminar del documento", false},
    {"11.-Reimprimir las operaciones solo con los productos pendientes.", false},
    {"12.-Permitir al usuario alterar el factor de cambio para operaciones con otras monedas ", false},
    {"13.-Permitir descuentos parciales para cada item de la transacción.", false},
    {"14.-Permitir Operaciones con unidades detalladas", false},
    {"15.-Activar plantilla de planificación de compras", false},
    {"16.-Activar Resúmen de Compras", true},
};
// SalesCommon: bits 0-17
const TPolicyItem kSalesCommon[] = {
    {"1.- Permitir cambiar el deposito origen para cada item en particular", false},
    {"2.- Permitir seleccionar un  precio diferente al predeterminado en el archivo de clientes (en cada item)", true},
    {"3.- Permitir Modificar el precio del producto por uno que no este predeterminado (Precio libre)", false},
    {"4.- Modificar por un precio menor al costo del producto.", false},
    {"5.- Permitir la inclusión de  nuevos productos.", false},
    {"6.- Permitir la inclusión de nuevos clientes.", true},
    {"7.- Permitir transacciones con clientes inactivos.", false},
    {"8.- Configurar ventana de totalización.", false},
    {"9.- Permitir  descuentos parciales para cada item de la transacción.", true},
    {"10.-Permitir al usuario alterar el factor de cambio para operaciones con otras monedas.", true},
    {"11.-Ordenar los items de la transaccion alfabeticamente al momento de la impresión.", false},
    {"12.-Permitir transacciones con vendedores inactivos.", false},
    {"13.-Permitir la selección del precio de venta al inicio de la transacción.", true},
    {"14.-Permitir transacciones cuando el límite de crédito del cliente este excedido.", true},
    {"15.-Permitir transacciones cuando el total quede por debajo del costo.", false},
    {"16.-Mostrar el precio del producto con el impuesto ya incluido.", true},
    {"17.-Rebajar de la existencia disponible los pedidos en tránsito para validar las existencias.", false},
    {"18.-Rebajar de la existencia disponible los apartados en tránsito para validar las existencias.", false},
};
// FramePresupuesto: bits 18-29
const TPolicyItem kFramePresupuesto[] = {
    {"19.-Permitir indicar un vendedor diferente para cada item de la transacción.", false},
    {"20.-Permitir cambiar las partes de los productos compuestos al momento de la transacción.", false},
    {"21.-Calcular el Impuesto del producto sobre la base imponible y no por cada producto. (16 Desactivada-Recomendado)", false},
    {"22.-Activar entrada de items acelerada. (Eliminar input de cantidad y precio, desactivar politica básica 27).", false},
    {"23.-Mostar el Peso total de los productos en la transacción.", true},
    {"24.-Activar Centros de Costos en la transacción", false},
    {"25.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"26.-Permitir facturar por debajo del precio minimo.", false},
    {"27.-Permitir impresión preliminar del documento", false},
    {"28.-Reimprimir las operaciones solo con los productos pendientes.", false},
    {"29.-Autorizado para modificar presupuestos.", false},
    {"30.-Permitir cambiar el número de documento", false},
};
// FramePedidos: bits 18-28
const TPolicyItem kFramePedidos[] = {
    {"19.-Permitir indicar un vendedor diferente para cada item de la transacción.", false},
    {"20.-Permitir cambiar las partes de los productos compuestos al momento de la transacción.", false},
    {"21.-Calcular el Impuesto del producto sobre la base imponible y no por cada producto.(16 Desactivada-Recomendado)", false},
    {"22.-Activar entrada de items acelerada. (Eliminar input de cantidad y precio, desactivar politica básica 27).", false},
    {"23.-Mostar el Peso total de los productos en la transacción.", true},
    {"24.-Activar Centros de Costos en la transacción", false},
    {"25.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"26.-Permitir facturar por debajo del precio minimo.", false},
    {"27.-Permitir impresión preliminar del documento", false},
    {"28.-Reimprimir las operaciones solo con los productos pendientes.", false},
    {"29.-Permitir cambiar el número de documento", false},
};
// FrameNotasEntrega: bits 18-28
const TPolicyItem kFrameNotasEntrega[] = {
    {"19.-Permitir indicar un vendedor diferente para cada item de la transacción.", false},
    {"20.-Permitir cambiar las partes de los productos compuestos al momento de la transacción.", false},
    {"21.-Calcular el Impuesto del producto sobre la base imponible y no por cada producto.(16 Desactivada-Recomendado)", false},
    {"22.-Activar entrada de items acelerada. (Eliminar input de cantidad y precio, desactivar politica básica 27).", false},
    {"23.-Mostar el Peso total de los productos en la transacción.", true},
    {"24.-Activar Centros de Costos en la transacción", false},
    {"25.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"26.-Permitir facturar por debajo del precio minimo.", false},
    {"27.-Permitir impresión preliminar del documento", false},
    {"28.-Reimprimir las operaciones solo con los productos pendientes.", false},
    {"29.-Permitir transacciones con clientes que presenten saldo vencido o cheques devueltos.", false},
};
// FrameApartados: bits 18-28
const TPolicyItem kFrameApartados[] = {
    {"19.-Realizar la totalizacion de venta solo con la ventana del total cancelado.", false},
    {"20.-Permitir indicar un vendedor diferente para cada item de la transacción.", false},
    {"21.-Permitir cambiar las partes de los productos compuestos al momento de la transacción.", false},
    {"22.-Calcular el Impuesto del producto sobre la base imponible y no por cada producto.(16 Desactivada-Recomendado)", false},
    {"23.-Activar entrada de items acelerada. (Eliminar input de cantidad y precio, desactivar politica básica 27).", false},
    {"24.-Mostar el Peso total de los productos en la transacción.", false},
    {"25.-Activar Centros de Costos en la transacción", false},
    {"26.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"27.-Permitir facturar por debajo del precio minimo.", false},
    {"28.-Permitir impresión preliminar del documento", false},
    {"29.-Reimprimir las operaciones solo con los productos pendientes.", false},
};
// FrameFacturas: bits 18-31
const TPolicyItem kFrameFacturas[] = {
    {"19.-Permitir al momento de cancelar el documento la aplicación de pagos adelantados.", true},
    {"20.-Permitir indicar un vendedor diferente para cada item de la transacción.", true},
    {"21.-Realizar la totalizacion de venta solo con la ventana del total cancelado.", false},
    {"22.-Mostrar el saldo pendiente y los cheques devueltos al momento de seleccionar el cliente", false},
    {"23.-Permitir transacciones con clientes que presenten saldo vencido o cheques devueltos", true},
    {"24.-Permitir cambiar las partes de los productos compuestos al momento de la transacción.", false},
    {"25.-Calcular el Impuesto del producto sobre la base imponible y no por cada producto.(16 Desactivada-Recomendado)", false},
    {"26.-Activar entrada de items acelerada. (Eliminar input de cantidad y precio, desactivar politica básica 27).", false},
    {"27.-Permitir modificar los seriales que provengan de una nota de entrega.", false},
    {"28.-Mostar el Peso total de los productos en la transacción.", false},
    {"29.-Activar Centros de Costos en la transacción", false},
    {"30.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"31.-Permitir facturar por debajo del precio minimo.", false},
    {"32.-Permitir impresión preliminar del documento", false},
};
// FrameDevoluciones: bits 18-29
const TPolicyItem kFrameDevoluciones[] = {
    {"19.-Generar automáticamente la nota en Cuentas x Cobrar para las devoluciones.", true},
    {"20.-Permitir indicar un vendedor diferente para cada item de la transacción.", true},
    {"21.-Realizar la totalizacion de venta solo con la ventana del total cancelado.", false},
    {"22.-Permitir cambiar las partes de los productos compuestos al momento de la transacción.", false},
    {"23.-Calcular el Impuesto del producto sobre la base imponible y no por cada producto.(16 Desactivada-Recomendado)", false},
    {"24.-Activar entrada de items acelerada. (Eliminar input de cantidad y precio, desactivar politica básica 27).", false},
    {"25.-Mostar el Peso total de los productos en la transacción.", false},
    {"26.-Activar Centros de Costos en la transacción", false},
    {"27.-Obligar la entrada de Centros de Costos para la transacción", false},
    {"28.-Permitir facturar por debajo del precio minimo.", false},
    {"29.-Permitir impresión preliminar del documento", false},
    {"30.-Activar clave para poder totalizar la operación.", false},
};
// CheckListCuentas: bits 0-30
const TPolicyItem kCheckListCuentas[] = {
    {"1.- Usuario con autorización para generar pagos.", true},
    {"2.- Autorización para generar notas de crédito.", true},
    {"3.-      \"         \"  incluir facturas.", true},
    {"4.-      \"         \"  elaborar giros.", true},
    {"5.-      \"         \"  generar Notas de débito.", true},
    {"6.-      \"         \"  incluir pagos adelantados.", true},
    {"7.-      \"         para aplicar devoluciones pendientes", true},
    {"8.- Calcular el descuento pronto pago de forma automática.", true},
    {"9.- Permite modificar descuentos pronto pago.", false},
    {"10.-Permite incluir un descuento mayor al predeterminado.", false},
    {"11.-Autorizado para modificar el factor de cambio en operaciones multimoneda.", false},
    {"12.-Activar  Inicio de Transacciones para integridad de los datos (Muy recomendado).", true},
    {"13.-Autorizar facturas que superan el límite de crédito establecido.", true},
    {"14.-Activar días de vencimientos de los documentos mayores a los predeterminados.", false},
    {"15.-Calcular interes de mora automáticos al momento de la cancelación.", true},
    {"16.-Modificar intereses de mora manualmente.", true},
    {"17.-Incluir un monto de mora inferior al calculado de manera automática.", false},
    {"18.-Autorizar cambio de vendedores.", true},
    {"19.-Autorizar cambio de cobradores.", true},
    {"20.-Permitir modificar monto de comisiones de cobranza.", true},
    {"21.-Permitir elaborar operaciones bancarias (Cheques o Depositos) desde el mismo módulo.", false},
    {"22.-Permitir al usuario reimpresión de documentos.", true},
    {"23.-Realizar una impresión preliminar por pantalla antes de reimprimir el documento.", true},
    {"24.-Calcular las comisiones de cobranza sobre la base imponible (Cuentas x Cobrar).", false},
    {"25.-Autorizado para modificar y reversar  transacciones.", true},
    {"26.-Permitir modificar la fecha en las operaciones.", true},
    {"27.-Permitir fechas fuera del periodo actual.", true},
    {"28.-Usuario con clave para autorizar transacciones no válidas.", false},
    {"29.-Permitir modificar el Número de retención (solo cuentas x pagar).", false},
    {"30.-Permitir modificar el Número de recibo de caja (solo cuentas x Cobrar).", false},
    {"31.-Activar los centros de costos para las operaciones. (Contabilidad instalada)", false},
};
// ListEspecialCxC: bits 0-3
const TPolicyItem kListEspecialCxC[] = {
    {"1.-Obligar la operación de banco al momento del depósito.", false},
    {"2.-Permitir aplicar retenciones ordinarias al momento del pago o N/C", false},
    {"3.-Activar Forma de Pago x Moneda  (*NUEVO*)", false},
    {"4.-Permitir la gestión del Cambio (Vuelto)", false},
};
// ListEspecialCxP: bits 0-8
const TPolicyItem kListEspecialCxP[] = {
    {"1.-Obligar la operación de banco al momento del pago.", false},
    {"2.-Asignar el documento de origen como número de documento.", false},
    {"3.-Activar las cuentas contables al momento de incluir Facturas", false},
    {"4.-Activar retenciones de IVA desde el módulo de caja chica", false},
    {"5.-Activar las cuentas contables para caja chica", false},
    {"6.-Activar retenciones ordinarias desde el módulo de caja chica", false},
    {"7.-Permitir aplicar retenciones ordinarias al momento del pago o N/D", false},
    {"8.-Activar Forma de Pago x Moneda  (*NUEVO*)", false},
    {"9.-Permitir la gestión del Cambio (Vuelto)", false},
};
// CheckListBancos: bits 0-31
const TPolicyItem kCheckListBancos[] = {
    {"1.- Realizar operaciones con bancos inactivos", false},
    {"2.- Realizar operaciones con beneficiarios y proveedores inactivos.", false},
    {"3.- Incluir nuevos bancos desde el módulo de Transacciones.", true},
    {"4.- Incluir nuevas cuentas.", true},
    {"5.-   \"     nuevos beneficiarios.", true},
    {"6.- Poder elaborar transacciones con beneficiarios no incluidos en el archivo", true},
    {"7.- Autorizar la emisión de Cheques.", true},
    {"8.-     \"     la emisión de Notas de Débito.", true},
    {"9.-     \"     la     \"   de Dépositos.", true},
    {"10.-    \"     la     \"   de Notas de Crédito.", true},
    {"11.-    \"     la     \"   de Transferencias entre cuentas.", true},
    {"12.-Permitir operaciones con bancos de moneda extranjera.", true},
    {"13.-Permitir cambiar el status de transacciones ya conciliadas.", true},
    {"14.-Usuario autorizado para modificar transacciones.", true},
    {"15.-Usuario autorizado para eliminar transacciones.", true},
    {"16.-Permitir conciliaciones de cuentas.", true},
    {"17.-Permitir transacciones en diferido.", true},
    {"18.-Autorizado a realizar transacciones que superan el saldo disponible.", true},
    {"19.-Usuario con autorización a liberar transacciones diferidas.", true},
    {"20.-Verificar la liberación de transacciones (proceso manual).", true},
    {"21.-Modificar el correlativo de cheques al momento de la transacción.", true},
    {"22.-Incluir conceptos al momento de elaborar las transacciones", true},
    {"23.-Obligar la entrada de conceptos al momento de elaborar las transacciones.", true},
    {"24.-Permitir duplicar los números de documento en las transacciones.", false},
    {"25.-Permitir reimpresión de documentos.", true},
    {"26.-Permitir al usuario alterar el factor de cambio para operaciones con otras monedas.", true},
    {"27.-Realizar una impresión preliminar por pantalla antes de reimprimir el documento.", true},
    {"28.-Poder cambiar el  beneficiario de los cheques emitidos desde cuentas por pagar.", true},
    {"29.-Activar conceptos cuando la contabilidad este consolidando. (Contabilidad Instalada)", false},
    {"30.-Activar beneficiarios de bancos al momento de las transacciones (Contabilidad instalada).", false},
    {"31.-Obligar los centros de costos (Contabilidad instalada).", false},
    {"32.-Obligar los terceros. (Contabilidad Instalada).", false},
};
// ListEspecialBanco: bits 0-7
const TPolicyItem kListEspecialBanco[] = {
    {"1.-Permitir modificar transacciones contabilizadas.", false},
    {"2.-Activar el uso de ordenes de pago.", false},
    {"3.-Autorizado para emitir ordenes de pago. (Desde cuentas x Pagar).", false},
    {"4.-Autorizado para eliminar ordenes de pago. (Desde cuentas x Pagar).", false},
    {"5.-Activar clasificaciones al momento de incluir  transacciones.", false},
    {"6.-Activar Centro de Costo General para la transacción.", false},
    {"7.-Obligar la base para las cuentas contables.", false},
    {"8.-Permitir reclasificación de cuentas para los movimientos", false},
};

// Bits written as "4, 5, 10, 12-15" ("none" for no bit).
std::uint32_t BitsOf(const std::string& Text) {
  // Starts at zero and ORs in one bit for each number read, so a number that is repeated or falls
  // inside an earlier range changes nothing. For "1-5, 15, 22" the parts give 0x3E, 0x8000 and
  // 0x400000, and the result is 0x40803E. The numbers are bit positions counted from 0, one less
  // than the number printed in a caption: 4 stands for the item that begins with "5.-".
  std::uint32_t mask = 0;
  // The word has no digits, so without this early return std::stoi would throw
  // std::invalid_argument on it. Writing none lets a table keep an entry for a slot that starts
  // with nothing set.
  if (Text == "none") return 0;
  std::stringstream in(Text);
  std::string part;
  // Splitting at the comma leaves the blank that follows it at the front of the next part, as in "
  // 12-15". No trimming is needed because std::stoi skips leading white space.
  while (std::getline(in, part, ',')) {
    // A part with a dash is a range with both ends included; a part without one is a single bit,
    // handled as a range from that number to itself. In " 12-15" the dash is at index 3, so from
    // is read from " 12" and to from "15". A minus sign would be taken for the dash, so negative
    // numbers cannot be written.
    const std::size_t dash = part.find('-');
    const int from = std::stoi(part.substr(0, dash));
    const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
    // 12-15 sets bits 12, 13, 14 and 15, which is 0xF000. Bit numbers must stay within 0 to 31,
    // because shifting a 32-bit value by 32 or more is undefined. The highest number in the tables
    // is 30, in slot 29's "0-30", which gives 0x7FFFFFFF. A range written with the larger number
    // first would run the loop zero times and add nothing, without an error.
    for (int b = from; b <= to; ++b) mask |= 1u << b;
  }
  return mask;
}

// Initial basic masks of slots 0-14 (15-17 take their list's defaults).
const std::map<int, const char*> kInitialBasic = {
    {0, "4, 5, 10, 12-15, 17-20, 22, 24, 26-29"},    {1, "2, 3, 5-8, 10, 13-15, 17-20, 22, 24, 26-29"},
    {2, "4, 5, 8, 10, 12-15, 17-20, 22, 24, 26-29"}, {4, "2-7, 12-15, 17-20, 22, 24, 26-29"},
    {5, "4, 5, 8, 12-15, 17-20, 22, 24, 26-29"},     {6, "2, 3, 8, 10, 12-15, 17-20, 22, 24, 26-29"},
    {7, "4, 5, 7, 8, 12-15, 17-20, 22, 24, 26-29"},  {8, "2-7, 12-15, 17-20, 22, 24, 26-29"},
    {9, "4, 5, 12-15, 17-20, 22, 24, 26-29"},        {10, "2, 3, 5-7, 10, 13-15, 17-20, 22, 24, 26-29"},
    {11, "2, 3, 5-8, 10, 13-15, 17-20, 22, 24, 26-29"}, {12, "3, 5-8, 13-15, 17-20, 22, 24, 26-29"},
    {13, "2, 3, 5-8, 10, 13-15, 17-20, 22, 24, 26-29"}, {14, "2, 3, 5-7, 10, 13-15, 17-20, 22, 24, 26-29"},
    {29, "0-30"},  // slot 29 has no list
};

// Initial advanced masks (bits past a list's end included).
const std::map<int, const char*> kInitialAdvanced = {
    {0, "none"},
    {1, "1-5, 15, 22"},
    {2, "none"},
    {4, "1, 5, 8-9, 12-13, 15, 22"},
    {5, "1, 5, 8-9, 12-13, 15, 18-19, 22"},
    {6, "1, 5, 8-9, 12-13, 15, 18-19"},
    {7, "1, 5, 8-9, 12-13, 15, 22"},
    {8, "1, 5, 8-9, 12-13, 15, 22"},
    {9, "1, 5, 8-9, 12-13, 15"},
    {10, "1, 3-4, 15, 22"},
    {11, "1, 3-4, 8, 11-14, 17-18, 22"},
    {12, "1, 3-4, 10-13, 16, 22"},
    {13, "1, 3-4, 15, 22"},
    {14, "1, 3-4, 15, 22"},
    {15, "none"},
    {16, "none"},
    {17, "none"},
};

// Copies a caption table into a vector. Taking the array by reference lets the compiler work out
// N, so a list's length follows from its table and no count has to be changed when an item is
// added at the end. An item inserted in the middle is a different matter: it moves the later ones
// up a bit, and masks written with the old positions would then mean other items.
template <std::size_t N>
std::vector<TPolicyItem> Items(const TPolicyItem (&a)[N]) {
  return std::vector<TPolicyItem>(a, a + N);
}

// A sales frame's list: the shared bits 0-17, then the frame's own.
template <std::size_t N>
std::vector<TPolicyItem> SalesItems(const TPolicyItem (&own)[N], bool Quotes) {
  // This is a fresh copy, so a caption changed below belongs to the one list being built and the
  // shared table stays as it is for the other sales frames. The copy has 18 items and fills bits 0
  // to 17; an item added to or taken from the shared table would move the own items of all six
  // sales lists.
  std::vector<TPolicyItem> items = Items(kSalesCommon);
  if (Quotes)
    items[1].Caption =
        "2.- Permitir seleccionar un  precio diferente al predeterminado en el archivo de clientes (en cada Item)";
  // Appending puts own[0] right after the shared items, at bit 18, which agrees with the number 19
  // that begins its caption. In FramePresupuesto the twelve own items take bits 18 to 29 and make
  // 30 in all; in FramePedidos eleven take bits 18 to 28.
  items.insert(items.end(), own, own + N);
  return items;
}

// Builds the lists in a fixed order, each with its name, its offset, the slots it serves and its
// items; the first also turns on defaults by slot. No pair of slot and offset occurs twice, and
// FindPolicyList depends on that, because it returns the first match. Slots 0 to 17, except 3,
// have one list at offset 4 and one at offset 8: slot 5, for example, has ListBoxItems and
// FrameFacturas.
std::vector<TPolicyList> MakeLists() {
  std::vector<TPolicyList> l;
  // One list serves fourteen slots, 0 to 2 and 4 to 14. Its items' own flags are all false and are
  // not consulted; the final true makes DefaultListMask take the defaults from the slot's text in
  // kInitialBasic. Each slot named here needs an entry there: without one, InitialBasicBits and
  // DefaultListMask would call each other without end.
  l.push_back({"ListBoxItems", 4, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, Items(kListBoxItems), true});
  // Uses the same six captions as FrameDescargos, which has slot 2. The two lists hold separate
  // copies, but an edit to kTrasladosDescargos reaches both, and both start with nothing set,
  // since the flags there are all false.
  l.push_back({"FrameTraslados", 8, {0}, Items(kTrasladosDescargos)});
  l.push_back({"FrameCargos", 8, {1}, Items(kFrameCargos)});
  l.push_back({"FrameDescargos", 8, {2}, Items(kTrasladosDescargos)});
  // FramePresupuesto is the one sales list that passes true and so gets the changed second
  // caption. Its flags set bits 1, 5, 8, 9, 12, 13, 15 and 22, that is 0x40B322, the same value
  // that kInitialAdvanced holds as text for slot 4. Nothing links the two: a changed flag does not
  // change the text, nor the other way round.
  l.push_back({"FramePresupuesto", 8, {4}, SalesItems(kFramePresupuesto, true)});
  // With 18 shared and 14 own items this list uses all 32 bits, so a further item in either table
  // would have no bit left. The shift 1u << 31 for its last item is still defined because the
  // operand is unsigned.
  l.push_back({"FrameFacturas", 8, {5}, SalesItems(kFrameFacturas, false)});
  l.push_back({"FrameDevoluciones", 8, {6}, SalesItems(kFrameDevoluciones, false)});
  l.push_back({"FrameNotasEntrega", 8, {7}, SalesItems(kFrameNotasEntrega, false)});
  l.push_back({"FramePedidos", 8, {8}, SalesItems(kFramePedidos, false)});
  l.push_back({"FrameApartados", 8, {9}, SalesItems(kFrameApartados, false)});
  // The seventeen items end at bit 16, while slot 10's initial advanced mask also has bit 22.
  // DefaultListMask therefore gives 0x801A for this list and InitialAdvancedBits gives 0x40801A
  // for its slot.
  l.push_back({"FrameOrdenes", 8, {10}, Items(kFrameOrdenes)});
  l.push_back({"FrameCompras", 8, {11}, Items(kFrameCompras)});
  l.push_back({"FrameDevCompras", 8, {12}, Items(kFrameDevCompras)});
  l.push_back({"FrameNotasEntregaProveedor", 8, {13}, Items(kFrameNotasEntregaProveedor)});
  l.push_back({"FrameOrdenServicio", 8, {14}, Items(kFrameOrdenServicio)});
  // Slots 15 and 16 share these 31 items at offset 4, and each has a list of its own at offset 8:
  // ListEspecialCxC for 15 and ListEspecialCxP for 16. Neither slot is in kInitialBasic, so their
  // basic masks come from the flags of this table, which add up to 0x76ED8FF for both.
  l.push_back({"CheckListCuentas", 4, {15, 16}, Items(kCheckListCuentas)});
  l.push_back({"ListEspecialCxC", 8, {15}, Items(kListEspecialCxC)});
  l.push_back({"ListEspecialCxP", 8, {16}, Items(kListEspecialCxP)});
  // Slot 17 has no entry in kInitialBasic either. Bits 2 to 22 and 24 to 27 are flagged in this
  // table, so the slot's initial basic mask is 0xF7FFFFC.
  l.push_back({"CheckListBancos", 4, {17}, Items(kCheckListBancos)});
  l.push_back({"ListEspecialBanco", 8, {17}, Items(kListEspecialBanco)});
  return l;
}

// Gives a mask with the lowest Count bits set: 9 items give 0x1FF and 0 items give 0. For 32 the
// ordinary formula would shift a 32-bit value by its full width, which is undefined, so that case
// is answered directly. Larger counts fall in the same branch and get all 32 bits.
std::uint32_t ListBits(std::size_t Count) { return Count >= 32 ? 0xFFFFFFFFu : (1u << Count) - 1; }

}  // namespace

// The lists are built on the first call and kept for the rest of the run. The language guarantees
// that a local static is initialised once even if several threads arrive together, and as the
// vector is const, nothing moves its elements afterwards. That is why FindPolicyList may return a
// pointer into it.
const std::vector<TPolicyList>& PolicyLists() {
  static const std::vector<TPolicyList> lists = MakeLists();
  return lists;
}

// Looks for the list that has both the wanted offset and the wanted slot. Offset alone is not
// enough, since many lists share 8, and neither is slot, since a slot usually has two lists. For
// slot 16, offset 4 leads to CheckListCuentas and offset 8 to ListEspecialCxP. The pointer refers
// to the shared catalogue, so the caller does not own it.
const TPolicyList* FindPolicyList(int Slot, int Offset) {
  for (const TPolicyList& l : PolicyLists())
    if (l.Offset == Offset)
      for (int s : l.Slots)
        if (s == Slot) return &l;
  // Reached for a slot that no list names, such as 3 or 29, and for an offset other than 4 or 8.
  // Callers have to test for nullptr before using the result, as InitialBasicBits does.
  return nullptr;
}

// Returns the bits a list starts with for one slot, limited to items the list really has. Slot
// matters only for a list with DefaultsBySlot; the others give the same mask whatever the slot, as
// CheckListCuentas does for 15 and 16. A slot that the list does not serve is not refused here, so
// the caller should pass one taken from List.Slots.
std::uint32_t DefaultListMask(const TPolicyList& List, int Slot) {
  // The slot's basic mask is cut to the list's length, so a bit with no item behind it cannot come
  // out as a default. For ListBoxItems with its 32 items ListBits gives 0xFFFFFFFF and the cut
  // changes nothing: slot 0 returns 0x3D5EF430 as it stands. It would count for a shorter list
  // with defaults by slot.
  if (List.DefaultsBySlot) return InitialBasicBits(Slot) & ListBits(List.Items.size());
  std::uint32_t mask = 0;
  // Item i decides bit i. FrameCargos flags its items 1 to 5, counted from 0, which gives 2 + 4 +
  // 8 + 16 + 32 = 62, or 0x3E. The shift limits a list to 32 items, and the longest ones here have
  // exactly that many. A list without items would return 0.
  for (std::size_t i = 0; i < List.Items.size(); ++i)
    if (List.Items[i].Default) mask |= 1u << i;
  return mask;
}

// Finds a slot's starting basic mask in three steps: the text in kInitialBasic, then the defaults
// of the slot's list at offset 4, then 0. Slot 0 stops at the first step, slot 15 at the second
// and slot 3, which has neither, at the third. The order matters for the slots of ListBoxItems,
// because that list's defaults come back to this function and only an answer from the text ends
// the exchange.
std::uint32_t InitialBasicBits(int Slot) {
  auto it = kInitialBasic.find(Slot);
  // The text is parsed again on each call. Slot 29 is answered here too, with 0x7FFFFFFF, though
  // no list describes it.
  if (it != kInitialBasic.end()) return BitsOf(it->second);
  // Slots 15, 16 and 17 get here. Their lists do not take defaults by slot, so DefaultListMask
  // adds up item flags and does not call back. The 4 is the offset under which MakeLists enters
  // the basic lists.
  if (const TPolicyList* l = FindPolicyList(Slot, 4)) return DefaultListMask(*l, Slot);
  // A slot unknown to both the table and the lists starts with nothing set. This is not reported
  // as an error, so a mistyped slot number looks just like a slot with no policies turned on.
  return 0;
}

// Unlike the basic masks, these have no fallback to a list: the text in kInitialAdvanced is the
// only source. Its bits are returned whole, without the cut that DefaultListMask can make, so a
// bit beyond the list's last item is kept. Slot 1 shows it: "1-5, 15, 22" gives 0x40803E, although
// FrameCargos has items only for bits 0 to 8.
std::uint32_t InitialAdvancedBits(int Slot) {
  auto it = kInitialAdvanced.find(Slot);
  // A missing slot and a slot written as none both give 0, so the caller cannot tell them apart.
  // Slots 3 and 29 are missing; slots 0, 2 and 15 to 17 are written as none. An item flagged as
  // default in a list at offset 8 has no effect here unless its bit is in the text as well.
  return it != kInitialAdvanced.end() ? BitsOf(it->second) : 0;
}

}  // namespace tarvel::config
