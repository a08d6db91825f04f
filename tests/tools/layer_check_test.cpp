// The build's layer check on small trees of its own, against the layer
// table the build made: an include of a higher or a sideways layer, a path
// that climbs out of its folder, or an owned outside header in another
// layer stops it, naming the file, the line and the include.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/temporary_directory.h"
#include "tools/command.h"

namespace inv {
namespace {

namespace fs = std::filesystem;

struct LayerCase {
  const char* name;
  std::map<std::string, std::string> files;  // path under the tree: contents
  std::vector<std::string> faults;           // each named in the check's message; none: it passes
};

class LayerCheck : public TemporaryDirectoryTest, public testing::WithParamInterface<LayerCase> {
 protected:
  Outcome check() const {
    return run(std::string("'") + CMAKE_COMMAND_PATH + "' -DTABLE='" + INVENTORY_LAYER_TABLE + "' -DSOURCES='" + dir_ +
               "' -P '" + INVENTORY_LAYER_CHECK + "' 2>&1");
  }
};

TEST_P(LayerCheck, StopsAnIncludeAgainstTheLayerOrder) {
  const LayerCase& c = GetParam();
  for (const auto& [path, contents] : c.files) {
    fs::create_directories(fs::path(dir_ + "/" + path).parent_path());
    std::ofstream(dir_ + "/" + path) << contents;
  }
  const Outcome outcome = check();
  if (c.faults.empty()) {
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(outcome.out, "");
    return;
  }
  EXPECT_NE(outcome.status, 0);
  // CMake wraps nothing of a message line, but indents it.
  for (const std::string& fault : c.faults) EXPECT_NE(outcome.out.find(fault), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("ok.cpp"), std::string::npos) << "a file without a fault is named: " << outcome.out;
}

const std::string kFine = "#include \"platform/video.h\"\n#include <string>\n";

INSTANTIATE_TEST_SUITE_P(
    Trees, LayerCheck,
    testing::Values(
        LayerCase{
            "EachLayerIncludesWhatStandsBelowIt",
            {{"platform/ok.cpp", "#include <unistd.h>\n#include <sys/stat.h>\n#include <fstream>\n" + kFine},
             {"recman/ok.cpp", "#include <sqlite3.h>\n#include \"recman/store.h\"\n" + kFine},
             {"data/ok.h", "#include \"recman/record_manager.h\"\n#include \"forms/engine.h\"\n#include \"ui/ui.h\"\n"},
             {"app/ok.cpp",
              "#include \"stock/posting.h\"\n#include \"period/resets.h\"\n#include \"data/records.h\"\n"},
             {"notes/ok.cpp", "#include \"app/program.h\"\n"}}},  // not a layer: not checked
        LayerCase{"AnUpwardInclude",
                  {{"platform/video.cpp", kFine + "#include \"app/program.h\"\n"}, {"platform/ok.cpp", kFine}},
                  {"platform/video.cpp:3: includes \"app/program.h\", but platform may include only platform"}},
        LayerCase{"ASidewaysInclude",
                  {{"forms/form.h", "#include \"ui/ui.h\"\n"}, {"stock/stock.cpp", "#include \"period/resets.h\"\n"}},
                  {"forms/form.h:1: includes \"ui/ui.h\", but forms may include only forms, platform",
                   "stock/stock.cpp:1: includes \"period/resets.h\", but stock may include only stock, reports"}},
        LayerCase{"APathOutOfItsFolder",
                  {{"data/records.cpp", "#include \"../app/program.h\"\n"}},
                  {"data/records.cpp:1: includes \"../app/program.h\", a path out of its folder"}},
        LayerCase{"AnOwnedHeaderInAnotherLayer",
                  {{"stock/posting.cpp", "#include <sys/stat.h>\n"},
                   {"data/files.cpp", "#include <sqlite3.h>\n#include <filesystem>\n"}},
                  {"stock/posting.cpp:1: includes <sys/stat.h>, which only platform may include",
                   "data/files.cpp:1: includes <sqlite3.h>, which only recman may include",
                   "data/files.cpp:2: includes <filesystem>, which only platform may include"}},
        // The lines a check counts are the file's lines, whatever they hold.
        LayerCase{"LinesCountedThroughWhatAListWouldSplit",
                  {{"ui/ui.cpp", "int a[2] = {1, 2}; // [ ; \\\n\n#  include   \"data/records.h\"\n"}},
                  {"ui/ui.cpp:3: includes \"data/records.h\", but ui may include only ui, platform"}}),
    [](const testing::TestParamInfo<LayerCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace inv
