// CrearEmpresaDemo [folder]: makes (or completes) the demo company in the
// folder given, or in the current folder. See
// app/CrearEmpresaDemo/maker/WholeDemoCompany.h.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/CrearEmpresaDemo/maker/WholeDemoCompany.h"
#include "app/shell/data/DemoCompany.h"
#include "platform/os/SystemInfo.h"

// Takes the folder from the first argument and ignores further ones. The exit code is 0 when the
// company was made or completed and 1 when an exception ended the run, so a calling script can
// tell the two apart.
int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? std::string(argv[1]) : tarvel::os::CurrentFolder();
  try {
    // All the work on the tables happens in this call; the lines after it just print what the
    // returned report lists, so a folder that needed nothing gives zero counts and no detail
    // lines.
    const tarvel::demo::TWholeDemoReport whole = tarvel::demo::MakeWholeDemoCompany(folder);
    const tarvel::shell::TDemoReport& report = whole.Tables;
    std::printf("Empresa de demostración en %s\n", folder.c_str());
    std::printf("  tablas creadas: %zu, campos añadidos: %zu, tablas con filas nuevas: %zu\n",
                report.TablesCreated.size(), report.FieldsAdded.size(), report.RowsWritten.size());
    for (const std::string& f : report.FieldsAdded) std::printf("  campo añadido: %s\n", f.c_str());
    for (const std::string& f : report.FieldsChanged) std::printf("  campo ampliado: %s\n", f.c_str());
    for (const std::string& i : report.IndexesChanged) std::printf("  índice creado: %s\n", i.c_str());
    for (const std::string& f : report.Refused)
      std::printf("  sin cambiar (se perderían datos): %s\n", f.c_str());
    for (const std::string& c : whole.Joins.Changes) std::printf("  completado: %s\n", c.c_str());
    std::printf("  usuario: %s, clave: DEMO\n", tarvel::shell::DemoUserName().c_str());
    return 0;
  } catch (const std::exception& e) {
    // Errors go to stderr, which keeps them apart from the report on stdout.
    std::fprintf(stderr, "CrearEmpresaDemo: %s\n", e.what());
    return 1;
  }
}
