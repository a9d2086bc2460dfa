// Every real scene and template file, as the builder will build it: each object's path,
// placement and components with the fields they are given, after templates, variants and
// values set by path are applied. The files must all parse with the game's components.
//
// FLINCH_SCENE_DUMP=<folder> writes one text file per scene and template there, so that a
// change to the files' spelling (templates, "set", "rect": "stretch") can be shown to build
// exactly the same objects with the same values: dump before and after, then diff the folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/scene/json.hpp" // rapidjson as the engine configures it, then its writer
#include "engine/scene/scene_desc.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "tests/game/game_fixture.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace game::testing {
namespace {

namespace fs = std::filesystem;

std::string Json(const engine::JsonValue& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return buffer.GetString();
}

void Dump(const engine::ObjectDesc& o, const std::string& parent, std::ostringstream& out) {
    std::string path = parent.empty() ? o.name : parent + "/" + o.name;
    out << path << (o.active ? "" : " (inactive)") << "\n";
    out << "  rect min " << o.rect.anchorMin.x << "," << o.rect.anchorMin.y << " max "
        << o.rect.anchorMax.x << "," << o.rect.anchorMax.y << " pivot " << o.rect.pivot.x << ","
        << o.rect.pivot.y << " size " << o.rect.sizeDelta.x << "," << o.rect.sizeDelta.y
        << "\n  pos " << o.position.x << "," << o.position.y << "," << o.position.z << " rot "
        << o.rotation.x << "," << o.rotation.y << "," << o.rotation.z << " scale " << o.scale.x
        << "," << o.scale.y << "," << o.scale.z << (o.templateRoot ? " template root" : "") << "\n";
    for (const engine::ComponentDesc& c : o.components) {
        out << "  " << c.type->name << "\n";
        for (const engine::ComponentDesc::Field& f : c.fields) {
            out << "    " << f.name << " = " << Json(*f.value) << "\n";
        }
    }
    for (const engine::ObjectDesc& child : o.children) {
        Dump(child, path, out);
    }
}

class SceneTree : public GameFixture {};

TEST_F(SceneTree, EveryRealSceneAndTemplateParsesAndCanBeDumped) {
    MakeEngine();
    const char* dumpDir = std::getenv("FLINCH_SCENE_DUMP");
    if (dumpDir) {
        fs::create_directories(dumpDir);
    }
    int files = 0;
    for (const std::string sub : {"", "templates"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(scenesDir) / sub)) {
            if (entry.path().extension() != ".json") {
                continue;
            }
            std::string name = entry.path().stem().string();
            std::ostringstream out;
            out.precision(9);
            std::string error;
            if (sub.empty()) {
                auto desc = engine::LibraryOf(*engine).LoadScene(name, error);
                ASSERT_TRUE(desc) << error;
                for (const engine::ObjectDesc& root : desc->roots) {
                    Dump(root, "", out);
                }
            } else {
                const engine::ObjectDesc* root = engine::LibraryOf(*engine).Template(name, error);
                ASSERT_TRUE(root) << error;
                Dump(*root, "", out);
            }
            EXPECT_FALSE(out.str().empty()) << name;
            ++files;
            if (dumpDir) {
                std::ofstream(fs::path(dumpDir) / ((sub.empty() ? "" : sub + "_") + name + ".txt"))
                    << out.str();
            }
        }
    }
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace game::testing
