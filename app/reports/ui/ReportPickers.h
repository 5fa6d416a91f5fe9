#pragma once
// Pickers the report filters share: the users list ("INFORMACION DE
// USUARIOS", over the data module's users table) and the accounting
// package's cost centres ("INFORMACION DE CENTROS DE COSTO", 200-pixel
// columns, standard message 9 for an empty table). Each list window is
// freed when the pick ends, also when an exception passes. A picked key
// not found in its table answers nothing.
//
// Threads: main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QWidget;

namespace tarvel::reports {

struct TPickedUser {
  std::string Code, Nombre, Descripcion;
};
std::optional<TPickedUser> PickReportUser(QWidget* Owner);

struct TPickedCentre {
  std::string Code, Descripcion;
};
std::optional<TPickedCentre> PickCostCentre(QWidget* Owner);

// The classifications ("Sclasificacion" by FCL_KEYNOMBRE): FCL_NOMBRE and
// FCL_CODIGO of each row; none when the table cannot be read.
struct TClassification {
  std::string Nombre;
  std::int32_t Codigo = 0;
};
std::vector<TClassification> ReadClassifications();

// The currencies ("Smoneda" by FM_KEYDESCRIPCION): FM_DESCRIPCION and the
// text FM_CODE of each row.
struct TCurrencyRow {
  std::string Descripcion, Codigo;
};
std::vector<TCurrencyRow> ReadCurrencies();
// The currencies into a report window's combo (their descriptions, item 0
// chosen; without any, "Archivo sin información" and the combo disabled);
// the FM_CODE texts in item order.
std::vector<std::string> BindCurrencyCombo(QComboBox* Combo);

// The width Combo needs to show each of its items in full when closed (at
// least its present width).
int ComboWidthForItems(const QComboBox* Combo);

// A field of the system parameters' first record ("SSistema"): as text
// (empty) and as integer (0) when the table or the field cannot be read.
// These and ReadSystemParameterKeys read through one table per set-up
// scope (SetupReads.h), otherwise through a table of their own.
std::string SystemParameterText(const char* Field);
int SystemParameter(const char* Field);

// The DUMMYKEY of every row of the system parameters ("SSistema"), in
// table order (the first row is the company's own, the others its series);
// none when the table cannot be read.
std::vector<std::string> ReadSystemParameterKeys();

// The accounting package's table file Name (path text) in its company
// data folder (shell::AccountingDataFolder()).
std::string AccountingFile(const std::string& Name);

// Whether the main-menu item Name is visible for the user (an item the
// menu does not know counts as visible).
bool MenuItemVisible(const char* Name);

}  // namespace tarvel::reports
