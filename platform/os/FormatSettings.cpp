#include "platform/os/FormatSettings.h"

namespace tarvel {

TFormatSettings& GetFormatSettings() {
  static TFormatSettings settings;
  return settings;
}

}  // namespace tarvel
