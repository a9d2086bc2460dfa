/*
 * Assembles the game for the engine in two ways: Entry describes a normal run, and HeadlessHost
 * gives the options of a run stepped by hand, both with the same component registration and static
 * reset. Entry's start step turns command-line flags into LaunchOptions and sends a directly
 * requested scene through "Intro", where IntroStarter reads them. Much of the game's state lives
 * in process-wide statics, so ResetStatics puts them back to their start values, and GameStatics
 * copies them out and in so that several games can take turns in one process.
 */
#include "game/game_entry.hpp"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/key_names.hpp"
#include "engine/core/log.hpp"
#include "engine/net/duel_address.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_desc.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "game/flow/launch_options.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/match_components.hpp"
#include "game/menus/daily_rewards.hpp"
#include "game/menus/menus_components.hpp"
#include "game/menus/rate.hpp"
#include "game/online/duel_lobby.hpp"
#include "game/selection/selection_components.hpp"
#include "game/sound/sound_bank.hpp"
#include "game/sound/sound_components.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/computer_strength.hpp"
#include "game/state/global_variables.hpp"
#include "game/state/state_components.hpp"
#include "game/ui/game_ui_components.hpp"
#include "game/ui/log_overlay.hpp"
#include "game/ui/ui_helper_components.hpp"

