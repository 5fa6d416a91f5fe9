/*
 * Builds the settings for each way of opening an item list. Every routine starts from a default
 * TItemListSettings and sets only what its opener needs, so a field left out keeps the struct's
 * default.
 */
#include "app/shell/ui/ItemListWindows.h"

namespace tarvel::shell {

TItemListSettings SubstitutesSettings(const std::string& Description, const std::string& CodeTitle,
                                      const std::string& DescriptionTitle) {
  TItemListSettings s;
  s.Caption = "Sustitutos " + Description;
  s.MaximoFilas = 5;
  s.HeaderTitle1 = CodeTitle;
  s.HeaderTitle2 = DescriptionTitle;
  s.SoloConsulta = true;
  return s;
}

// No caption, titles or sizes are set, and MaximoFilas stays at its default of 5, unlike the two
// routines below.
TItemListSettings PreparedPartsSettings(const std::string& Composite) {
  TItemListSettings s;
  s.Modo = 1;
  s.CodigoPrincipal = Composite;
  return s;
}

TItemListSettings CompositePartsSettings(const std::string& Composite, bool SinCostos, bool SoloConsulta,
                                         const std::string& CodeTitle, const std::string& DescriptionTitle) {
  TItemListSettings s;
  s.Caption = "Partes del compuesto";
  s.Modo = 1;
  s.SinCostos = SinCostos;
  s.SoloConsulta = SoloConsulta;
  s.HideRecalcular = true;
  // INT_MAX means no row limit, so adding to MaximoFilas would overflow.
  s.MaximoFilas = INT_MAX;
  s.CodigoPrincipal = Composite;
  s.HeaderTitle1 = CodeTitle;
  s.HeaderTitle2 = DescriptionTitle;
  s.HeaderWidth2 = 250;
  s.Width = 620;
  s.Height = 336;
  s.MaxWidth = 620;
  return s;
}

TItemListSettings OperationPartsSettings() {
  TItemListSettings s;
  s.Caption = "Partes del compuesto.";
  s.Modo = 1;
  s.SoloConsulta = true;
  s.SoloCantidades = true;
  s.MaximoFilas = INT_MAX;
  s.HeaderTitle1 = "Item";
  s.HeaderTitle2 = "Descripción";
  s.HeaderWidth2 = 392;
  s.Width = 620;
  s.Height = 336;
  s.MaxWidth = 620;
  return s;
}

}  // namespace tarvel::shell
