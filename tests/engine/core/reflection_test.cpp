// Component reflection: a type's fields, operations and routines by name are its own first,
// then those of its bases, nearest first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/reflection.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_library.hpp"

namespace engine {
namespace {

// The base of the small hierarchy. Its types overlap on purpose: width and Shrink are declared
// again further down, while sides, Grow and Pulse exist only here.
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
    // A Square holds two separate width members, this one and the inherited one, so picking the
    // wrong binding would write to the wrong member.
    float width = 0; // its own, over the shape's
    void Shrink() {}
};

// Registered without any entries, so whatever is found for it must come from Square or, one step
// further, from Shape.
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
    // Dereferences the result unchecked, so it may be used only for registered types; for Loose,
    // Get returns null.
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
            // Compares addresses, not contents: the look-up must return the very binding stored
            // with the owning type. A "width" found on Shape instead of Square would fail here.
            EXPECT_EQ(found, &Of(c.owner).fields.at(c.name));
        }
    }
}

TEST_F(ReflectionTest, OperationsAndRoutinesAreFoundTheSameWay) {
    // Shrink is registered on both Square and Shape, and the nearer one wins. Grow, below, is only
    // on Shape, two steps up from Tile.
    EXPECT_EQ(registry.FindOp(Tile::StaticType(), "Shrink"),
              &Of(Square::StaticType()).ops.at("Shrink"));
    EXPECT_EQ(registry.FindOp(Tile::StaticType(), "Grow"), &Of(Shape::StaticType()).ops.at("Grow"));
    EXPECT_EQ(registry.FindOp(Shape::StaticType(), "Pulse"), nullptr); // a routine, not an op
    EXPECT_EQ(registry.FindRoutine(Tile::StaticType(), "Pulse"),
              &Of(Shape::StaticType()).routines.at("Pulse"));
    // Operations and routines are kept in separate tables, so neither look-up falls back to the
    // other, even through the bases.
    EXPECT_EQ(registry.FindRoutine(Square::StaticType(), "Grow"), nullptr);
}

TEST_F(ReflectionTest, AnUnregisteredTypeStillReachesItsBases) {
    EXPECT_EQ(registry.Get(Loose::StaticType()), nullptr);
    // The walk follows the type's own chain of bases, not the registry entries, so a type without
    // an entry is passed over and the search goes on at Shape.
    EXPECT_EQ(registry.FindField(Loose::StaticType(), "sides"),
              &Of(Shape::StaticType()).fields.at("sides"));
    // A null type ends the search at once with nothing found.
    EXPECT_EQ(registry.FindOp(nullptr, "Grow"), nullptr);
}

// Something else in front of the component part, so that a Twin* and its Component* differ:
// a field or a member function registered on Twin must still reach Twin's own members.
struct Ahead {
    virtual ~Ahead() = default;
    // Known values, so that a write landing in front of the component part can be noticed
    // afterwards.
    double padding[3] = {1, 2, 3};
};

struct Twin : Ahead, Component {
    FLINCH_COMPONENT(Twin, Component)
  public:
    int count = 0;
    float size = 0;
    bool flag = false;
    std::string label;
    std::vector<int> list;
    Object* where = nullptr;
    // Each method below overwrites this with its parameter kind and the value received, so one
    // comparison shows both which method ran and what reached it.
    std::string heard;
    void Reset() { heard = "reset"; }
    void SetCount(int n) { heard = "int " + std::to_string(n); }
    void SetSize(float f) { heard = "float " + std::to_string(f); }
    void SetFlag(bool b) { heard = b ? "bool true" : "bool false"; }
    void SetLabel(std::string s) { heard = "string " + s; }
    // Taken by reference, unlike SetLabel, to cover both ways of declaring a string parameter;
    // Take and TakeRef do the same for Value.
    void SetLabelRef(const std::string& s) { heard = "string& " + s; }
    void SetWhere(Object* o) { heard = o ? "object" : "no object"; }
    void Take(Value v) { heard = "value " + std::to_string(v.AsInt()); }
    void TakeRef(const Value& v) { heard = "value& " + std::to_string(v.AsInt()); }
    // A coroutine: the text is written only when the body runs, not when the routine is created.
    Routine Count(int n) {
        heard = "routine " + std::to_string(n);
        co_return;
    }
};

