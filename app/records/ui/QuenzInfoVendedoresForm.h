#pragma once
// The sellers (Svendedores, layout "08"), zones (Szonas, layout "07") and
// cards (Starjetas, layout "06") information windows: pickers, and for the
// chosen row the detail actions of their layouts' palette buttons.
//   Sellers: 9 the seller's clients (as seller or as collector), 10 and
//   11 sales and collections commissions, 12 and 13 the volume and profit
//   commission tables, 14 sales reports, 15 statistics, 17 text message
//   (origin 2). Tags 10 to 13 are captioned from the configured name of
//   commissions.
//   Zones: 9 the zone's clients, 10 sales reports, 11 statistics.
//   Cards: 9 the I.S.L.R. retention table, 10 sales reports, 11 statistics.
// Other Tags do nothing. Openers use them as the clients window
// (QuenzInfoClientesForm.h).
//
// Threads: main thread only.

#include <QPointer>
#include <string>

#include "app/records/ui/QuenzInfoGroupForm.h"

namespace tarvel::records {

class TQuenzInfoVendedoresForm : public TQuenzInfoGroupForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoVendedoresForm(QWidget* owner);

  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;
  std::uint8_t SmsRecipient(std::string& Code) override;

  void ShowCommissions(bool Sales, const std::string& Title);
  void ShowCommissionTable(int HelpContext, const std::string& BlobField, const std::string& Title);

 protected:
  void FormCreate() override;
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Svendedores"; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 8; }
  std::string CaptionText(const std::string& TitleSuffix) override;
  bool AppliesFilter() override { return false; }
  void LayoutLoaded() override;
};

class TQuenzInfoZonasForm : public TQuenzInfoGroupForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoZonasForm(QWidget* owner);

  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;

 protected:
  void FormCreate() override;
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Szonas"; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 7; }
  std::string CaptionText(const std::string& TitleSuffix) override;
  bool UsesInventory() override { return true; }
  bool AppliesFilter() override { return false; }
};

class TQuenzInfoTarjetasForm : public TQuenzInfoGroupForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoTarjetasForm(QWidget* owner);

  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;
  void ShowRetentionTable();

 protected:
  void FormCreate() override;
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Starjetas"; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 6; }
  std::string CaptionText(const std::string& TitleSuffix) override;
  bool AppliesFilter() override { return false; }
};

}  // namespace tarvel::records
