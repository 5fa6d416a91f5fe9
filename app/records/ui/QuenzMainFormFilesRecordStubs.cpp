// Placeholders of the record editor's record cycle, so that the window
// builds and opens before the cycle itself lands (it replaces this file).

#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "platform/data/Variant.h"

namespace tarvel::records {

// Gives the editor's record-cycle methods bodies that do next to nothing: most void ones return at
// once and most others answer with a fixed value. No record is picked, located, locked or found
// changed, while the rights and the duplicate-code check answer true. Real work is left to the two
// window accessors, which keep shared pointers, and to the close query, which passes to the base
// form.
void TQuenzMainFormFiles::CurrencyCaption(std::string& Text) { Text = "Bolívares."; }
bool TQuenzMainFormFiles::PickRecord() { return false; }
bool TQuenzMainFormFiles::LocateCode(const std::string& Text) { return false; }
// Value keeps what the caller put in it.
void TQuenzMainFormFiles::StoreItem(int Index, const std::string& FieldName, data::TVariant& Value,
                                    const std::string& Text) {}
int TQuenzMainFormFiles::ItemOfValue(QWidget* Control, const std::string& FieldName) { return 0; }
void TQuenzMainFormFiles::ShowStatistics(int Mode, int LastColumn) {}
void TQuenzMainFormFiles::AddPickerItems() {}
void TQuenzMainFormFiles::AddToHistory(const std::string& Key, const std::string& Display) {}
void TQuenzMainFormFiles::SaveRecord() {}
void TQuenzMainFormFiles::EditRecord() {}
// CanClose is left as the caller set it, whatever Mode says.
void TQuenzMainFormFiles::CancelEdit(int Mode, bool& CanClose) {}
void TQuenzMainFormFiles::DeleteRecord() {}
void TQuenzMainFormFiles::ShowRecord(bool ImportMode, int Spare) {}
void TQuenzMainFormFiles::StoreRecord() {}
void TQuenzMainFormFiles::ClearStatistics() {}
void TQuenzMainFormFiles::PrintRecord() {}

void TQuenzMainFormFiles::Navigate(int Direction) {}
void TQuenzMainFormFiles::StartInclude() {}
bool TQuenzMainFormFiles::LockForEdit() { return false; }
void TQuenzMainFormFiles::ResetControls(bool Enable, bool Restore) {}
void TQuenzMainFormFiles::ResetToolBar() {}
void TQuenzMainFormFiles::EnableDetailMenu(bool Enable, bool ByFlag) {}
void TQuenzMainFormFiles::EnableHelpButtons(bool Enable) {}
void TQuenzMainFormFiles::SyncMenuItem(TToolButton* Button, const std::string& Caption) {}
bool TQuenzMainFormFiles::HasChanges() { return false; }
bool TQuenzMainFormFiles::CheckDuplicateCode() { return true; }
void TQuenzMainFormFiles::LimitValues() {}
void TQuenzMainFormFiles::StartNetTimer() {}
void TQuenzMainFormFiles::StopNetTimer() {}
bool TQuenzMainFormFiles::Rights(int Op) { return true; }
// The static makes one pointer serve all editor windows. It is returned by reference so that
// callers can set it, and QPointer turns null by itself when the window is destroyed.
QPointer<ui::TForm>& TQuenzMainFormFiles::StatisticsWindow() {
  static QPointer<ui::TForm> window;
  return window;
}
// Shared and self-clearing in the same way, but typed for the picker window.
QPointer<TQuenzInfoForm>& TQuenzMainFormFiles::PickerWindow() {
  static QPointer<TQuenzInfoForm> window;
  return window;
}

void TQuenzMainFormFiles::StandardButton1Click(QObject* Sender) {}
void TQuenzMainFormFiles::TimerLoadTimer() {}
void TQuenzMainFormFiles::NetTimerTimer() {}
void TQuenzMainFormFiles::Url_UsersChange() {}
void TQuenzMainFormFiles::ApplicationMessage(const ui::TMsg& Msg, bool& Handled) {}
void TQuenzMainFormFiles::CodeFieldExit(QObject* Sender) {}
// The base form alone decides here whether the window may close.
void TQuenzMainFormFiles::FormCloseQuery(bool& CanClose) { TEForm::FormCloseQuery(CanClose); }
void TQuenzMainFormFiles::FormClose(ui::TCloseAction& Action) {}

}  // namespace tarvel::records