TEST(ReflectionBindings, FieldsReachTheirMembersThoughTheComponentPartIsNotFirst) {
    Registry registry;
    registry.Register<Twin>("Twin")
        .Field("count", &Twin::count)
        .Field("size", &Twin::size)
        .Field("flag", &Twin::flag)
        .Field("label", &Twin::label)
        .Field("list", &Twin::list);
    Twin twin;
    // A precondition of the test: if both addresses were equal, a binding that ignored the offset
    // between them would pass unnoticed.
    ASSERT_NE(static_cast<void*>(&twin), static_cast<void*>(static_cast<Component*>(&twin)));
    SceneLibrary library(&registry, "");
    BuildContext ctx(library, "test");
    rapidjson::Document doc;
    doc.Parse(R"({"count": 7, "size": 2.5, "flag": true, "label": "left", "list": [3, 1, 2]})");
    ASSERT_FALSE(doc.HasParseError());
    for (auto& m : doc.GetObject()) {
        const FieldBinding* b = registry.FindField(Twin::StaticType(), m.name.GetString());
        ASSERT_NE(b, nullptr) << m.name.GetString();
        std::string error;
        // Check comes before Apply: it judges the JSON value without being given the object, and
        // fills in the error text when it refuses.
        EXPECT_TRUE(b->Check(m.value, error)) << error;
        b->Apply(&twin, m.value, ctx);
    }
    EXPECT_EQ(twin.count, 7);
    // An exact comparison is fine because 2.5 has an exact binary form.
    EXPECT_EQ(twin.size, 2.5f);
    EXPECT_TRUE(twin.flag);
    EXPECT_EQ(twin.label, "left");
    EXPECT_EQ(twin.list, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(twin.padding[0], 1); // what lies in front of the component part is untouched
    EXPECT_EQ(twin.padding[2], 3);

    std::string error;
    rapidjson::Document wrong;
    wrong.Parse(R"("seven")");
    // The document is a bare JSON string, so the integer field must refuse it and name both the
    // expected kind and the value found.
    EXPECT_FALSE(registry.FindField(Twin::StaticType(), "count")->Check(wrong, error));
    EXPECT_EQ(error, "expected an integer, found \"seven\"");
}

TEST(ReflectionBindings, EachArgumentKindArrivesConvertedFromTheValue) {
    Registry registry;
    registry.Register<Twin>("Twin")
        .Op("Reset", &Twin::Reset)
        .Op("SetCount", &Twin::SetCount)
        .Op("SetSize", &Twin::SetSize)
        .Op("SetFlag", &Twin::SetFlag)
        .Op("SetLabel", &Twin::SetLabel)
        .Op("SetLabelRef", &Twin::SetLabelRef)
        .Op("SetWhere", &Twin::SetWhere)
        .Op("Take", &Twin::Take)
        .Op("TakeRef", &Twin::TakeRef)
        .OpFn("Double",
              [](Twin& t, const Value& v) { t.heard = "free " + std::to_string(2 * v.AsInt()); })
        .Routine("Count", &Twin::Count);
    struct Case {
        const char* op;
        Value arg;
        const char* heard;
    };
    // A conversion that does not fit gives a plain default, not an error: 2.75 is cut to 2, an
    // empty value becomes false or a null object, and the number 4 passed as a string arrives
    // empty rather than as "4". The 3 prints as 3.000000 because std::to_string writes six
    // decimals.
    const Case cases[] = {
        {"Reset", Value(5), "reset"},
        {"SetCount", Value(2.75f), "int 2"},
        {"SetSize", Value(3), "float 3.000000"},
        {"SetFlag", Value(1), "bool true"},
        {"SetFlag", Value(), "bool false"},
        {"SetLabel", Value("up"), "string up"},
        {"SetLabelRef", Value("down"), "string& down"},
        {"SetLabel", Value(4), "string "},
        {"SetWhere", Value(), "no object"},
        {"Take", Value(true), "value 1"},
        {"TakeRef", Value(9), "value& 9"},
        {"Double", Value(21), "free 42"},
    };
    // One object serves all the cases. No two neighbouring cases expect the same text, so an
    // operation that did nothing would leave the previous text and fail.
    Twin twin;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        const OpBinding* op = registry.FindOp(Twin::StaticType(), c.op);
        ASSERT_NE(op, nullptr);
        op->Call(&twin, c.arg);
        EXPECT_EQ(twin.heard, c.heard);
    }
    const RoutineBinding* routine = registry.FindRoutine(Twin::StaticType(), "Count");
    ASSERT_NE(routine, nullptr);
    // Start converts the argument, 3.5 to 3, and returns a suspended routine. Release hands its
    // coroutine handle to the test, which from then on has to destroy it.
    auto frame = routine->Start(&twin, Value(3.5f)).Release();
    ASSERT_TRUE(frame);
    frame.resume(); // what the engine does with a started routine on its first step
    EXPECT_EQ(twin.heard, "routine 3");
    // The finished coroutine stays suspended at its end, so its frame must be freed by hand, and
    // only after the resume above.
    frame.destroy();
}

} // namespace
} // namespace engine
