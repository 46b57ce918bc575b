// The main job end to end: a fresh root, periphinst loaded at run time, the printer configured.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testkit/temp_root.h"

namespace {

// status stays -1 when the pipe cannot be opened; otherwise it holds pclose's wait status, which
// is 0 only for a clean exit.
struct JobRun {
  int status = -1;
  std::string output;
};

JobRun runMain(const std::filesystem::path& root, const std::string& args) {
  // Program and root are single-quoted for the shell, and 2>&1 sends stderr into output.
  std::string cmd = std::string("'") + LUMORA_MAIN_PROGRAM + "' --root '" + root.string() + "' " + args + " 2>&1";
  JobRun run;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  run.status = pclose(pipe);
  return run;
}

}  // namespace

TEST(MainJob, ConfiguresThePrinterWithTheDefaults) {
  plat::testing::TempRoot scratch;
  JobRun run = runMain(scratch.path() / "root", "");
  ASSERT_EQ(run.status, 0) << run.output;
  // The Config and FontList value counts are checked exactly, so any change to the default set
  // fails here.
  EXPECT_NE(run.output.find("printer data \"Config\": 39 values"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("printer data \"FontList\": 69 values"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("OutputVersion                REG_DWORD  8"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[Config]"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[FontList]"), std::string::npos) << run.output;
}

TEST(MainJob, OverrideValuesAreExactlyWhatArrives) {
  plat::testing::TempRoot scratch;
  JobRun run = runMain(scratch.path() / "root", "--override");
  ASSERT_EQ(run.status, 0) << run.output;
  // The --override run must report that only the override values reached printer data and show
  // KRDir as the override path.
  EXPECT_NE(run.output.find("exactly the override values reached printer data"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("KRDir                        REG_SZ     \"C:\\Program Files\\Korvane\\Ostrel\\Common\""),
            std::string::npos)
      << run.output;
}
