#pragma once
// Windows the categories and the bank accounts information windows open:
// a category's profit and discount per price level, and a bank account's
// balances and print formats. Each window registers its maker in the
// window registry (WindowRegistry.h) under the class name below and makes
// a form that is also the interface named beside it; openers make it
// through MakeWindowAs (RecordServices.h).
//
// A category's commissions and its overdue-documents table are the
// sellers' windows (kCategoryCommissionsClass with prefix "D" and
// ShowSalesPage(true), kCommissionTableClass as ComisionesVencidasForm; see
// ClientWindows.h).
//
// Help contexts go through ui::TForm::SetHelpContext and captions through
// ui::TForm::SetCaption; everything else a window takes is here.
//
// Threads: main thread only.

#include <string>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

// ---- a category's profit and discount ----------------------------------------------------------

inline constexpr const char* kProfitDiscountClass = "TQuenzUtilidadDescuento";

// Opener: caption "Utilidad y Descuento " + FD_DESCRIPCION, SetReadOnly(true),
// LoadPorcentajes(categories table), ShowModal, free. The window sets its
// own help context.
class IProfitDiscount {
 public:
  virtual ~IProfitDiscount() = default;
  // Read-only: both group boxes ("Utilidad", "Descuentos") disabled.
  virtual void SetReadOnly(bool ReadOnly) = 0;
  // Reads FD_INDEXPORCENT and the twelve values of Table's current record.
  virtual void LoadPorcentajes(TTarvelTable* Table) = 0;
};

// ---- a bank account's balances -----------------------------------------------------------------

inline constexpr const char* kBankBalancesClass = "TQuenzBancosSaldosForm";

// Opener: SetBalancesReadOnly(true); LoadAccount(FB_NOCUENTA); when it
// answers false, free the window without showing it; else caption
// "Saldos de : " + FB_NOCUENTA + " " + FB_DESCRIPCION, ShowModal, free.
// The window sets its own help context.
class IBankBalances {
 public:
  virtual ~IBankBalances() = default;
  // Disables the group "Saldos".
  virtual void SetBalancesReadOnly(bool ReadOnly) = 0;
  // Refreshes the fixed-data table and reads the account's statistics
  // record ("6", Account): its balances and its last reconciliation.
  // False, and nothing loaded, when the record does not exist.
  virtual bool LoadAccount(const std::string& Account) = 0;
};

// ---- a bank account's print formats ------------------------------------------------------------

inline constexpr const char* kBankFormatsClass = "TQuenzBancosFormatosForm";

// The format names kept in the account (FB_FORMATOCHEQUES,
// FB_FORMATOSNDEBITOS, FB_FORMATOSNCREDITO).
struct TBankFormatNames {
  std::string Cheques, DebitNotes, CreditNotes;
};

// Opener: SetReadOnly(true); LoadAccount(FB_NOCUENTA, names); when it
// answers false, free the window without showing it; else caption
// "Formatos de : " + FB_NOCUENTA + " " + FB_DESCRIPCION, ShowModal, free.
// The window sets its own help context.
class IBankFormats {
 public:
  virtual ~IBankFormats() = default;
  // Disables the panel of the next cheque and the four format lists.
  virtual void SetReadOnly(bool ReadOnly) = 0;
  // Refreshes the fixed-data table and reads the account's statistics
  // record ("6", Account): the next cheque is its FX_EXISTENCIA; each of
  // the three lists gets its one name, selected (the deposits' list stays
  // empty). False, and nothing loaded, when the record does not exist.
  virtual bool LoadAccount(const std::string& Account, const TBankFormatNames& Names) = 0;
};

}  // namespace tarvel::shell
