// GetInfo and DevMode: the plug-in's signature and version, and its 12-byte section of the DEVMODE.
#include <algorithm>
#include <cstring>

#include "platform/core/error.h"
#include "platform/core/text.h"
#include "platform/unidrv/devmode.h"
#include "render/base/log.h"
#include "render/device/oemdev.h"
#include "render/entry/plugin.h"

namespace drvrender {

namespace {

// Bytes from the start of the public DEVMODE through the end of dmNup; a public part shorter than
// this has no dmNup to set.
constexpr std::size_t kNupEnd = offsetof(win::DEVMODE, dmNup) + sizeof(win::DWORD);

// Logs dmFields, then only those of paper size, paper dimensions and form name whose bits dmFields
// sets; `which` prefixes every line so input and output dumps can be told apart.
void DumpDevMode(const win::DEVMODE* dm, const char* which) {
  if (!dm) {
    logDevMode("   DumpDevMode(): %spdm=NULL\n", which);
    return;
  }
  win::DEVMODE copy;
  // Reads the DEVMODE into a local copy, passing its own dmSize as the length, and logs only from
  // that copy.
  plat::unidrv::readPublic(dm, dm->dmSize, &copy);
  logDevMode("   DumpDevMode(): %sdmFields=" LOG_PTR "\n", which, static_cast<std::uintptr_t>(copy.dmFields));
  if (copy.dmFields & win::DM_PAPERSIZE) logDevMode("   DumpDevMode(): %sdmPaperSize=%u\n", which, copy.dmPaperSize);
  if (copy.dmFields & (win::DM_PAPERWIDTH | win::DM_PAPERLENGTH))
    logDevMode("   DumpDevMode(): %sdmPaperDims=(%u, %u)\n", which, copy.dmPaperWidth, copy.dmPaperLength);
  if (copy.dmFields & win::DM_FORMNAME) {
    // The form name need not be terminated: the string stops at the first zero or after
    // CCHFORMNAME characters, whichever comes first.
    std::u16string form(copy.dmFormName, std::find(copy.dmFormName, copy.dmFormName + win::CCHFORMNAME, u'\0'));
    logDevMode("   DumpDevMode(): %sdmFormName=%s\n", which, plat::utf16ToUtf8(form).c_str());
  }
}

// Only a public part that reaches dmNup is written to.
void forbidSeveralPagesPerSheet(win::DEVMODE* dm) {
  if (!dm || !plat::unidrv::covers(*dm, kNupEnd)) return;
  // The bit is set as well as the value, since dmFields marks which public members hold a setting.
  dm->dmFields |= win::DM_NUP;
  dm->dmNup = win::DMNUP_ONEUP;
}

// Copies the private section out with memcpy, so the pointer needs no particular alignment; always
// reads sizeof(OEMDEV) bytes.
OEMDEV readPart(const void* part) {
  OEMDEV p;
  std::memcpy(&p, part, sizeof p);
  return p;
}

void writeDefault(void* part) {
  // Only the header is named (size, signature, version); any further member is zeroed by the brace
  // initialisation.
  OEMDEV p{{sizeof(OEMDEV), kOemSignature, kOemVersion}};
  std::memcpy(part, &p, sizeof p);
}

// When both sections carry the same signature, the shared bytes are copied from `in`; otherwise
// `out` is only given this plug-in's size and signature and keeps its other bytes. Either way the
// version becomes the current one and the whole section is written back. With either pointer null,
// nothing is written.
void convert(const void* in, void* out, win::DWORD room) {
  if (!in || !out) return;
  OEMDEV from = readPart(in), to = readPart(out);
  if (from.dmOEMExtra.dwSignature == to.dmOEMExtra.dwSignature) {
    // Never more than either section says it holds, nor more than the section is.
    std::size_t n = std::min<std::size_t>({from.dmOEMExtra.dwSize, to.dmOEMExtra.dwSize, sizeof(OEMDEV), room});
    // Example: if in's header says 8 bytes and every other bound is larger, n is 8, and the bytes
    // past 8 keep out's earlier values.
    std::memcpy(&to, &from, n);
    // The copy carried in's size, which may be smaller; it is reset because the full section is
    // written out below.
    to.dmOEMExtra.dwSize = sizeof(OEMDEV);
  } else {
    to.dmOEMExtra.dwSize = sizeof(OEMDEV);
    to.dmOEMExtra.dwSignature = kOemSignature;
  }
  to.dmOEMExtra.dwVersion = kOemVersion;
  std::memcpy(out, &to, sizeof to);
}

}  // namespace

// *needed is set before the buffer check, so a caller refused with ERROR_INSUFFICIENT_BUFFER still
// learns that one DWORD is required.
win::HRESULT hrOEMGetInfo(win::DWORD mode, void* buffer, win::DWORD size, win::DWORD* needed) {
  if (!needed) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return win::E_FAIL;
  }
  switch (mode) {
    case win::OEMGI_GETSIGNATURE:
    case win::OEMGI_GETVERSION: {
      *needed = sizeof(win::DWORD);
      if (!buffer || size < sizeof(win::DWORD)) {
        win::SetLastError(win::ERROR_INSUFFICIENT_BUFFER);
        return win::E_FAIL;
      }
      win::DWORD value = mode == win::OEMGI_GETSIGNATURE ? kOemSignature : kOemVersion;
      std::memcpy(buffer, &value, sizeof value);
      return win::S_OK;
    }
    case win::OEMGI_GETPUBLISHERINFO:
      *needed = 8;
      return win::E_FAIL;
    default:
      win::SetLastError(win::ERROR_INVALID_PARAMETER);
      return win::E_FAIL;
  }
}

