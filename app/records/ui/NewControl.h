#pragma once
// TNewControl: the record of one control a screen layout generated, kept in
// a list by the layout module (and later the record editor) and handed to
// the information windows, which take their columns, titles, widths and
// value formats from it.
//
// The record refers to its control (owned by the window it was made on)
// and owns nothing itself but what the window made for it: the hidden memo
// ShownLines, also owned by that window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "app/records/core/LayoutReader.h"

namespace tarvel::records {

// The hidden word-wrapping memo of a record: the lines a memo control last
// showed, as wide as the control. It is never shown nor edited, so it keeps
// its text as a plain text editor would give it back (line breaks and
// paragraph marks as '\n', no-break spaces as spaces) without the editor
// itself: a text editor per control cost more than the rest of a layout.
class TShownLines : public QObject {
 public:
  TShownLines(QObject* Owner, int Width) : QObject(Owner), FWidth(Width) {}
  void setPlainText(const QString& Text) { FText = PlainText(Text); }
  QString toPlainText() const { return FText; }
  int width() const { return FWidth; }

  static QString PlainText(const QString& Text) {
    QString plain;
    plain.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
      const char16_t c = Text.at(i).unicode();
      if (c == u'\r' && i + 1 < Text.size() && Text.at(i + 1) == u'\n') continue;  // "\r\n": one break
      if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1)
        plain += u'\n';
      else if (c == 0x00A0)
        plain += u' ';
      else
        plain += Text.at(i);
    }
    return plain;
  }

 private:
  QString FText;
  int FWidth;
};

struct TNewControl {
  QPointer<QWidget> Control;       // the created control
  std::int32_t Kind = ckNone;      // 1..11; ckContainer for the record editor's containers
  std::string FieldName;           // value 9 of the control line
  std::string DefaultText;         // kept by "6", "M", "N"
  std::string Title;               // "Q"
  std::int32_t Reserved = 0;       // always 0
  std::string Reserved1, Reserved2;  // always empty
  std::string ShownText;           // value as last shown by the record editor
  QPointer<TShownLines> ShownLines;  // hidden word-wrapping memo
  bool InfoTitle = false;          // FS_INFOTITLE of the field
  std::string LabelText;           // "9"
  std::string ImageExt;            // ".Bmp", ".BMP" or ".JPG"
  // The layout line's description the control was made from (its values,
  // properties and kept texts), which the windows' layout rules read.
  TLayoutControl Layout;
};

}  // namespace tarvel::records