namespace game {

namespace {

// Two indices, each read straight into an int: an index too large for one is refused the
// same way whatever the width of long (strtol clamps where long has 32 bits and the cast to
// int wraps where it has 64).
bool ParseHands(const std::string& v, int& a, int& b) {
    size_t comma = v.find(',');
    if (comma == std::string::npos) {
        return false;
    }
    // Accepts a part only if the whole of it is one number from 0 up. "3x" stops before the end
    // and is refused, "-1" parses but fails the sign test, and an empty part fails at once. For
    // "1,2,3" the second part is "2,3", which stops at its comma and is refused as well.
    auto whole = [](const char* first, const char* last, int& out) {
        auto [end, ec] = std::from_chars(first, last, out);
        return first != last && ec == std::errc() && end == last && out >= 0;
    };
    // Parsed into locals first, so a refused text leaves the caller's two indices as they were,
    // even when its first half was good.
    int x = 0, y = 0;
    const char* last = v.data() + v.size();
    if (!whole(v.data(), v.data() + comma, x) || !whole(v.data() + comma + 1, last, y)) {
        return false;
    }
    a = x;
    b = y;
    return true;
}

// The hand templates the opening scene's GlobalVariables lists; -1 when the scene cannot say.
int HandCount(engine::Engine& engine) {
    std::string error;
    std::shared_ptr<const engine::SceneDesc> desc =
        engine::LibraryOf(engine).LoadScene("Intro", error);
    if (!desc) {
        return -1;
    }
    // A walk over the scene's object tree with its own stack instead of recursion. The pointers
    // lead into desc, which must stay alive until the walk ends. The first GlobalVariables
    // component reached gives the answer.
    std::vector<const engine::ObjectDesc*> todo;
    for (const engine::ObjectDesc& root : desc->roots) {
        todo.push_back(&root);
    }
    while (!todo.empty()) {
        const engine::ObjectDesc* o = todo.back();
        todo.pop_back();
        for (const engine::ComponentDesc& c : o->components) {
            // Works on the scene's description alone, before any object exists, so the component
            // is found by its type name and its list is read from the raw JSON. A missing or
            // non-array "hands" counts as 0 hands, which differs from the -1 for no such
            // component.
            if (c.type && c.type->name == "GlobalVariables" && c.json && c.json->IsObject()) {
                auto hands = c.json->FindMember("hands");
                return hands != c.json->MemberEnd() && hands->value.IsArray()
                           ? static_cast<int>(hands->value.Size())
                           : 0;
            }
        }
        for (const engine::ObjectDesc& child : o->children) {
            todo.push_back(&child);
        }
    }
    return -1;
}

} // namespace

// The callbacks capture nothing: they work through their arguments and the process-wide statics,
// so they can run long after this call has returned. The scenes folder, however, is settled here,
// when Entry is called.
engine::GameEntry Entry() {
    engine::GameEntry entry;
    entry.title = "Flinch";
    entry.dataFolder = "flinch";
    entry.firstScene = "Intro";
    entry.scenesDir = ScenesDir();
    entry.homeScene = "MainScene";
    entry.flags = {
        {"players", "1 or 2: with --scene Level, a match against the computer or a friend"},
        {"hands", "A,B: with --scene Level, the hand indices of player 1 and player 2"},
        {"bots", "N: with --headless, N bot matches against the computer, and their figures"},
        {"reaction", "LO-HI: with --bots, the bots react LO to HI seconds after they see a slap "
                     "coming (its wind-up), drawn evenly"},
        {"difficulty", "easy, normal, hard or random: the computer's strength for this run "
                       "(not saved); with --bots, for every match"},
        {"keyboard", "yes or no: a keyboard is there from the start, so key labels show (the "
                     "desktop: yes; a phone: no, until a key is pressed)"},
        {"join", "CODE: the main menu opens the online duel's Join pop-up with this room code "
                 "(the page's ?join=CODE, the link a friend's Create shows)"},
        {"relay", "ws://HOST:PORT: the duel relay the ONLINE menu uses (flinch --serve-duels)"}};
    // HeadlessHost takes this same function from Entry, so a component type added here is known to
    // headless runs too.
    entry.registerComponents = [](engine::Registry& r) {
        RegisterStateComponents(r);
        RegisterSoundComponents(r);
        RegisterGameUiComponents(r);
        RegisterMatchComponents(r);
        RegisterMenuComponents(r);
        RegisterSelectionComponents(r);
        RegisterFlowComponents(r);
        RegisterRate(r);
        RegisterRewardComponents(r);
        RegisterUiHelperComponents(r);
    };
    entry.resetStatics = ResetStatics;
    // Returning false with `error` filled refuses the start. `first` is both input and output: it
    // arrives as the scene asked for and may leave as "Intro".
    entry.onStart = [](engine::Engine& engine, const engine::RunOptions& options,
                       std::string& first, std::string& error) {
        LaunchOptions& launch = LaunchOptions::Get();
        // The options are one static object, so they go back to their defaults before the flags
        // are read; otherwise a flag given to an earlier run in this process would still count.
        launch = LaunchOptions{};
        // A computer has a keyboard; the browser guesses for itself (a mouse means a computer).
        if (engine.platform != "web" && engine.platform != "android" && engine.platform != "ios") {
            engine::KeyNames::SetKeyboardKnown(true);
        }
        for (auto& [name, value] : options.gameFlags) {
            if (name == "keyboard") {
                if (value != "yes" && value != "no") {
                    error = "--keyboard needs yes or no";
                    return false;
                }
                // Comes after the platform's default above and so overrides it, in either
                // direction. The setting belongs to KeyNames, not to the launch options.
                engine::KeyNames::SetKeyboardKnown(value == "yes");
                continue;
            }
            if (name == "players") {
                if (value != "1" && value != "2") {
                    error = "--players needs 1 or 2";
                    return false;
                }
                launch.players = value == "1" ? 1 : 2;
            } else if (name == "difficulty") {
                ComputerStrength s;
                if (!ParseComputerStrength(value, s)) {
                    error = DifficultyFlagError;
                    return false;
                }
                launch.computerStrength = static_cast<int>(s);
            } else if (name == "join") {
                launch.joinCode = value; // the menu keeps what a code can hold, and says so
            } else if (name == "relay") {
                std::string host, path, why;
                int port = 0;
                // The parse serves only as a check here: host, port and path are dropped and the
                // address is kept as typed. When it fails, launch.relay stays empty, which selects
                // the default.
                if (engine::net::ParseRelayAddress(value, host, port, path, why)) {
                    launch.relay = value;
                } else {
                    // A page's address is the player's to mistype: the game still starts.
                    engine::Log("--relay " + value + ": " + why + "; the ONLINE menu uses " +
                                online::DuelPlatform::defaultRelay);
                }
            } else if (name == "hands") {
                if (!ParseHands(value, launch.player1Hand, launch.player2Hand)) {
                    error = "--hands needs two hand indices, like 0,3";
                    return false;
                }
                // A hand that does not exist is the caller's mistake, told before the run
                // starts rather than played with another hand.
                int count = HandCount(engine);
                // With 5 hands "0,4" passes and "0,5" is refused. A count of -1 means the scene
                // could not tell, so the check is left out here; IntroStarter checks the indices
                // again against the live list when it starts the requested scene.
                if (count >= 0 && (launch.player1Hand >= count || launch.player2Hand >= count)) {
                    error = "--hands needs two hand indices from 0 to " +
                            std::to_string(count - 1) + " (there are " + std::to_string(count) +
                            " hands), got " + std::to_string(launch.player1Hand) + "," +
                            std::to_string(launch.player2Hand);
                    return false;
                }
            }
        }
        QueueSoundClips(); // made by the host: before the first frame, or between frames
        LocalClock::InstallDeviceClock(); // the daily reward's calendar
        // A match started directly still needs the objects that live across scenes: the
        // opening scene makes them, then hands over to the requested scene.
        // A scene that does not load is left to the runtime, which says why and stops.
        std::string loadError;
        // The scene is loaded here only to see whether it can be. If it cannot, `first` keeps its
        // name, so the runtime meets the same failure.
        if (!first.empty() && first != "Intro" &&
            engine::LibraryOf(engine).LoadScene(first, loadError)) {
            // For a requested "Level", startScene becomes "Level" and the run opens with "Intro",
            // where IntroStarter loads "Level". For "Intro" itself startScene stays empty, and the
            // normal flow follows.
            launch.startScene = first;
            first = "Intro";
        }
        return true;
    };
    return entry;
}

void ResetStatics() {
    // A static reset here is one GameStatics keeps too.
    GlobalVariables::ResetStatics();
    SoundManager::ResetStatics();
    GameplayManager::ResetStatics();
    LaunchOptions::Get() = LaunchOptions{};
    online::DuelLobby::ResetStatics();
    Rate::ResetStatics();
    DailyRewards::ResetStatics();
    // The start installs the device's clock; a game made after this one (a test's, in the
    // same process) has no calendar until its own start installs one again.
    LocalClock::Source() = nullptr;
    LogOverlay::ResetStatics();
    engine::KeyNames::Reset(); // no keyboard known, no layout: the start says what there is
}

// A static added to the game's state needs a member here, a line in both Save and Restore, and its
// reset in ResetStatics; leave one out and the value leaks from one game into another.
struct GameStatics::Values {
    int player1HandIndex = 0, player2HandIndex = 0, matchMakingPoints = 0;
    bool aiMatch = false, playLoadingDepart = false;
    engine::Ref<engine::Object> objectForUnlocking;
    int unlockingObjectIndex = 0, unlockingObjectScrollRectIndex = 0;
    engine::Ref<GlobalVariables> globalVariables;
    int musicOn = 1, soundOn = 1;
    bool forceTurnOff = false;
    int masterVolume = 0, musicVolume = 0, effectsVolume = 0;
    engine::Ref<SoundManager> soundManager;
    float attackTimer = 5;
    engine::Ref<GameplayManager> gameplayManager;
    LaunchOptions launch;
    int appStartedNumber = 0, alreadyRated = 0, levelReward = 0;
    std::function<std::string()> clock;
    bool showFrameRate = false;
};

// Saves at once, so Restore has real values to put back from the start and the defaults in Values
// are never what it uses.
GameStatics::GameStatics() : values(std::make_unique<Values>()) {
    Save();
}

// Defined here because the unique_ptr must see the complete Values to delete it, and the header
// only declares that type.
GameStatics::~GameStatics() = default;

// Overwrites the previous copy. When games take turns, save after a game's turn and before
// another's Restore: if a game changes player1HandIndex from 0 to 3 and is not saved, its next
// Restore brings back 0.
void GameStatics::Save() {
    Values& v = *values;
    v.player1HandIndex = GlobalVariables::player1HandIndex;
    v.player2HandIndex = GlobalVariables::player2HandIndex;
    v.matchMakingPoints = GlobalVariables::matchMakingPoints;
    v.aiMatch = GlobalVariables::aiMatch;
    v.playLoadingDepart = GlobalVariables::playLoadingDepart;
    v.objectForUnlocking = GlobalVariables::objectForUnlocking;
    v.unlockingObjectIndex = GlobalVariables::unlockingObjectIndex;
    v.unlockingObjectScrollRectIndex = GlobalVariables::unlockingObjectScrollRectIndex;
    v.globalVariables = GlobalVariables::globalVariables;
    v.musicOn = SoundManager::musicOn;
    v.soundOn = SoundManager::soundOn;
    v.forceTurnOff = SoundManager::forceTurnOff;
    v.masterVolume = SoundManager::masterVolume;
    v.musicVolume = SoundManager::musicVolume;
    v.effectsVolume = SoundManager::effectsVolume;
    v.soundManager = SoundManager::instance;
    v.attackTimer = GameplayManager::attackTimer;
    v.gameplayManager = GameplayManager::gameplayManager;
    v.launch = LaunchOptions::Get();
    v.appStartedNumber = Rate::appStartedNumber;
    v.alreadyRated = Rate::alreadyRated;
    v.levelReward = DailyRewards::LevelReward;
    v.clock = LocalClock::Source();
    v.showFrameRate = LogOverlay::showFrameRate;
}

// Copies and leaves the snapshot untouched, so it can be restored again and again. Whatever the
// statics held before is lost unless another GameStatics has saved it.
void GameStatics::Restore() const {
    const Values& v = *values;
    GlobalVariables::player1HandIndex = v.player1HandIndex;
    GlobalVariables::player2HandIndex = v.player2HandIndex;
    GlobalVariables::matchMakingPoints = v.matchMakingPoints;
    GlobalVariables::aiMatch = v.aiMatch;
    GlobalVariables::playLoadingDepart = v.playLoadingDepart;
    GlobalVariables::objectForUnlocking = v.objectForUnlocking;
    GlobalVariables::unlockingObjectIndex = v.unlockingObjectIndex;
    GlobalVariables::unlockingObjectScrollRectIndex = v.unlockingObjectScrollRectIndex;
    GlobalVariables::globalVariables = v.globalVariables;
    SoundManager::musicOn = v.musicOn;
    SoundManager::soundOn = v.soundOn;
    SoundManager::forceTurnOff = v.forceTurnOff;
    SoundManager::masterVolume = v.masterVolume;
    SoundManager::musicVolume = v.musicVolume;
    SoundManager::effectsVolume = v.effectsVolume;
    SoundManager::instance = v.soundManager;
    GameplayManager::attackTimer = v.attackTimer;
    GameplayManager::gameplayManager = v.gameplayManager;
    LaunchOptions::Get() = v.launch;
    Rate::appStartedNumber = v.appStartedNumber;
    Rate::alreadyRated = v.alreadyRated;
    DailyRewards::LevelReward = v.levelReward;
    LocalClock::Source() = v.clock;
    LogOverlay::showFrameRate = v.showFrameRate;
}

std::string ScenesDir() {
    const char* dir = std::getenv("FLINCH_SCENES");
    // A variable that is set but empty counts as not set, so the configured folder is used then as
    // well.
    return dir && *dir ? dir : FLINCH_SCENES_DIR;
}

engine::HostOptions HeadlessHost(uint32_t seed, std::string scenesDir) {
    BuildSoundClips();
    engine::HostOptions options;
    options.seed = seed;
    options.scenesDir = scenesDir.empty() ? ScenesDir() : std::move(scenesDir);
    options.backgroundThreads = false; // loads are ready on the frame: time is stepped by hand
    // Only the registration is taken from Entry. Its start step is not passed on, so this function
    // reads no flags and installs no device clock.
    options.registerComponents = Entry().registerComponents;
    options.resetStatics = ResetStatics;
    return options;
}

} // namespace game
