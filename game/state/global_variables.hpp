#pragma once
// The state the menus, the hand selection and the match share. One holder sits in a scene
// with the hand templates and the hands that start locked; everything else is process-wide.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/scene/registry.hpp"

namespace engine {
class SettingsStore;
}

namespace game {

class GlobalVariables : public engine::Component {
    FLINCH_COMPONENT(GlobalVariables, engine::Component)
  public:
    // Scene data: a template's position in `hands` is its hand index everywhere.
    std::vector<engine::TemplateRef> hands;
    std::vector<int> lockedHandsIndices;
    // Coins a locked hand costs, by hand index (scene data; a locked hand without an entry
    // costs DefaultHandPrice).
    std::vector<int> handPrices;
    static constexpr int DefaultHandPrice = 1000;
    int PriceOf(int index) const;
    bool IsLocked(int index) const;

    static int player1HandIndex;
    static int player2HandIndex;
    static int matchMakingPoints;
    static bool aiMatch;
    static bool playLoadingDepart;
    static engine::Ref<engine::Object> objectForUnlocking;
    static int unlockingObjectIndex;
    static int unlockingObjectScrollRectIndex;
    static engine::Ref<GlobalVariables> globalVariables;

    // Fires when the holder's object is created: loads the saved points and unlocked hands,
    // publishes the holder and keeps it across scene changes.
    void Awake() override;

    // Records an unlocked hand at the end of "UnlockedHands" and saves the store at once.
    static void AppendUnlockedHand(engine::SettingsStore& store, int index);

    // Back to the values the process starts with (tests).
    static void ResetStatics();

    // The pieces of a stored "UnlockedHands" value, empty ones kept ("" gives one piece).
    static std::vector<std::string> SplitUnlockedHands(const std::string& stored);
    // A whole decimal integer (optional sign, surrounding spaces allowed) that fits in 32 bits.
    static bool ParseHandIndex(const std::string& piece, int& out);

  private:
    void LoadMatchMakingPoints(engine::SettingsStore& store);
    void LoadUnlockedHands(engine::SettingsStore& store);
};

} // namespace game
