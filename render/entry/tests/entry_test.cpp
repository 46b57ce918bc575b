/*
 * Tests the rendering plug-in's COM entry points, the methods of its plug-in object, and the hook
 * table it hands the driver. The class-object and reference-count tests go through
 * DllGetClassObject, the factory's CreateInstance and DllCanUnloadNow, and watch serverCounts() as
 * objects come and go. The plug-in tests call hrOEMGetInfo and hrOEMDevMode directly from tables
 * of cases and check both the result and the thread error. The Hooks fixture enables a device
 * through EnablePDEV with a driver table built from Recorder functions. It then calls every slot
 * of hookTable() with null or zero arguments, except the surface and the device, to see which
 * slots reach the driver and what each answers when the driver has nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/error.h"
#include "render/base/alloc.h"
#include "render/base/log.h"
#include "render/device/oemdev.h"
#include "render/device/xpdv.h"
#include "render/entry/drvrender_export.h"
#include "render/entry/hooks.h"
#include "render/entry/plugin.h"
#include "render/settings/tests/settings_fixture.h"

using namespace drvrender;
using drvrender::testing::kPrinter;

namespace {

// A driver interface with its own reference count, to see what the plug-in holds.
class FakeDriver : public win::IPrintOemDriverUni {
 public:
  // Answers IUnknown always and IPrintOemDriverUni only while answerDriverUni is set; each success
  // adds a reference, so refs shows how many references the plug-in took.
  win::HRESULT QueryInterface(win::REFIID riid, void** ppv) override {
    if (riid == win::IID_IUnknown || (answerDriverUni && riid == win::IID_IPrintOemDriverUni)) {
      *ppv = static_cast<win::IPrintOemDriverUni*>(this);
      AddRef();
      return win::S_OK;
    }
    *ppv = nullptr;
    return win::E_NOINTERFACE;
  }
  // AddRef and Release only count and never delete at zero, because the fakes live on the test's
  // stack.
  win::ULONG AddRef() override { return ++refs; }
  win::ULONG Release() override { return --refs; }
  // Reports every byte as written without keeping any of them.
  win::HRESULT DrvWriteSpoolBuf(win::PDEVOBJ, void*, win::DWORD size, win::DWORD* written) override {
    *written = size;
    return win::S_OK;
  }
  // Starts at 1 for the test's own reference, so a plug-in holding the interface shows 2.
  win::ULONG refs = 1;
  bool answerDriverUni = true;
};

// Fetches the rendering class factory and records a failure without stopping the test; the caller
// owns the returned reference and must release it.
win::IClassFactory* factory() {
  void* p = nullptr;
  EXPECT_EQ(DllGetClassObject(win::CLSID_OEMRENDER, win::IID_IClassFactory, &p), win::S_OK);
  return static_cast<win::IClassFactory*>(p);
}

// Creates one plug-in object with no outer unknown; the caller owns the reference and releases it.
win::IPrintOemUni* newPlugin(win::IClassFactory* f) {
  void* p = nullptr;
  EXPECT_EQ(f->CreateInstance(nullptr, win::IID_IPrintOemUni, &p), win::S_OK);
  return static_cast<win::IPrintOemUni*>(p);
}

}  // namespace

// Each case starts p at a non-null marker, so the second check proves that a failure writes null
// into the out pointer and that a success writes an interface.
TEST(ClassObject, OnlyTheRenderingPluginClassAndFactoryInterfaces) {
  struct Case {
    const char* what;
    win::CLSID clsid;
    win::IID iid;
    win::HRESULT hr;
  };
  // A class identifier other than CLSID_OEMRENDER, used to show that every other class is refused
  // with CLASS_E_CLASSNOTAVAILABLE.
  const win::CLSID other{0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xED}};
  const Case cases[] = {
      {"class factory", win::CLSID_OEMRENDER, win::IID_IClassFactory, win::S_OK},
      {"IUnknown", win::CLSID_OEMRENDER, win::IID_IUnknown, win::S_OK},
      {"the plug-in interface from the factory", win::CLSID_OEMRENDER, win::IID_IPrintOemUni, win::E_NOINTERFACE},
      {"another class", other, win::IID_IClassFactory, win::CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case& c : cases) {
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(DllGetClassObject(c.clsid, c.iid, &p), c.hr) << c.what;
    EXPECT_EQ(p != nullptr, c.hr == win::S_OK) << c.what;
    // Releases whatever was handed out, so the unload check at the end sees no live object.
    if (p) static_cast<win::IUnknown*>(p)->Release();
  }
  EXPECT_EQ(DllGetClassObject(win::CLSID_OEMRENDER, win::IID_IClassFactory, nullptr), win::E_POINTER);
  // Once every returned interface is released, nothing keeps the module loaded.
  EXPECT_EQ(DllCanUnloadNow(), win::S_OK);
}

TEST(ClassObject, ReferenceCountsAndUnloading) {
  win::IClassFactory* f = factory();
  // The factory starts with one reference for the caller; AddRef and Release return the new count.
  EXPECT_EQ(f->AddRef(), 2u);
  EXPECT_EQ(f->Release(), 1u);
  EXPECT_EQ(DllCanUnloadNow(), win::S_OK) << "a factory alone keeps nothing loaded";

  void* p = reinterpret_cast<void*>(0x1);
  // Passing an outer unknown asks for aggregation, which the factory refuses; it also nulls the
  // out pointer.
  EXPECT_EQ(f->CreateInstance(reinterpret_cast<win::IUnknown*>(f), win::IID_IPrintOemUni, &p),
            win::CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  // Asking the factory for an interface the plug-in does not have fails and writes null as well.
  EXPECT_EQ(f->CreateInstance(nullptr, win::IID_IClassFactory, &p), win::E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(serverCounts().objects(), 0) << "an object no one asked for is gone at once";

  // A live plug-in counts as one server object and blocks unloading until its last Release.
  win::IPrintOemUni* plugin = newPlugin(f);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(serverCounts().objects(), 1);
  EXPECT_EQ(DllCanUnloadNow(), win::S_FALSE);
  EXPECT_EQ(plugin->AddRef(), 2u);
  void* unknown = nullptr;
  // A successful QueryInterface adds a reference, raising the count to 3, so the next Release
  // returns 2.
  EXPECT_EQ(plugin->QueryInterface(win::IID_IUnknown, &unknown), win::S_OK);
  EXPECT_EQ(plugin->Release(), 2u);
  // A refused QueryInterface leaves the count alone, so the Release after it drops back to the
  // creation reference.
  EXPECT_EQ(plugin->QueryInterface(win::IID_IClassFactory, &unknown), win::E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  EXPECT_EQ(plugin->Release(), 1u);

  // LockServer(TRUE) keeps the module loaded after the last object is gone, until a matching
  // LockServer(FALSE).
  EXPECT_EQ(f->LockServer(win::TRUE), win::S_OK);
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(serverCounts().objects(), 0);
  EXPECT_EQ(DllCanUnloadNow(), win::S_FALSE) << "locked";
  EXPECT_EQ(f->LockServer(win::FALSE), win::S_OK);
  EXPECT_EQ(DllCanUnloadNow(), win::S_OK);
  // The factory's own count also reaches zero.
  EXPECT_EQ(f->Release(), 0u);
}

// needed reports the size a mode requires even when the call fails: 4 for signature and version, 8
// for publisher info here, and 0 for modes that are refused outright.
TEST(PluginObject, GetInfo) {
  struct Case {
    win::DWORD mode;
    win::DWORD bufferSize;
    win::HRESULT hr;
    win::DWORD needed;
    win::DWORD error;  // thread error after a failure
    win::DWORD value;
  };
  // A 3-byte buffer for the signature fails with ERROR_INSUFFICIENT_BUFFER but still reports 4
  // needed. An 8-byte buffer for the version succeeds, and only 4 bytes are used. Mode 77 is
  // unknown.
  const Case cases[] = {
      {win::OEMGI_GETSIGNATURE, 4, win::S_OK, 4, 0, kOemSignature},
      {win::OEMGI_GETSIGNATURE, 3, win::E_FAIL, 4, win::ERROR_INSUFFICIENT_BUFFER, 0},
      {win::OEMGI_GETVERSION, 8, win::S_OK, 4, 0, 1},
      {win::OEMGI_GETVERSION, 0, win::E_FAIL, 4, win::ERROR_INSUFFICIENT_BUFFER, 0},
      {win::OEMGI_GETPUBLISHERINFO, 8, win::E_FAIL, 8, 0, 0},
      {win::OEMGI_GETINTERFACEVERSION, 4, win::E_FAIL, 0, win::ERROR_INVALID_PARAMETER, 0},
      {77, 4, win::E_FAIL, 0, win::ERROR_INVALID_PARAMETER, 0},
  };
  for (const Case& c : cases) {
    // The buffer is zeroed and the thread error cleared for each case, so a value of 0 read back
    // means the call wrote nothing.
    win::BYTE buffer[8] = {};
    win::DWORD needed = 0;
    win::SetLastError(0);
    EXPECT_EQ(hrOEMGetInfo(c.mode, buffer, c.bufferSize, &needed), c.hr) << "mode " << c.mode;
    EXPECT_EQ(needed, c.needed) << "mode " << c.mode;
    if (c.error) {
      EXPECT_EQ(win::GetLastError(), c.error) << "mode " << c.mode;
    }
    win::DWORD value;
    // Reads the first four bytes whatever the mode, which covers both DWORD answers and untouched
    // buffers.
    std::memcpy(&value, buffer, 4);
    EXPECT_EQ(value, c.value) << "mode " << c.mode;
  }
  win::SetLastError(0);
  win::BYTE buffer[4];
  // A null needed pointer is refused with ERROR_INVALID_PARAMETER even though the buffer is large
  // enough.
  EXPECT_EQ(hrOEMGetInfo(win::OEMGI_GETSIGNATURE, buffer, 4, nullptr), win::E_FAIL);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 0), "");
  win::DWORD needed = 0;
  // Reading the buffer as four characters shows the byte order in which the signature DWORD was
  // stored.
  hrOEMGetInfo(win::OEMGI_GETSIGNATURE, buffer, 4, &needed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "MGRK") << "stored bytes of 'KRGM'";
}

TEST(PluginObject, DevModeKeepsThePrivateSection) {
  // Each case carries a 12-byte private section. ours has the current signature and version,
  // foreign has another signature, oursOldVersion has ours with an older version, and garbage
  // marks an output the call must leave untouched.
  const OEMDEV ours{{12, kOemSignature, kOemVersion}};
  const OEMDEV foreign{{12, 0x58595A57, 7}};
  const OEMDEV oursOldVersion{{12, kOemSignature, 3}};
  struct Case {
    const char* what;
    win::DWORD mode;
    bool hasIn;
    OEMDEV in;
    OEMDEV out;
    OEMDEV expected;
  };
  const OEMDEV garbage{{0xDEAD, 0xBEEF, 0xF00D}};
  // SIZE, and CONVERT without input, leave the output as it was. DEFAULT writes ours whatever the
  // input. CONVERT from another signature, or into a foreign output, writes ours with version 1.
  // MERGE yields ours both with foreign input and with none.
  const Case cases[] = {
      {"size", win::OEMDM_SIZE, true, ours, garbage, garbage},
      {"default", win::OEMDM_DEFAULT, true, foreign, garbage, ours},
      {"convert, same signature", win::OEMDM_CONVERT, true, oursOldVersion, ours, ours},
      {"convert, another signature", win::OEMDM_CONVERT, true, foreign, garbage, {{12, kOemSignature, 1}}},
      {"convert, output signature foreign", win::OEMDM_CONVERT, true, ours, foreign, {{12, kOemSignature, 1}}},
      {"convert, no input", win::OEMDM_CONVERT, false, ours, garbage, garbage},
      {"merge, foreign input into ours", win::OEMDM_MERGE, true, foreign, ours, ours},
      {"merge, no input", win::OEMDM_MERGE, false, ours, garbage, ours},
  };
  for (const Case& c : cases) {
    win::DEVMODE dmIn{}, dmOut{};
    // Both public parts are full size, so the plug-in may write dmNup into either one.
    dmIn.dmSize = dmOut.dmSize = sizeof(win::DEVMODE);
    // DM_ORIENTATION is set only on the input, to show that adding DM_NUP keeps the bits already
    // there.
    dmIn.dmFields = win::DM_ORIENTATION;
    OEMDEV in = c.in, out = c.out;
    // The last field is the private section size, 12, matching OEMDEV; the check below proves the
    // call leaves it unchanged.
    win::OEMDMPARAM p{sizeof p, nullptr, nullptr, nullptr, &dmIn, &dmOut, c.hasIn ? &in : nullptr, &out, 12};
    EXPECT_EQ(hrOEMDevMode(c.mode, &p), win::S_OK) << c.what;
    EXPECT_EQ(std::memcmp(&out, &c.expected, sizeof out), 0)
        << c.what << ": " << out.dmOEMExtra.dwSize << ", " << std::hex << out.dmOEMExtra.dwSignature << ", "
        << out.dmOEMExtra.dwVersion;
    EXPECT_EQ(p.cbBufSize, 12u) << c.what;
    // Every mode, including SIZE and a CONVERT without input, marks both public parts as one page
    // per sheet.
    for (win::DEVMODE* dm : {&dmIn, &dmOut}) {
      EXPECT_TRUE(dm->dmFields & win::DM_NUP) << c.what;
      EXPECT_EQ(dm->dmNup, win::DMNUP_ONEUP) << c.what;
    }
    EXPECT_TRUE(dmIn.dmFields & win::DM_ORIENTATION) << c.what;
  }
}

TEST(PluginObject, DevModeRefusals) {
  OEMDEV out{};
  win::OEMDMPARAM p{sizeof p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &out, 12};
  win::SetLastError(0);
  // 9 is not a known mode, so the call fails and sets ERROR_INVALID_PARAMETER.
  EXPECT_EQ(hrOEMDevMode(9, &p), win::E_FAIL);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(hrOEMDevMode(win::OEMDM_DEFAULT, nullptr), win::E_FAIL);

  // An output section with less room than the plug-in writes is refused, and left as it was.
  win::BYTE small[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Eight bytes is less than the 12 an OEMDEV needs.
  win::OEMDMPARAM tight{sizeof tight, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, small, 8};
  EXPECT_EQ(hrOEMDevMode(win::OEMDM_DEFAULT, &tight), win::E_FAIL);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[0], 1);

  // A public part too short to hold dmNup is not written past its end.
  alignas(8) win::BYTE bytes[sizeof(win::DEVMODE)] = {};
  auto* shortDm = reinterpret_cast<win::DEVMODE*>(bytes);
  // With a dmSize of 156 the plug-in writes neither dmNup nor the DM_NUP bit, so it must honour
  // dmSize before touching either field.
  shortDm->dmSize = 156;
  win::OEMDMPARAM q{sizeof q, nullptr, nullptr, nullptr, shortDm, nullptr, nullptr, nullptr, 0};
  // SIZE with no private output at all still succeeds.
  EXPECT_EQ(hrOEMDevMode(win::OEMDM_SIZE, &q), win::S_OK);
  EXPECT_EQ(shortDm->dmFields, 0u);
  EXPECT_EQ(shortDm->dmNup, 0u);
}

// The DEVMODE dump reaches the log only at the kLogDevMode level; at kLogGeneral the first call
// leaves the log empty.
TEST(PluginObject, DevModeDumpsAtTheDevModeLevelOnly) {
  plat::testing::TempRoot root;
  auto log = [&] { return plat::testing::readFile(root.host("C:\\ProgramData\\Korvane\\LumoraDriver.log")); };
  win::DEVMODE dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = win::DM_PAPERSIZE | win::DM_FORMNAME;
  dm.dmPaperSize = 9;
  // sizeof u"A4" includes the terminating zero, so the form name is null-terminated.
  std::memcpy(dm.dmFormName, u"A4", sizeof u"A4");
  OEMDEV out{};
  // Only an output public part is given, which is why the dump prints in->pdm=NULL.
  win::OEMDMPARAM p{sizeof p, nullptr, nullptr, nullptr, nullptr, &dm, nullptr, &out, 12};
  setLogLevel(kLogGeneral);
  hrOEMDevMode(win::OEMDM_DEFAULT, &p);
  EXPECT_EQ(log(), "");
  setLogLevel(kLogDevMode);
  hrOEMDevMode(win::OEMDM_DEFAULT, &p);
  hrOEMDevMode(42, &p);
  setLogLevel(kLogOff);
  // dmFields is printed in hex: DM_PAPERSIZE and DM_FORMNAME as set by the test, plus the DM_NUP
  // bit that the call added.
  EXPECT_EQ(log(),
            "   DumpDevMode():  in->pdm=NULL\n"
            "   DumpDevMode(): out->dmFields=0000000000010042\n"  // DM_NUP added
            "   DumpDevMode(): out->dmPaperSize=9\n"
            "   DumpDevMode(): out->dmFormName=A4\n"
            "hrOEMDevMode(): invalid dwMode=42\n");
}

// GetImplementedMethod matches names exactly, so case and a trailing space both count, and empty
// or null names answer S_FALSE. Being listed and what a call returns are separate here:
// Compression is listed and answers E_NOTIMPL, while ImageProcessing is unlisted and answers S_OK.
TEST(PluginObject, ImplementedMethods) {
  win::IClassFactory* f = factory();
  win::IPrintOemUni* plugin = newPlugin(f);
  const char* const yes[] = {"CommandCallback", "Compression",  "DevMode",         "DisableDriver",   "DisablePDEV",
                             "DownloadFontHeader", "DriverDMS", "EnableDriver",    "EnablePDEV",      "FilterGraphics",
                             "GetInfo",         "HalftonePattern", "MemoryUsage",  "OutputCharStr",   "ResetPDEV",
                             "SendFontCmd",     "TextOutAsBitmap", "TTDownloadMethod", "TTYGetInfo"};
  const char* const no[] = {"PublishDriverInterface", "ImageProcessing", "DownloadCharGlyph",
                            "getinfo",                "",                "GetInfo "};
  for (const char* name : yes) EXPECT_EQ(plugin->GetImplementedMethod(name), win::S_OK) << name;
  for (const char* name : no) EXPECT_EQ(plugin->GetImplementedMethod(name), win::S_FALSE) << name;
  EXPECT_EQ(plugin->GetImplementedMethod(nullptr), win::S_FALSE);

  // result starts at 7 to show that CommandCallback writes 0 into it.
  int result = 7;
  EXPECT_EQ(plugin->CommandCallback(nullptr, 1, 0, nullptr, &result), win::S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(plugin->Compression(nullptr, nullptr, nullptr, 0, 0, nullptr), win::E_NOTIMPL);
  EXPECT_EQ(plugin->ImageProcessing(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), win::S_OK);
  EXPECT_EQ(plugin->TTYGetInfo(nullptr, 0, nullptr, 0, nullptr), win::S_OK);
  EXPECT_EQ(plugin->DownloadCharGlyph(nullptr, nullptr, 0, nullptr, nullptr), win::E_NOTIMPL);
  plugin->Release();
  f->Release();
}

TEST(PluginObject, DriverInterfaceIsHeldOnceAndReleasedOnce) {
  win::IClassFactory* f = factory();
  win::IPrintOemUni* plugin = newPlugin(f);
  auto* object = static_cast<OemUniPlugin*>(plugin);
  FakeDriver refused;
  // This fake answers only IUnknown, so publishing it fails and the plug-in keeps nothing.
  refused.answerDriverUni = false;
  EXPECT_EQ(plugin->PublishDriverInterface(&refused), win::E_FAIL);
  EXPECT_EQ(object->driverInterface(), nullptr);
  EXPECT_EQ(plugin->PublishDriverInterface(nullptr), win::E_FAIL);

  FakeDriver driver, second;
  EXPECT_EQ(plugin->PublishDriverInterface(&driver), win::S_OK);
  // The plug-in holds exactly one reference of its own.
  EXPECT_EQ(driver.refs, 2u);
  // A second publish succeeds but keeps the first interface and takes no reference on the second.
  EXPECT_EQ(plugin->PublishDriverInterface(&second), win::S_OK);
  EXPECT_EQ(second.refs, 1u) << "the first interface stays";
  // DisableDriver releases the interface and forgets it, so the second DisableDriver and the final
  // Release do not release it again.
  EXPECT_EQ(plugin->DisableDriver(), win::S_OK);
  EXPECT_EQ(driver.refs, 1u);
  EXPECT_EQ(object->driverInterface(), nullptr);
  EXPECT_EQ(plugin->DisableDriver(), win::S_OK);
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(driver.refs, 1u) << "never released twice";

  win::IPrintOemUni* other = newPlugin(f);
  // A plug-in whose last Release comes while it still holds the interface releases it then.
  EXPECT_EQ(other->PublishDriverInterface(&driver), win::S_OK);
  EXPECT_EQ(other->Release(), 0u);
  EXPECT_EQ(driver.refs, 1u) << "the last Release lets go of an interface still held";
  f->Release();
}

TEST(PluginObject, EnableDriverHandsOutTheHookTable) {
  win::IClassFactory* f = factory();
  win::IPrintOemUni* plugin = newPlugin(f);
  win::DRVENABLEDATA ded{};
  // EnableDriver fills ded with the plug-in's table: version 0x10000 and 29 entries that match
  // kHookIndexes slot for slot, each with a function.
  EXPECT_EQ(plugin->EnableDriver(win::PRINTER_OEMINTF_VERSION, sizeof ded, &ded), win::S_OK);
  EXPECT_EQ(ded.iDriverVersion, 0x10000u);
  ASSERT_EQ(ded.c, 29u);
  for (int slot = 0; slot < kHookCount; ++slot) {
    EXPECT_EQ(ded.pdrvfn[slot].iFunc, kHookIndexes[slot]) << slot;
    EXPECT_NE(ded.pdrvfn[slot].pfn, nullptr) << slot;
  }
  EXPECT_EQ(ded.pdrvfn[19].iFunc, win::INDEX_DrvStartDoc);
  EXPECT_EQ(ded.pdrvfn[28].iFunc, win::INDEX_DrvGetGlyphMode);
  win::DRVENABLEDATA small{};
  // A size one byte short of DRVENABLEDATA, or a null output, is refused.
  EXPECT_EQ(plugin->EnableDriver(win::PRINTER_OEMINTF_VERSION, sizeof small - 1, &small), win::E_FAIL);
  EXPECT_EQ(plugin->EnableDriver(win::PRINTER_OEMINTF_VERSION, sizeof small, nullptr), win::E_FAIL);
  plugin->Release();
  f->Release();
}

// --- hooks ------------------------------------------------------------------------------------

namespace {

// Slot of the last Recorder called. Tests set it to -1 before a call, so -1 afterwards means the
// driver was not reached.
int gCalledSlot = -1;

// A driver function for slot `Slot` that notes the call and answers a value telling the slot.
template <int Slot, typename F>
struct Recorder;
// Pointer results answer 0x1000 + Slot and the others 100 + Slot, so slot 3 answers 103. This lets
// a hook that passes on the driver's answer be told apart from one that answers on its own.
template <int Slot, typename R, typename... A>
struct Recorder<Slot, R (*)(A...)> {
  static R answer() {
    if constexpr (std::is_pointer_v<R>)
      return reinterpret_cast<R>(static_cast<std::uintptr_t>(0x1000 + Slot));
    else
      return static_cast<R>(100 + Slot);
  }
  static R call(A...) {
    gCalledSlot = Slot;
    return answer();
  }
};

// Calls a hook of type F with null or zero arguments, except the surface and the device.
template <typename T>
T argument(win::SURFOBJ* pso, win::DEVOBJ* device) {
  // SURFOBJ* gets the test surface and void* the device; other pointers are null and values are
  // zero-initialised. This lets every hook be called from one generic argument list.
  if constexpr (std::is_same_v<T, win::SURFOBJ*>)
    return pso;
  else if constexpr (std::is_same_v<T, void*>)
    return device;
  else if constexpr (std::is_pointer_v<T>)
    return nullptr;
  else
    return T{};
}
template <typename F>
struct Invoker;
template <typename R, typename... A>
struct Invoker<R (*)(A...)> {
  // Casts the untyped table entry back to its real signature, calls it, and widens the result to a
  // number so answers of every type compare alike.
  static std::uintptr_t call(win::PFN f, win::SURFOBJ* pso, win::DEVOBJ* device) {
    R r = reinterpret_cast<R (*)(A...)>(f)(argument<A>(pso, device)...);
    if constexpr (std::is_pointer_v<R>)
      return reinterpret_cast<std::uintptr_t>(r);
    else
      return static_cast<std::uintptr_t>(r);
  }
};

// For each hooked slot: its function type, whether the hook calls the driver's function when one
// is present, and its answer when there is none. Every neutral answer is 0 or 1 except
// QueryFontData's, which is -1 as a LONG widened to uintptr_t.
#define LUMORA_HOOKS(X)                                                                                          \
  X(kSlotRealizeBrush, PFN_DrvRealizeBrush, false, 1) X(kSlotDitherColor, PFN_DrvDitherColor, true, 0)          \
  X(kSlotCopyBits, PFN_DrvCopyBits, true, 0) X(kSlotBitBlt, PFN_DrvBitBlt, true, 0)                             \
  X(kSlotStretchBlt, PFN_DrvStretchBlt, true, 0) X(kSlotStretchBltROP, PFN_DrvStretchBltROP, true, 0)           \
  X(kSlotPlgBlt, PFN_DrvPlgBlt, true, 0) X(kSlotTransparentBlt, PFN_DrvTransparentBlt, true, 0)                 \
  X(kSlotAlphaBlend, PFN_DrvAlphaBlend, true, 0) X(kSlotGradientFill, PFN_DrvGradientFill, true, 0)             \
  X(kSlotTextOut, PFN_DrvTextOut, true, 0) X(kSlotStrokePath, PFN_DrvStrokePath, true, 0)                       \
  X(kSlotFillPath, PFN_DrvFillPath, true, 0) X(kSlotStrokeAndFillPath, PFN_DrvStrokeAndFillPath, true, 0)       \
  X(kSlotPaint, PFN_DrvPaint, true, 0) X(kSlotLineTo, PFN_DrvLineTo, true, 0)                                   \
  X(kSlotStartPage, PFN_DrvStartPage, true, 1) X(kSlotSendPage, PFN_DrvSendPage, false, 1)                      \
  X(kSlotEscape, PFN_DrvEscape, true, 0) X(kSlotNextBand, PFN_DrvNextBand, false, 1)                            \
  X(kSlotStartBanding, PFN_DrvStartBanding, true, 1) X(kSlotQueryFont, PFN_DrvQueryFont, true, 0)               \
  X(kSlotQueryFontTree, PFN_DrvQueryFontTree, true, 0)                                                          \
  X(kSlotQueryFontData, PFN_DrvQueryFontData, true, static_cast<std::uintptr_t>(static_cast<win::LONG>(-1)))  \
  X(kSlotQueryAdvanceWidths, PFN_DrvQueryAdvanceWidths, true, 0)                                                \
  X(kSlotFontManagement, PFN_DrvFontManagement, true, 0) X(kSlotGetGlyphMode, PFN_DrvGetGlyphMode, true, 0)

struct HookCase {
  int slot;
  bool callsDriver;            // hands the call to the driver's function of its slot
  std::uintptr_t neutral;      // its answer when the driver has none
  win::PFN recorder;           // the driver function of the slot
  // Calls a table entry of the slot's type with the given surface and device.
  std::uintptr_t (*invoke)(win::PFN, win::SURFOBJ*, win::DEVOBJ*);
  std::uintptr_t recorded;     // what the recorder answers
};

using InvokeFn = std::uintptr_t (*)(win::PFN, win::SURFOBJ*, win::DEVOBJ*);
std::uintptr_t asNumber(win::PFN f, win::SURFOBJ* pso, win::DEVOBJ* d, InvokeFn invoke) { return invoke(f, pso, d); }

// Builds one case per LUMORA_HOOKS entry. recorded comes from calling the Recorder once through
// its own Invoker with null arguments, which also leaves gCalledSlot set, so the tests reset it
// before each call.
std::vector<HookCase> hookCases() {
  std::vector<HookCase> cases;
#define LUMORA_CASE(slot, type, calls, neutral)                                                          \
  cases.push_back({slot, calls, neutral, reinterpret_cast<win::PFN>(&Recorder<slot, win::type>::call),    \
                   &Invoker<win::type>::call,                                                            \
                   Invoker<win::type>::call(reinterpret_cast<win::PFN>(&Recorder<slot, win::type>::call), \
                                            nullptr, nullptr)});
  LUMORA_HOOKS(LUMORA_CASE)
#undef LUMORA_CASE
  return cases;
}

class Hooks : public drvrender::testing::PrinterTest {
 protected:
  // Enables a device whose driver lists the slots `present` says.
  XPDV* enable(const std::vector<HookCase>& cases, bool present) {
    // ded points into fns.data(), so fns must stay unchanged while the device is enabled.
    fns.clear();
    if (present)
      for (const HookCase& c : cases) fns.push_back({kHookIndexes[c.slot], c.recorder});
    // With present false the table is empty, so every hook finds no driver function for its slot.
    ded = {win::PRINTER_OEMINTF_VERSION, static_cast<win::ULONG>(fns.size()), fns.data()};
    device.dwSize = sizeof device;
    device.hPrinter = printer;
    void* p = nullptr;
    DllGetClassObject(win::CLSID_OEMRENDER, win::IID_IClassFactory, &p);
    auto* f = static_cast<win::IClassFactory*>(p);
    f->CreateInstance(nullptr, win::IID_IPrintOemUni, &p);
    f->Release();
    plugin = static_cast<win::IPrintOemUni*>(p);
    // EnablePDEV receives the driver table and stores the device record in device.pdevOEM.
    EXPECT_EQ(plugin->EnablePDEV(&device, kPrinter, 0, nullptr, 0, nullptr, 0, nullptr, &ded, &device.pdevOEM),
              win::S_OK);
    // The surface points at the device, so a hook given &surface can find its XPDV.
    surface.dhpdev = &device;
    return static_cast<XPDV*>(device.pdevOEM);
  }
  // DisablePDEV must come before Release, while the plug-in still exists.
  void disable() {
    plugin->DisablePDEV(&device);
    plugin->Release();
  }
  std::vector<win::DRVFN> fns;
  win::DRVENABLEDATA ded{};
  win::DEVOBJ device{};
  win::SURFOBJ surface{};
  win::IPrintOemUni* plugin = nullptr;
};

}  // namespace

TEST_F(Hooks, EachHookCallsOnlyTheDriverFunctionOfItsOwnSlot) {
  std::vector<HookCase> cases = hookCases();
  XPDV* x = enable(cases, true);
  win::DRVFN* table = hookTable();
  for (const HookCase& c : cases) {
    // ASSERT stops at the first slot whose table entry differs, since calling it with the wrong
    // signature would be meaningless.
    ASSERT_EQ(table[c.slot].iFunc, kHookIndexes[c.slot]);
    gCalledSlot = -1;
    std::uintptr_t r = asNumber(table[c.slot].pfn, &surface, &device, c.invoke);
    // A hook that calls the driver returns the driver's answer unchanged; the others never reach
    // the driver.
    if (c.callsDriver) {
      EXPECT_EQ(gCalledSlot, c.slot) << "slot " << c.slot;
      EXPECT_EQ(r, c.recorded) << "slot " << c.slot << ": the driver's answer";
    } else {
      EXPECT_EQ(gCalledSlot, -1) << "slot " << c.slot;
    }
  }
  (void)x;
  disable();
}

TEST_F(Hooks, NoHookCallsANullSlot) {
  std::vector<HookCase> cases = hookCases();
  XPDV* x = enable(cases, false);
  win::DRVFN* table = hookTable();
  const std::vector<int> drawing = {kSlotCopyBits, kSlotBitBlt, kSlotStretchBlt, kSlotStretchBltROP, kSlotPlgBlt,
                                    kSlotTransparentBlt, kSlotAlphaBlend, kSlotGradientFill, kSlotStrokePath,
                                    kSlotFillPath, kSlotStrokeAndFillPath, kSlotPaint, kSlotLineTo};
  for (const HookCase& c : cases) {
    // textOnly is reset to 1 before each call, so any change comes from this hook alone.
    x->textOnly = 1;
    gCalledSlot = -1;
    std::uintptr_t r = asNumber(table[c.slot].pfn, &surface, &device, c.invoke);
    EXPECT_EQ(gCalledSlot, -1) << "slot " << c.slot;
    EXPECT_EQ(r, c.neutral) << "slot " << c.slot;
    bool draws = std::find(drawing.begin(), drawing.end(), c.slot) != drawing.end();
    EXPECT_EQ(x->textOnly, draws ? 0u : 1u) << "slot " << c.slot << ": only graphics end a text-only page";
  }
  // A surface that belongs to no device reaches no record at all.
  win::SURFOBJ stray{};
  // Nothing is checked here beyond each call returning.
  for (const HookCase& c : cases) asNumber(table[c.slot].pfn, &stray, nullptr, c.invoke);
  disable();
}

TEST_F(Hooks, BandHooksSetTheBandOrigin) {
  std::vector<HookCase> cases = hookCases();
  enable(cases, false);
  win::DRVFN* table = hookTable();
  win::POINTL origin{5, 5};
  // Without a driver, StartBanding sets the origin to (0, 0). NextBand sets it to (-1, -1), which
  // is how DrvNextBand reports that no band remains; both return TRUE.
  EXPECT_TRUE(reinterpret_cast<win::PFN_DrvStartBanding>(table[kSlotStartBanding].pfn)(&surface, &origin));
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  EXPECT_TRUE(reinterpret_cast<win::PFN_DrvNextBand>(table[kSlotNextBand].pfn)(&surface, &origin));
  EXPECT_EQ(origin.x, -1);
  EXPECT_EQ(origin.y, -1);
  disable();
}
