/*
 * Walks the date index once for each pair of kind and status, because a range can span dates only
 * while the index's leading keys are fixed.
 */
#include "app/reports/core/SalesScan.h"

#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"

namespace tarvel::reports {

void ScanSalesHeaders(TTarvelTable& t, const TSalesHeaderScan& Scan, const std::function<void()>& Each) {
  const std::string index = t.IndexName();
  t.SetIndexName("FTI_KEYFECHA");
  // An open end becomes 31/12/9999; an open start simply stays 0.
  const TDateTime desde = Scan.Desde, hasta = Scan.Hasta == 0 ? 2958465.0 : Scan.Hasta;
  for (int kind : Scan.Kinds)
    for (int status : Scan.Statuses) {
      t.SetRange({data::TVariant::FromInt(kind), data::TVariant::FromInt(status), data::TVariant::FromDate(desde)},
                 {data::TVariant::FromInt(kind), data::TVariant::FromInt(status), data::TVariant::FromDate(hasta)});
      // Each must leave the cursor where it is, as Next continues from there.
      for (t.First(); !t.Eof(); t.Next()) Each();
    }
  t.CancelRange();
  t.SetIndexName(index);
}

}  // namespace tarvel::reports
