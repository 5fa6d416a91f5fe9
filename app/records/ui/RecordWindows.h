#pragma once
// Registers the record layer's windows that others open by class name (the
// information window as a picker, the picture editor) in the window
// registry. The program's main calls it once.

namespace tarvel::records {
void RegisterRecordWindows();
// The item side's windows (items, items of a category, warehouses,
// categories, the items layout editor); RegisterRecordWindows runs it.
void RegisterItemWindows();
// The purchases inquiry, suppliers, bank accounts and bank concepts;
// RegisterRecordWindows runs it.
void RegisterPurchaseWindows();
}
