/*
 * Scans an enable-data table linearly for a function index, so the first matching entry wins.
 */
#include "platform/unidrv/ddi.h"

namespace plat::unidrv {

win::PFN findFunction(const win::DRVENABLEDATA* ded, win::ULONG index) {
  if (!ded || !ded->pdrvfn) return nullptr;
  for (win::ULONG i = 0; i < ded->c; ++i)
    if (ded->pdrvfn[i].iFunc == index) return ded->pdrvfn[i].pfn;
  return nullptr;
}

}  // namespace plat::unidrv
