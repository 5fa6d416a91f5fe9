/*
 * Keeps a map from class name to maker function for the life of the process, beside a fixed table
 * of Spanish titles. Registration fills or empties entries of the map; making a window looks the
 * class up and hands the owner to its maker, or shows an information dialog when there is no
 * entry. The titles serve just that dialog's text, so a class may have a title and no maker, or
 * the reverse.
 */
#include "app/shell/ui/WindowRegistry.h"

#include <map>

#include "platform/ui/MessageDialog.h"

namespace tarvel::shell {

namespace {
// Built on the first call, so a static initializer in another source file can register a maker
// whatever the order of initialization.
std::map<std::string, TWindowMaker>& Makers() {
  static std::map<std::string, TWindowMaker> makers;
  return makers;
}
// The titles of the windows the program opens by class name (the
// launcher of the print-format designer under its function's name).
const std::map<std::string, const char*>& WindowTitles() {
  static const std::map<std::string, const char*> titles = {
      {"TConfigMainForm", "Datos Empresa"},
      {"TConfigFile", "Titulos y Correlativos"},
      {"TQuenzMainFileInstitucionesForm", "Instituciones Bancarias"},
      {"TQuenzMainFileClasificacionesForm", "Clasificaciones"},
      {"Tk7TipoRetencionForm", "Tipos de Retenciones"},
      {"Tk7UbiGeograficaForm", "Ubicación Geográfica"},
      {"LoadEditor", "Formatos de Impresión"},
      {"TRespaldoDatos", "Respaldo de Datos"},
      {"TRecupera_Datos", "Recuperación de Datos"},
      {"TUsersMainForm", "Usuarios"},
      {"Tk7FormasPagoForm", "Formas de Pago Adicionales"},
      {"TQuenzReindexForm", "Mantenimiento de Archivos"},
      {"TQuenzHistorizarBancosForm", "Crear histórico de Banco"},
      {"TQuenzHistoricoSerialesForm", "Crear histórico de seriales"},
      {"TQuenzConsolidarForm", "Configuración de Comprobante Contable"},
      {"TQuenzGenerarTercerosForm", "Creación de Terceros"},
      {"TQuenzUnitAnularForm", "Anular Documentos"},
      {"TQuenzConsultarAnulacionForm", "Consultar anulaciones"},
      {"TQuenzGenerarControlesForm", "Generar Controles"},
      {"TQuenzImportarPreciosForm", "Enviar - Recibir Precios"},
  };
  return titles;
}

}  // namespace

std::string WindowNotAvailableText(const std::string& ClassName) {
  auto it = WindowTitles().find(ClassName);
  // A class outside the table, such as "TQuenzInfoForm", gets the general text without its class
  // name.
  if (it == WindowTitles().end()) return kWindowNotAvailable;
  return kWindowNotAvailableNamed + std::string(it->second);
}

void RegisterWindow(const std::string& ClassName, TWindowMaker Maker) {
  // An empty maker is erased, not stored: a stored one would count as registered, and calling it
  // would throw std::bad_function_call.
  if (Maker)
    Makers()[ClassName] = std::move(Maker);
  else
    Makers().erase(ClassName);
}

bool IsWindowRegistered(const std::string& ClassName) { return Makers().count(ClassName) != 0; }

ui::TForm* MakeWindow(const std::string& ClassName, QWidget* Owner) {
  auto it = Makers().find(ClassName);
  if (it == Makers().end()) {
    ui::MessageDlg(WindowNotAvailableText(ClassName), ui::TMsgDlgType::mtInformation, ui::mbOK);
    return nullptr;
  }
  return it->second(Owner);
}

}  // namespace tarvel::shell
