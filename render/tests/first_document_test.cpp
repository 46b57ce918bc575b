// The first document of a printer that has no configuration, with the plug-in's logic linked in and
// the configuration installer loaded from a provisioned root, as the plug-in loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/shell/shell.h"
#include "platform/store/registry.h"
#include "render/base/alloc.h"
#include "render/device/device.h"
#include "render/flow/document.h"
#include "render/settings/tests/config_fields.h"
#include "render/tests/driver_host.h"
#include "render/tests/host_fixture.h"

using namespace drvrender;
using drvrender::testing::settingDifferences;

namespace {

constexpr const char* kOverrideConfig = "SOFTWARE\\Korvane\\OstrelSetup\\KorvaneLumora7C1B\\Config";

// The record a first document holds when every value has its installer default (the six values
// the installer never writes at their user-interface defaults), in portrait, one copy.
Config installerDefaults() {
  Config c{};
  c.dwEmbossMode = 1;
  c.dwInkMode = 1;
  c.iDotHeight = 1;
  c.iMagnification = 1;
  c.iMaxCustPForce = 9;
  c.iMinCustPForce = 1;
  c.iMediaSurface = 1;
  c.iMediaType = 268;
  c.iOutputVersion = 8;
  c.iPaperSource = 15;
  c.iInkQuality = 1;
  c.iThinLineIntensity = 1;
  c.dwReduceSize = 1;
  c.iRenderMode = 2;
  c.iBindingEdge = 3;
  c.iOrientation = 1;
  c.iCopies = 1;
  c.iOutputBin = 1;
  return c;
}

class FirstDocument : public drvrender::testing::ProvisionedPrinter {
 protected:
  void SetUp() override {
    ProvisionedPrinter::SetUp();
    devmode = drvrender::testing::devmodeBytes();
    device.dwSize = sizeof device;
    device.hPrinter = printer;
    device.pPublicDM = reinterpret_cast<win::DEVMODE*>(devmode.data());
    device.pOEMDM = devmode.data() + sizeof(win::DEVMODE);
    surface.dhpdev = &device;
    surface.sizlBitmap = {850, 100};
  }
  void TearDown() override {
    if (device.pdevOEM) OEMDisablePDEV(&device);
    ProvisionedPrinter::TearDown();
  }
  // Starts and ends one document; the record as it stood during the document.
  Config document() {
    if (!device.pdevOEM) device.pdevOEM = OEMEnablePDEV(&device, printerName.c_str(), 0, nullptr, 0, nullptr, 0,
                                                        nullptr, nullptr);
    auto* x = static_cast<XPDV*>(device.pdevOEM);
    EXPECT_TRUE(OEMStartDoc(&surface, u"First", 1));
    Config during = *x->pConfig;
    EXPECT_TRUE(OEMEndDoc(&surface, 0));
    return during;
  }

  std::vector<win::BYTE> devmode;
  win::DEVOBJ device{};
  win::SURFOBJ surface{};
};

}  // namespace

TEST_F(FirstDocument, AnEmptyOverrideConfigKeyGivesTheInstallerDefaults) {
  win::HKEY key = nullptr;
  ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, kOverrideConfig, win::KEY_ALL_ACCESS, &key), 0);
  win::RegCloseKey(key);
  win::DWORD before = gTotalBytesAlloc.load();

  Config first = document();
  EXPECT_EQ(installerRuns(), 1);
  EXPECT_EQ(settingDifferences(first, installerDefaults()), "");
  // Every value was missing after the installer, and was written back with its default.
  EXPECT_EQ(dword("OutputVersion"), 8u);
  EXPECT_EQ(dword("PaperSource"), 15u);
  EXPECT_EQ(dword("ReduceSize"), 1u);
  EXPECT_EQ(dword("InterPoint"), 0u);

  Config second = document();
  EXPECT_EQ(installerRuns(), 1) << "configured once";
  EXPECT_EQ(settingDifferences(second, installerDefaults()), "");
  OEMDisablePDEV(&device);
  EXPECT_EQ(gTotalBytesAlloc.load(), before);
}

TEST_F(FirstDocument, WithoutOverridesTheInstallersOwnDefaultsAreRead) {
  Config first = document();
  EXPECT_EQ(installerRuns(), 1);
  EXPECT_EQ(settingDifferences(first, installerDefaults()), "");
  EXPECT_EQ(dword("HorizontalShift"), 0u) << "written by the installer, not read by the plug-in";
}

TEST_F(FirstDocument, NoInstallerLeavesTheRecordAtItsDefaults) {
  std::string system;
  win::GetSystemDirectory(&system);
  std::filesystem::remove(root.host(system + "\\periphinst.dll"));
  Config first = document();
  EXPECT_EQ(installerRuns(), 0);
  EXPECT_EQ(settingDifferences(first, installerDefaults()), "");
}
