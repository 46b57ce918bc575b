#include "config/periphinst_export.h"

#include "config/periphinst.h"

// The caller is C (or a host that knows nothing of C++ exceptions): nothing may escape.
extern "C" LUMORA_EXPORT void InstallOstrelPeripherals(void* /*window*/, void* /*instance*/, const char* commandLine,
                                                       int showState) {
  try {
    lumora::periphinst::InstallPeripherals(commandLine, showState);
  } catch (...) {
  }
}
