// The process's engine object.
//
// The engine layers reach the one TDataEngine through GetDataEngine. The
// engine instance of the component layer (engine/components) wraps this
// object as its Handle: it writes the settings while the engine is
// inactive, starts and stops it, and puts the defaults back when the last
// engine component is freed.

#include "engine/base/DataEngine.h"

namespace tarvel {

TDataEngine& GetDataEngine() {
  // Made on first use and freed after every static object made later,
  // which includes the component layer's start-up objects.
  static TDataEngine engine;
  return engine;
}

}  // namespace tarvel
