#pragma once
// The demo company's operation documents: documents of every kind and
// status with their lines, payments, serials, compound parts, stock rows
// and a lay-away's receivables, written by OperationDemoWriters() into the
// operation tables when they hold no row (the demo maker's writers,
// app/shell/data/DemoCompany.h).
//
// Header n (1-based, its FTI_AUTOINCREMENT) is DemoDocuments()[n - 1]; its
// lines' FDI_SERIALNUMBER count from 1. Warehouses are "1" and "2"; stock
// rows have FT_TIPO 4; serials FS_CLASE 9. Documents belong to user 1,
// except those marked for user 7.

#include <string>
#include <vector>

#include "app/records/core/PaymentEntry.h"
#include "app/shell/data/DemoCompany.h"

namespace tarvel::records {

struct TDemoLine {
  std::string Code;
  double Quantity = 1, Pending = 1, Units = 1;
  Currency Price = 0;  // sales: unit price; others: unit cost
  bool Serials = false;
  bool Detailed = false;
  std::string Lot{};  // empty: the line names no lot
};

struct TDemoDocument {
  int Kind = 0, Status = 0;
  std::string Document, Series, Client, Contact;  // Client: the supplier of a purchase
  int DayOffset = 0;  // days after 1 March 2010
  int User = 1;
  Currency Factor = 10000;
  std::vector<TDemoLine> Lines;
  std::vector<TPaymentEntry> Payments;
  int TargetWarehouse = 0;
};

const std::vector<TDemoDocument>& DemoDocuments();
// The internal number of the first demo document of Kind and Status with
// Document (0 when none).
int DemoDocumentNumber(const std::string& Document);

std::vector<shell::TDemoWriter> OperationDemoWriters();

}  // namespace tarvel::records
