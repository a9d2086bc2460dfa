#pragma once
// Prices on the carousel's locked cards: the lock's pill shows what the hand costs, and after
// a tap with too few coins how many more are needed.
namespace engine {
class Engine;
class Object;
} // namespace engine

namespace game {

class GlobalVariables;

namespace selection {

inline constexpr const char* PriceLabelPath = "LockHolder/AnimationHolder/Pill/Label";

void ShowHandPrice(engine::Object* item, int price);
void ShowHandShortfall(engine::Object* item, int missing);
// Every card of every carousel whose hand is still locked shows its price again (after a
// purchase the coins changed, so an earlier "need more" no longer holds).
void ShowAllHandPrices(engine::Engine& engine, const GlobalVariables& globals);

} // namespace selection
} // namespace game
