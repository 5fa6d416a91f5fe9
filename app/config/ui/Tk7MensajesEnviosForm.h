#pragma once
// Tk7MensajesEnviosForm ("Mensajeria de Texto"): writes one short text
// message and queues it for up to five phones of the record an information
// window chose, one row of the outbox table SMensajeriaMov per checked
// phone. Nothing is sent from here; a sender outside the program empties
// the outbox. Opened through the window registry as kSmsOutboxClass
// (RecordServices.h): the opener sets the phone list, the recipient code
// and the message origin, then shows it modally.

#include <memory>
#include <string>

#include "app/shell/ui/EForm.h"
#include "app/shell/ui/RecordServices.h"

class QCheckBox;
class QPushButton;

namespace Ui {
class Tk7MensajesEnviosForm;
}

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::ui {
}  // namespace tarvel::ui

namespace tarvel::config {

class Tk7MensajesEnviosForm : public shell::TEForm, public shell::ISmsOutbox {
  Q_OBJECT
 public:
  explicit Tk7MensajesEnviosForm(QWidget* owner);
  ~Tk7MensajesEnviosForm() override;

  void SetPhoneList(const std::string& PhoneList) override { FPhoneList = PhoneList; }
  void SetRecipientCode(const std::string& Code) override { FRecipientCode = Code; }
  void SetMessageOrigin(int Origin) override { FMessageOrigin = Origin; }

  QCheckBox* CheckPhone[5] = {};
  std::unique_ptr<TTarvelTable> TMensajesMov;

  void B_Iniciar015Click(QPushButton* Sender);
  void MemoDetalleChange();

 protected:
  void FormShow() override;
  void FormClose(ui::TCloseAction& action) override;

 private:
  void Send();
  std::string FPhoneList;
  std::string FRecipientCode;
  int FMessageOrigin = 0;

 private:
  std::unique_ptr<Ui::Tk7MensajesEnviosForm> ui;
};

}  // namespace tarvel::config
