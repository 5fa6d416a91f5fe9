#pragma once
// Menu captions the configuration windows put into their own texts ("Series
// de Facturas ", "Descuento pronto pago clientes "): taken from the menu
// data module, as the log-in's permission lines may have renamed them.

#include <string>

namespace tarvel::config {

// The caption of the menu item Item ("Menu_Facturas"), or Fallback when
// there is no menu data module or no such item.
std::string MenuItemCaption(const char* Item, const char* Fallback);
// Caption without its accelerator marks ("&Facturas" -> "Facturas").
std::string WithoutAccelerator(const std::string& Caption);

}  // namespace tarvel::config
