#include "app/records/ui/RecordWindows.h"

#include "app/records/ui/ImageLoadForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzInfoOperacionesVentasForm.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::records {

void RegisterRecordWindows() {
  shell::RegisterWindowOf<TQuenzInfoForm, shell::IInfoPicker>(shell::kInfoPickerClass);
  shell::RegisterWindowOf<TImageLoadForm, shell::IPictureEditor>(shell::kPictureEditorClass);
  shell::RegisterWindowOf<TQuenzInfoOperacionesVentasForm, shell::IDocumentPicker>(shell::kSalesInquiryClass);
}

}  // namespace tarvel::records
