// The page has no file system: it fetches the scene files as one pack and mounts it where the
// game looks for its scenes. The real scene files, packed, must play as they do from their
// folder.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/file_io.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

namespace fs = std::filesystem;

// Where the pack is mounted: a folder that is not on the disk, so every read is the pack's.
constexpr const char* Mount = "/flinch-test-pack/scenes";

// The files of a folder, names relative to it with '/', in name order.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            names.push_back(fs::relative(entry.path(), dir).generic_string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A pack of the folder's files as they are, in the shape engine/core/file_io.hpp gives.
std::string PackOf(const std::string& dir) {
    std::string pack = "FLINCH-PACK 1\n";
    for (const std::string& name : FilesIn(dir)) {
        std::string bytes;
        EXPECT_TRUE(engine::ReadWholeFile(dir + "/" + name, bytes)) << name;
        pack += name + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
    }
    return pack;
}

class ScenePackTest : public MenuTest {
  protected:
    void TearDown() override {
        MenuTest::TearDown();
        engine::UnmountPacks();
    }
};

TEST_F(ScenePackTest, TheOpeningPlaysToTheMainMenuFromThePackedSceneFiles) {
    ASSERT_FALSE(fs::exists(Mount));
    std::string error;
    const std::vector<std::string> names = FilesIn(FLINCH_SCENES_DIR);
    ASSERT_EQ(engine::MountPack(PackOf(FLINCH_SCENES_DIR), Mount, error), names.size());
    EXPECT_EQ(error, "");
    // Each file reads from the pack byte for byte as from the folder.
    for (const std::string& name : names) {
        std::string packed, onDisk;
        ASSERT_TRUE(engine::ReadWholeFile(std::string(Mount) + "/" + name, packed)) << name;
        ASSERT_TRUE(engine::ReadWholeFile(std::string(FLINCH_SCENES_DIR) + "/" + name, onDisk));
        EXPECT_EQ(packed, onDisk) << name;
    }

    scenesDir = Mount;
    ASSERT_TRUE(OpenMainMenu());
    EXPECT_EQ(engine->BuildFaultCount(), 0u) << engine->LastBuildFault();
    EXPECT_TRUE(TraceHas("scene Loading"));
    EXPECT_TRUE(TraceHas("scene Splash"));
    EXPECT_TRUE(Menus()->currentMenu->IsOpen());
    // The hand templates come from the pack too: the selection builds all of them.
    ASSERT_NE(GlobalVariables::globalVariables.Get(), nullptr);
    EXPECT_EQ(GlobalVariables::globalVariables.Get()->hands.size(), 12u);
}

} // namespace
} // namespace game::testing
