/*
 * Turns button numbers and image-list indices into icons. ButtonGlyph goes from number to table
 * row to theme file, with a Qt style icon when no file exists; Image16x16 does the same from a
 * sparse index map, and ToolBarImage16 joins its three lists into one icon. Both lookups keep
 * their results in unlocked static caches for the life of the process, so a theme installed or a
 * style changed later does not alter an icon already asked for.
 */
#include "app/shell/ui/MenuImages.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>
#include <array>
#include <map>
#include <stdexcept>

#include "app/shell/ui/ShellDialogs.h"

namespace tarvel::shell {

namespace {

// One row: the bare theme name, without folder or suffix, and the style icon that stands in when
// the theme has no file for it.
struct TGlyph {
  const char* ThemeName;
  QStyle::StandardPixmap Fallback;
};

// Index = number - 1.
constexpr std::array<TGlyph, 33> kGlyphs{{
    {"object-select", QStyle::SP_DialogOkButton},              // 1 accept
    {"process-stop", QStyle::SP_DialogCancelButton},           // 2 cancel
    {"document-print-preview", QStyle::SP_FileDialogContentsView},  // 3 preview
    {"document-print", QStyle::SP_DriveHDIcon},                // 4 printer
    {"application-exit", QStyle::SP_DialogCloseButton},        // 5 exit
    {"edit-find", QStyle::SP_FileDialogContentsView},          // 6 look-up
    {"edit-find-replace", QStyle::SP_FileDialogDetailedView},  // 7 filter
    {"document-open", QStyle::SP_DialogOpenButton},            // 8 open
    {"list-add", QStyle::SP_FileDialogNewFolder},              // 9 include
    {"edit-delete", QStyle::SP_TrashIcon},                     // 10 delete
    {"go-next", QStyle::SP_ArrowRight},                        // 11 pass
    {"document-save", QStyle::SP_DialogSaveButton},            // 12 save
    {"document-edit", QStyle::SP_FileIcon},                    // 13 edit
    {"edit-copy", QStyle::SP_FileLinkIcon},                    // 14 copy
    {"media-playback-start", QStyle::SP_MediaPlay},            // 15 start
    {"window-close", QStyle::SP_DialogCloseButton},            // 16 close
    {"view-list", QStyle::SP_FileDialogListView},              // 17 serial numbers
    {"x-office-calendar", QStyle::SP_FileDialogInfoView},      // 18 due dates
    {"document-open-recent", QStyle::SP_ArrowDown},            // 19 import
    {"view-more", QStyle::SP_ToolBarHorizontalExtensionButton},  // 20 more
    {"view-refresh", QStyle::SP_BrowserReload},                // 21 recalculate
    {"view-refresh", QStyle::SP_BrowserReload},                // 22 recalculate
    {"edit-undo", QStyle::SP_BrowserReload},                   // 23 refresh
    {"edit-paste", QStyle::SP_FileIcon},                       // 24 paste
    {"preferences-system", QStyle::SP_FileDialogDetailedView},  // 25 advanced
    {"edit-select-all", QStyle::SP_DialogApplyButton},         // 26 mark all
    {"document-properties", QStyle::SP_FileDialogInfoView},    // 27 summary
    {"system-users", QStyle::SP_DirHomeIcon},                  // 28 users
    {"help-about", QStyle::SP_MessageBoxInformation},          // 29 about
    {"help-browser", QStyle::SP_DialogHelpButton},             // 30 help
    {"changes-prevent", QStyle::SP_MessageBoxWarning},         // 31 inactivate
    {"go-previous", QStyle::SP_ArrowBack},                     // 32 previous
    {"go-next", QStyle::SP_ArrowForward},                      // 33 next
}};

// Ends with a slash because the pattern in ThemeIcon puts none between folder and size.
const char* const kThemeFolder = "/usr/share/icons/Adwaita/";
const char* const kSizes[] = {"16x16", "24x24", "32x32", "48x48"};
// Searched in this order and the first hit wins: a name found under both "actions" and "legacy" is
// taken from "actions".
const char* const kContexts[] = {"actions", "status", "ui", "legacy", "categories", "mimetypes", "apps", "emblems"};

}  // namespace

// Tests for files directly instead of asking QIcon::fromTheme, so the desktop's chosen theme plays
// no part. "edit-find" is first looked for as
// /usr/share/icons/Adwaita/16x16/actions/edit-find-symbolic.symbolic.png.
QIcon ThemeIcon(const QString& name) {
  QIcon icon;
  for (const char* size : kSizes) {
    for (const char* context : kContexts) {
      const QString file = QStringLiteral("%1%2/%3/%4-symbolic.symbolic.png")
                               .arg(QLatin1String(kThemeFolder), QLatin1String(size), QLatin1String(context), name);
      if (QFileInfo::exists(file)) {
        icon.addFile(file);
        // Leaves the context loop only. The next size starts again at the first context, so the
        // icon gets at most one file per size and its sizes may come from different contexts.
        break;
      }
    }
  }
  // Still null when no file was found; callers test this to choose their fallback.
  return icon;
}

int ButtonGlyphCount() { return static_cast<int>(kGlyphs.size()); }

// Number 12 reads row 11, "document-save". Unlike ButtonGlyph, a number outside the list gives an
// empty name and no exception.
QString ButtonGlyphName(int number) {
  if (number < 1 || number > ButtonGlyphCount()) return {};
  return QString::fromLatin1(kGlyphs[static_cast<size_t>(number - 1)].ThemeName);
}

QIcon ButtonGlyph(int number) {
  // Checked before the cast below: number 0 would become a huge size_t, and operator[] does not
  // check its index.
  if (number < 1 || number > ButtonGlyphCount())
    throw std::out_of_range("button glyph " + std::to_string(number) + " is not in the list");
  static std::map<int, QIcon> cache;  // main thread only
  if (auto it = cache.find(number); it != cache.end()) return it->second;
  const TGlyph& glyph = kGlyphs[static_cast<size_t>(number - 1)];
  QIcon icon = ThemeIcon(QString::fromLatin1(glyph.ThemeName));
  // The fallback is cached like a theme picture, so the file search is not repeated for a missing
  // name.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(glyph.Fallback);
  cache.emplace(number, icon);
  return icon;
}

// There are two kinds of miss. An index without a name, such as 10, gives a null icon; a named
// index whose picture the theme lacks gives the plain file icon.
QIcon Image16x16(TImageList16 List, int Index) {
  static const std::map<int, const char*> kNames = {
      {0, "go-previous"},   {1, "go-next"},         {2, "process-stop"},        {3, "document-print"},
      {4, "edit-find"},     {5, "list-add"},        {6, "document-edit"},       {7, "edit-delete"},
      {8, "document-save"}, {9, "application-exit"}, {15, "document-open-recent"}, {27, "view-more"},
      {38, "view-list"},    {39, "user-trash"},     {47, "view-app-grid"},
  };
  const auto name = kNames.find(Index);
  if (name == kNames.end()) return {};
  static std::map<std::pair<int, int>, QIcon> cache;  // main thread only
  // The list is part of the key because each list draws the picture differently: index 3 in Normal
  // and in Disable are two entries.
  const std::pair<int, int> key{static_cast<int>(List), Index};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const QIcon source = ThemeIcon(QString::fromLatin1(name->second));
  QIcon icon;
  if (!source.isNull()) {
    // The "ON" list is the picture drawn active, the disabled one greyed.
    const QIcon::Mode mode = List == TImageList16::Normal ? QIcon::Normal
                             : List == TImageList16::On   ? QIcon::Active
                                                          : QIcon::Disabled;
    // Added without a mode, so the greyed or active drawing becomes the new icon's normal picture
    // and shows as such on an enabled button too.
    icon.addPixmap(source.pixmap(QSize(16, 16), mode));
  } else {
    // The same icon for all three lists; the mode is not applied here.
    icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  }
  cache.emplace(key, icon);
  return icon;
}

QIcon ToolBarImage16(int Index) {
  QIcon icon;
  const QSize size(16, 16);
  const QIcon normal = Image16x16(TImageList16::Normal, Index);
  // The three lists share one name map, so an index that is null in Normal is null in the others
  // as well.
  if (normal.isNull()) return icon;
  icon.addPixmap(normal.pixmap(size), QIcon::Normal);
  // Each state gets its own pixmap, so Qt does not have to derive the active and disabled looks
  // from the normal one.
  icon.addPixmap(Image16x16(TImageList16::On, Index).pixmap(size), QIcon::Active);
  icon.addPixmap(Image16x16(TImageList16::Disable, Index).pixmap(size), QIcon::Disabled);
  return icon;
}

void InstallButtonGlyphs() {
  // Image 11 asks for glyph 12. An index past the end, such as 33, throws std::out_of_range to
  // whoever calls the hook.
  ShellDialogs().ButtonGlyph = [](int index) { return ButtonGlyph(index + 1); };
}

}  // namespace tarvel::shell
