/*
 * Turns the choices of the category report window into the parameter block its library reads,
 * writing the common part first and then the report's own slots at the offsets of CategoryBlock.
 */
#include "app/reports/core/CategoryReportBlock.h"

#include "app/reports/core/ReportSelection.h"

namespace tarvel::reports {

void FillCategoryBlock(suite::TRegDllData& Block, const TSessionBlockValues& Values,
                       const TCategoryReportChoices& Choices) {
  TCommonPartOptions options;
  options.EmptyUserFirst = true;
  // With this off, the currency flag at 12060 keeps the library's own byte.
  options.WriteFlagMonedas = false;
  WriteCommonPart(Block, Values, options);
  namespace C = CategoryBlock;
  // Only the last part of a typed path is kept: "..\otra\Lista" becomes "Lista".
  Block.WriteText(suite::RegDllDataLayout::ExportFileName, ExportNamePart(Choices.ExportName));
  Block.WriteText(suite::RegDllDataLayout::TituloReporte, Choices.Title);
  // Code order writes an empty name instead of skipping the slot, so the library's own text
  // doesn't stay there.
  Block.WriteText(C::IndexName, Choices.PorDescripcion ? kCategoryDescriptionIndex : "");
  Block.WriteText(C::Desde, Choices.Desde);
  Block.WriteText(C::Hasta, Choices.Hasta);
  Block.WriteText(C::Activos, CheckDigits(Choices.Activos));
  Block.WriteByte(C::PorDescripcion, Choices.PorDescripcion ? 1 : 0);
  Block.WriteText(C::TituloCodigo, Choices.TituloCodigo);
  Block.WriteText(C::TituloDescripcion, Choices.TituloDescripcion);
  Block.WriteText(C::TituloStatus, Choices.TituloStatus);
  Block.WriteText(C::TituloTipo, Choices.TituloTipo);
  Block.WriteText(C::Tipos, CheckDigits(Choices.Tipos));
}

}  // namespace tarvel::reports
