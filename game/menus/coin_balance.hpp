#pragma once
// The coin balance on a menu: a text that shows the wallet's coins and follows every change
// (a daily reward counted in, a hand bought).
#include "engine/core/component.hpp"

namespace engine {
class Registry;
class Text;
} // namespace engine

namespace game {

class CoinBalance : public engine::Component {
    FLINCH_COMPONENT(CoinBalance, engine::Component)
  public:
    engine::Text* text = nullptr;

    void OnEnable() override;
    void Update() override;

  private:
    void Show();
    int shown = -1;
};

void RegisterCoinBalance(engine::Registry& registry);

} // namespace game