// A null param or a mode outside OEMDM_SIZE..OEMDM_MERGE is refused before anything is read or
// written.
win::HRESULT hrOEMDevMode(win::DWORD mode, win::OEMDMPARAM* param) {
  if (!param || mode < win::OEMDM_SIZE || mode > win::OEMDM_MERGE) {
    logDevMode("hrOEMDevMode(): invalid dwMode=%d\n", static_cast<int>(mode));
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return win::E_FAIL;
  }
  // True for the modes that write the output section: default and merge whenever there is an
  // output pointer, convert only when there is also an input one, because convert writes nothing
  // otherwise.
  bool writesOut = (mode == win::OEMDM_DEFAULT || mode == win::OEMDM_MERGE ||
                    (mode == win::OEMDM_CONVERT && param->pOEMDMIn)) &&
                   param->pOEMDMOut;
  // The output section must have room for all that is written into it.
  if (writesOut && param->cbBufSize < sizeof(OEMDEV)) {
    logDevMode("hrOEMDevMode(): output buffer of %u bytes is too small\n", param->cbBufSize);
    win::SetLastError(win::ERROR_INSUFFICIENT_BUFFER);
    return win::E_FAIL;
  }
  // Every mode but merge reports the section size back in cbBufSize.
  switch (mode) {
    case win::OEMDM_SIZE:
      param->cbBufSize = sizeof(OEMDEV);
      break;
    case win::OEMDM_DEFAULT:
      if (param->pOEMDMOut) writeDefault(param->pOEMDMOut);
      param->cbBufSize = sizeof(OEMDEV);
      break;
    case win::OEMDM_CONVERT:
      convert(param->pOEMDMIn, param->pOEMDMOut, param->cbBufSize);
      param->cbBufSize = sizeof(OEMDEV);
      break;
    case win::OEMDM_MERGE:
      convert(param->pOEMDMIn, param->pOEMDMOut, param->cbBufSize);
      // Merge runs convert and then writes a fresh default section over its result, so the stored
      // section ends with this plug-in's header and zeroed remaining members.
      if (param->pOEMDMOut) writeDefault(param->pOEMDMOut);
      break;
  }
  // The spooler never puts several pages on one embossed sheet.
  forbidSeveralPagesPerSheet(param->pPublicDMIn);
  forbidSeveralPagesPerSheet(param->pPublicDMOut);
  // Dumped after the one-up change, so the log shows what the driver is left with.
  DumpDevMode(param->pPublicDMIn, " in->");
  DumpDevMode(param->pPublicDMOut, "out->");
  return win::S_OK;
}

}  // namespace drvrender
