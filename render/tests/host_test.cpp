// drvrender as the driver meets it: loaded from a provisioned root, bound through its exports, and
// run through its hook table.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/store/faults.h"
#include "render/tests/driver_host.h"
#include "render/tests/host_fixture.h"

using namespace drvrender::testing;

namespace {

// What the driver's own document functions saw.
DriverCalls& calls() { return drvrender::testing::driverCalls(); }

class LoadedPlugin : public ProvisionedPrinter {
 protected:
  void SetUp() override {
    ProvisionedPrinter::SetUp();
    // driverCalls() is shared by every test, so it is zeroed before this test's documents run.
    calls() = DriverCalls{};
    ASSERT_TRUE(host.load(driverFile("drvrender.dll"))) << host.error;
    // start creates the factory, the plug-in and the driver interface, then calls EnableDriver;
    // every test begins from that state.
    ASSERT_TRUE(host.start());
  }
  void TearDown() override {
    host.stop();
    ProvisionedPrinter::TearDown();
  }
  // One whole document on a fresh device.
  void printDocument() {
    HostDevice d;
    ASSERT_TRUE(host.enable(d, printer, printerName, devmodeBytes()));
    ASSERT_TRUE(host.startDoc(d, u"Document", 1));
    ASSERT_TRUE(host.endDoc(d));
    host.disable(d);
  }
  // Turns on the allocator lines after the printer has been configured.
  void configureWithDetailLog() {
    // The first document runs the installer. Setting DebugLevel 2 afterwards and clearing the log
    // leaves only the allocator lines of the work that follows.
    printDocument();
    setDword("DebugLevel", 2);
    clearDriverLog();
  }
  void expectEverythingFreed() {
    std::vector<unsigned long> totals = allocationTotals();
    // With no allocator lines at all, a final total of zero would prove nothing, so the list must
    // not be empty.
    ASSERT_FALSE(totals.empty()) << driverLog();
    // Each line reports the running total after its allocation or free, so the last one must be 0.
    EXPECT_EQ(totals.back(), 0u) << driverLog();
  }

  DriverHost host;
};

}  // namespace

TEST_F(LoadedPlugin, EnableDocumentAndDisableReturnTheAllocationTotalToZero) {
  configureWithDetailLog();
  HostDevice d;
  ASSERT_TRUE(host.enable(d, printer, printerName, devmodeBytes()));
  ASSERT_TRUE(host.startDoc(d, u"Letter to the editor", 77));
  // The count is 2 and not 1 because the configuring document already reached DrvStartDoc once
  // since SetUp.
  EXPECT_EQ(calls().startDoc, 2);
  EXPECT_EQ(calls().lastDocName, u"Letter to the editor");
  EXPECT_EQ(calls().lastJobId, 77u);
  ASSERT_TRUE(host.endDoc(d));
  host.disable(d);
  expectEverythingFreed();
  EXPECT_GT(allocationTotals().size(), 4u) << "settings record, layers and document buffer were counted";
  EXPECT_NE(driverLog().find("OEMDisablePDEV(): freeing pConfig=0x"), std::string::npos);

  EXPECT_EQ(host.canUnloadNow(), win::S_FALSE) << "the plug-in object lives";
  // The host's own reference plus the one the plug-in keeps.
  EXPECT_EQ(host.driver.refs, 2u);
  host.stop();
  EXPECT_EQ(host.driver.refs, 1u) << "DisableDriver released the interface once";
  EXPECT_EQ(host.canUnloadNow(), win::S_OK);
}

TEST_F(LoadedPlugin, ReferenceCountsAndLocksDecideUnloading) {
  win::IClassFactory* f = host.factory();
  // The host holds one reference, so this AddRef returns 2; the final Release of this test drops
  // it again.
  EXPECT_EQ(f->AddRef(), 2u);
  win::IPrintOemUni* plugin = host.plugin();
  EXPECT_EQ(plugin->AddRef(), 2u);
  EXPECT_EQ(plugin->Release(), 1u);
  void* second = nullptr;
  // A second object from the factory is released at once to zero, so it no longer counts toward
  // unloading.
  ASSERT_EQ(f->CreateInstance(nullptr, win::IID_IUnknown, &second), win::S_OK);
  EXPECT_EQ(static_cast<win::IUnknown*>(second)->Release(), 0u);
  EXPECT_EQ(host.canUnloadNow(), win::S_FALSE) << "the host's object lives";
  EXPECT_EQ(f->LockServer(win::TRUE), win::S_OK);
  // stop releases the plug-in object and the host's factory reference; only the lock keeps the
  // module from unloading.
  host.stop();
  EXPECT_EQ(host.canUnloadNow(), win::S_FALSE) << "no object, but locked";
  EXPECT_EQ(f->LockServer(win::FALSE), win::S_OK);
  EXPECT_EQ(host.canUnloadNow(), win::S_OK);
  // The reference taken by this test is the last one left.
  EXPECT_EQ(f->Release(), 0u);
}

TEST_F(LoadedPlugin, ResetInTheMiddleOfADocumentFreesEverythingOnce) {
  configureWithDetailLog();
  HostDevice a, b;
  ASSERT_TRUE(host.enable(a, printer, printerName, devmodeBytes()));
  ASSERT_TRUE(host.startDoc(a, u"Document", 5));
  ASSERT_TRUE(host.enable(b, printer, printerName, devmodeBytes()));
  // The device is switched to b while a's document is still open; a is disabled afterwards and the
  // document ends on b.
  EXPECT_EQ(host.reset(a, b), win::S_OK);
  host.disable(a);
  ASSERT_TRUE(host.endDoc(b));
  // Two ends: the one from the configuring document and this one.
  EXPECT_EQ(calls().endDoc, 2);
  host.disable(b);
  expectEverythingFreed();
}

