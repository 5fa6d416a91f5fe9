#pragma once
// The sales reports' demo rows: sales of every type over two days (14 and
// 15 June 2010), two users ("1" and "7") and two stations ("CAJA1",
// "CAJA2"), with payments of several kinds, tax amounts and a zone, their
// lines, and one cash closing ("SCierresCaja"). The headers' writer keeps
// the numbers it gave each document for the lines' writer, so the header
// writer runs first (the order of SalesReportDemoWriters()).

#include <string>
#include <vector>

#include "app/records/core/PaymentEntry.h"
#include "app/shell/data/DemoCompany.h"

namespace tarvel::records {

struct TDemoSale {
  int Kind = 11, Status = 1;
  std::string Document, Client, Seller, Zone, Station, Series, Batch;
  int Day = 14;      // of June 2010
  int Hour = 9;      // 0..23
  int User = 1;
  Currency Total = 0, Balance = 0, Base1 = 0, Tax1 = 0;
  std::string Item;  // one line of 1 unit at Total
  std::vector<TPaymentEntry> Payments;
};

const std::vector<TDemoSale>& DemoSales();

std::vector<shell::TDemoWriter> SalesReportDemoWriters();

// Runs SalesReportDemoWriters() on the opened company (the data module's
// folders): the headers and lines into the history tables, the cash
// closing into the data folder.
void WriteDemoSales();

}  // namespace tarvel::records
