#pragma once
// The sales reports' demo rows: sales of every type over two days (14 and
// 15 June 2010), two users ("1" and "7") and two stations ("CAJA1",
// "CAJA2"), with payments of several kinds, tax amounts and a zone, their
// lines, and one cash closing ("SCierresCaja"). The headers' writer keeps
// the numbers it gave each document for the lines' writer, so the header
// writer runs first (the order of SalesReportDemoWriters()).

#include <vector>

#include "app/records/core/DemoReportDocuments.h"
#include "app/shell/data/DemoCompany.h"

namespace tarvel::records {

const std::vector<TDemoReportDocument>& DemoSales();

std::vector<shell::TDemoWriter> SalesReportDemoWriters();

}  // namespace tarvel::records
