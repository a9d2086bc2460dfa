// Component reflection: a type's fields, operations and routines by name are its own first,
// then those of its bases, nearest first.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/reflection.hpp"
#include "engine/scene/registry.hpp"

namespace engine {
namespace {

struct Shape : Component {
    FLINCH_COMPONENT(Shape, Component)
  public:
    int sides = 0;
    float width = 0;
    void Grow() {}
    void Shrink() {}
    Routine Pulse() { co_return; }
};

struct Square : Shape {
    FLINCH_COMPONENT(Square, Shape)
  public:
    float width = 0; // its own, over the shape's
    void Shrink() {}
};

struct Tile : Square {
    FLINCH_COMPONENT(Tile, Square)
};

struct Loose : Shape { // never registered
    FLINCH_COMPONENT(Loose, Shape)
};

class ReflectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registry.Register<Shape>("Shape")
            .Field("sides", &Shape::sides)
            .Field("width", &Shape::width)
            .Op("Grow", &Shape::Grow)
            .Op("Shrink", &Shape::Shrink)
            .Routine("Pulse", &Shape::Pulse);
        registry.Register<Square>("Square")
            .Field("width", &Square::width)
            .Op("Shrink", &Square::Shrink);
        registry.Register<Tile>("Tile"); // nothing of its own
    }
    const ComponentType& Of(const TypeInfo* info) { return *registry.Get(info); }
    Registry registry;
};

TEST_F(ReflectionTest, FieldsComeFromTheNearestTypeThatHasThem) {
    struct Case {
        const TypeInfo* asked;
        const char* name;
        const TypeInfo* owner; // nullptr: not found
    };
    const Case cases[] = {
        {Shape::StaticType(), "width", Shape::StaticType()},
        {Square::StaticType(), "width", Square::StaticType()},
        {Tile::StaticType(), "width", Square::StaticType()},
        {Tile::StaticType(), "sides", Shape::StaticType()},
        {Shape::StaticType(), "nope", nullptr},
        {Tile::StaticType(), "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.asked->name) + "." + c.name);
        const FieldBinding* found = registry.FindField(c.asked, c.name);
        if (!c.owner) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(found, &Of(c.owner).fields.at(c.name));
        }
    }
}

TEST_F(ReflectionTest, OperationsAndRoutinesAreFoundTheSameWay) {
    EXPECT_EQ(registry.FindOp(Tile::StaticType(), "Shrink"),
              &Of(Square::StaticType()).ops.at("Shrink"));
    EXPECT_EQ(registry.FindOp(Tile::StaticType(), "Grow"), &Of(Shape::StaticType()).ops.at("Grow"));
    EXPECT_EQ(registry.FindOp(Shape::StaticType(), "Pulse"), nullptr); // a routine, not an op
    EXPECT_EQ(registry.FindRoutine(Tile::StaticType(), "Pulse"),
              &Of(Shape::StaticType()).routines.at("Pulse"));
    EXPECT_EQ(registry.FindRoutine(Square::StaticType(), "Grow"), nullptr);
}

TEST_F(ReflectionTest, AnUnregisteredTypeStillReachesItsBases) {
    EXPECT_EQ(registry.Get(Loose::StaticType()), nullptr);
    EXPECT_EQ(registry.FindField(Loose::StaticType(), "sides"),
              &Of(Shape::StaticType()).fields.at("sides"));
    EXPECT_EQ(registry.FindOp(nullptr, "Grow"), nullptr);
}

} // namespace
} // namespace engine
