#pragma once
// TNewControl: the record of one control a screen layout generated, kept in
// a list by the layout module (and later the record editor) and handed to
// the information windows, which take their columns, titles, widths and
// value formats from it.
//
// The record refers to its control (owned by the window it was made on)
// and owns nothing itself but what the window made for it: the hidden memo
// ShownLines, also owned by that window.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "app/records/core/LayoutReader.h"

class QPlainTextEdit;

namespace tarvel::records {

struct TNewControl {
  QPointer<QWidget> Control;       // the created control
  std::int32_t Kind = ckNone;      // 1..11; ckContainer for the record editor's containers
  std::string FieldName;           // value 9 of the control line
  std::string DefaultText;         // kept by "6", "M", "N"
  std::string Title;               // "Q"
  std::int32_t Reserved = 0;       // always 0
  std::string Reserved1, Reserved2;  // always empty
  std::string ShownText;           // value as last shown by the record editor
  QPointer<QPlainTextEdit> ShownLines;  // hidden word-wrapping memo
  bool InfoTitle = false;          // FS_INFOTITLE of the field
  std::string LabelText;           // "9"
  std::string ImageExt;            // ".Bmp", ".BMP" or ".JPG"
  // The layout line's description the control was made from (its values,
  // properties and kept texts), which the windows' layout rules read.
  TLayoutControl Layout;
};

}  // namespace tarvel::records