TEST_F(LoadedPlugin, APrinterWithoutConfigurationIsConfiguredOnce) {
  // Before any document the printer has no configuration, so the value is absent.
  EXPECT_FALSE(dword("OutputVersion"));
  printDocument();
  printDocument();
  EXPECT_EQ(installerRuns(), 1) << installLog();
  EXPECT_EQ(dword("OutputVersion"), 8u);
  struct Expected {
    const char* name;
    win::DWORD value;
  };
  // The installer's values stay; the six it never writes come back with the user-interface defaults.
  for (Expected e : {Expected{"PaperSource", 15}, {"MediaType", 268}, {"ReduceSize", 1}, {"OutputFace", 0},
                     {"RenderMode", 2}, {"BindingEdge", 3}, {"TonerSave", 0}, {"CenterfoldLine", 0}})
    EXPECT_EQ(dword(e.name), e.value) << e.name;
}

TEST_F(LoadedPlugin, AFailedFirstWriteIsRetriedAfterReopeningThePrinter) {
  // The plug-in's first write of ReduceSize is made to fail; the value still arrives as 1 because
  // the write is retried.
  plat::faults::inject("SetPrinterDataEx", "ReduceSize", 5, 1);
  printDocument();
  EXPECT_EQ(dword("ReduceSize"), 1u);
  setDword("ReduceSize", 0);  // the fault was used up by the plug-in's first attempt

  // With the log on, the retry shows.
  win::DeletePrinterDataEx(printer, "Config", "RenderMode");
  setDword("DebugLevel", 1);
  clearDriverLog();
  plat::faults::inject("SetPrinterDataEx", "RenderMode", 5, 1);
  printDocument();
  EXPECT_EQ(dword("RenderMode"), 2u);
  std::string log = driverLog();
  // The three lines must appear in a row: the failure, the reopening of the printer, then the
  // successful write.
  EXPECT_NE(log.find("Config_setIntToRegistry(): [failed] after first attempt, RenderMode=2\n"
                     "Config_setIntToRegistry(): reopen printer and try again.\n"
                     "Config_setIntToRegistry(): SetPrinterDataEx()=0, RenderMode=2\n"),
            std::string::npos)
      << log;
}

TEST_F(LoadedPlugin, DevModesWhosePrivatePartIsMissingOrMisSizedAreRefused) {
  // The printer is configured first, so the cases below differ only in their DEVMODE bytes.
  printDocument();
  struct Case {
    const char* what;
    std::vector<win::BYTE> bytes;
    bool accepted;
  };
  // Only the public part remains, and dmDriverExtra is set to 0 to match.
  std::vector<win::BYTE> noPrivate = devmodeBytes();
  noPrivate.resize(sizeof(win::DEVMODE));
  reinterpret_cast<win::DEVMODE*>(noPrivate.data())->dmDriverExtra = 0;
  std::vector<win::BYTE> extraBeyondBytes = devmodeBytes();
  // Dropping 4 bytes leaves dmDriverExtra claiming more private bytes than are present.
  extraBeyondBytes.resize(extraBeyondBytes.size() - 4);
  // The section claims 40 bytes inside a 12-byte private part.
  std::vector<win::BYTE> sizeBeyondPart = devmodeBytes(0x4B52474D, 1, 40);
  const Case cases[] = {
      {"the plug-in's own", devmodeBytes(), true},
      {"no private part", noPrivate, false},
      {"private part beyond the bytes", extraBeyondBytes, false},
      {"section larger than the private part", sizeBeyondPart, false},
      {"another signature", devmodeBytes(0x4D475241), false},
      {"another version", devmodeBytes(0x4B52474D, 2), false},
  };
  for (const Case& c : cases) {
    calls() = DriverCalls{};
    HostDevice d;
    // Every case is enabled; a refused DEVMODE shows only at startDoc, which then returns FALSE
    // without calling the driver's DrvStartDoc.
    ASSERT_TRUE(host.enable(d, printer, printerName, c.bytes)) << c.what;
    EXPECT_EQ(host.startDoc(d, u"Doc", 3) != win::FALSE, c.accepted) << c.what;
    EXPECT_EQ(calls().startDoc, c.accepted ? 1 : 0) << c.what;
    // endDoc's result is not checked, because a refused document may fail here too.
    host.endDoc(d);
    host.disable(d);
  }
}

TEST_F(LoadedPlugin, DocumentFunctionsTheDriverLacksAreNeverCalled) {
  printDocument();
  calls() = DriverCalls{};
  HostDevice d;
  // false leaves DrvStartDoc and DrvEndDoc out of the driver's enable data.
  ASSERT_TRUE(host.enable(d, printer, printerName, devmodeBytes(), false));
  EXPECT_TRUE(host.startDoc(d, u"Doc", 1));
  EXPECT_TRUE(host.endDoc(d));
  // The plug-in's hooks still succeed, but neither driver function is reached.
  EXPECT_EQ(calls().startDoc + calls().endDoc, 0);
  host.disable(d);
}
