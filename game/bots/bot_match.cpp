#include "game/bots/bot_match.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/scene/json.hpp"
#include "engine/scene/scene_desc.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/ui/image.hpp"
#include "game/bots/match_invariants.hpp"
#include "game/flow/launch_options.hpp"
#include "game/game_entry.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_ai.hpp"
#include "game/match/player_controls.hpp"
#include "game/menus/daily_rewards.hpp"
#include "game/menus/rate.hpp"
#include "game/online/duel_side.hpp"
#include "game/sound/sound_bank.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/computer_strength.hpp"
#include "game/state/global_variables.hpp"
#include "game/ui/custom_button.hpp"
#include "game/ui/log_overlay.hpp"

namespace game::bots {

namespace {

constexpr float Never = std::numeric_limits<float>::infinity();

// Hand templates listed by the global state holder of the opening scene.
int CountHands(engine::SceneLibrary& library) {
    std::string error;
    std::shared_ptr<const engine::SceneDesc> intro = library.LoadScene("Intro", error);
    if (!intro) {
        engine::Log("bots: the opening scene does not load (" + error + "); assuming 2 hands");
        return 2;
    }
    std::vector<const engine::ObjectDesc*> open;
    for (const engine::ObjectDesc& root : intro->roots) {
        open.push_back(&root);
    }
    while (!open.empty()) {
        const engine::ObjectDesc* o = open.back();
        open.pop_back();
        for (const engine::ComponentDesc& c : o->components) {
            if (c.type && c.type->name == "GlobalVariables" && c.json && c.json->IsObject()) {
                auto hands = c.json->FindMember("hands");
                if (hands != c.json->MemberEnd() && hands->value.IsArray()) {
                    return static_cast<int>(hands->value.Size());
                }
            }
        }
        for (const engine::ObjectDesc& child : o->children) {
            open.push_back(&child);
        }
    }
    engine::Log("bots: the opening scene lists no hands; assuming 2");
    return 2;
}

// Below a power-up's holder, the button a finger presses.
std::string PowerUpButton(int player, const char* role, const char* name) {
    return "PowerUpsPlayer" + std::to_string(player) + "Holder/" + role + "/" + name +
           "/AnimationHolder/ButtonHolder";
}

// A drawn wait between a and b, leaning towards a (two draws, the smaller kept half the
// time): people mostly act soon and sometimes late.
float HumanWait(engine::Random& random, float a, float b) {
    float x = random.Value();
    if (random.Value() < 0.5f) {
        x = std::min(x, random.Value());
    }
    return a + (b - a) * x;
}

// A bot's tap goes to the game's event queue, or where its output says (the duel's input).
void Press(HeadlessGame& game, const BotOutput* output, engine::Vec2 at) {
    if (output && output->tap) {
        output->tap(at);
    } else {
        game.QueueTap(at);
    }
}

// How the hand states a person sees show up in the animator's list of entered states. The
// bots look after each frame has been drawn, so a state entered in a frame is one that frame
// shows: a reaction counts from the first frame that draws it.
struct SeenStates {
    size_t seen = 0;
    bool windUp = false; // "PlayerWindUp" was entered since the last look
    bool slap = false;   // "PlayerAttack" was
    void Look(const engine::Animator* animator) {
        windUp = slap = false;
        if (!animator) {
            return;
        }
        const std::vector<std::string>& played = animator->PlayedStates();
        for (size_t i = seen; i < played.size(); ++i) {
            windUp = windUp || played[i] == "PlayerWindUp";
            slap = slap || played[i] == "PlayerAttack";
        }
        seen = played.size();
    }
};

// How one person plays, drawn once per bot: how quick, how jumpy, how fond of power-ups and
// of the pause button. Seeds thus cover calm and frantic matches alike.
struct Temperament {
    float reactionMin, reactionMax; // seconds from seeing a slap start to pulling away
    float missChance;               // a slap seen and not reacted to at all
    float flinchEvery;              // mean seconds between pull-aways with no slap coming
    float powerUpEvery;             // mean seconds between power-up presses in a turn
    float mashChance;               // a tap followed by a few more in quick succession

    static Temperament Draw(engine::Random& random) {
        Temperament t;
        const float quick = random.Range(0.06f, 0.18f);
        t.reactionMin = quick;
        t.reactionMax = quick + random.Range(0.15f, 0.35f);
        t.missChance = random.Range(0.0f, 0.15f);
        t.flinchEvery = random.Range(2.0f, 20.0f);
        t.powerUpEvery = random.Range(2.0f, 15.0f);
        t.mashChance = random.Value() < 0.3f ? random.Range(0.05f, 0.4f) : 0.0f;
        return t;
    }
};

// One player, played like a person: watches its own timer bar and the other hand, taps its
// half of the screen and its power-up buttons. It reads only what the screen shows (which
// role it has, whether its timer bar is moving, the other hand starting a slap, which
// buttons are lit, the scores) and acts on it after a human delay.
class Bot {
  public:
    Bot(int player, const BotMatchOptions& options, engine::Random& random,
        const BotOutput* output = nullptr)
        : player(player), usePowerUps(options.usePowerUps), random(random),
          temper(Temperament::Draw(random)), output(output) {
        if (options.reactionMin >= 0 && options.reactionMax >= options.reactionMin) {
            fixedReaction = true;
            temper.reactionMin = options.reactionMin;
            temper.reactionMax = options.reactionMax;
        }
    }

    // After each frame: looks at the screen and plans; taps whose time has come go out.
    void Think(HeadlessGame& game, const GameplayManager& manager) {
        engine::Engine& engine = game.GetEngine();
        PlayerControls* me = player == 1 ? manager.player1 : manager.player2;
        PlayerControls* other = player == 1 ? manager.player2 : manager.player1;
        if (!me || !other) {
            return;
        }
        const float now = engine.Now();
        const float dt = engine.GetTime().deltaTime;
        const bool attacking = me->isAttacking; // the role banner and the timer show it
        const float fill = me->timerProgressBar ? me->timerProgressBar->FillAmount() : 0;
        const bool barMoving = attacking && fill < lastFill;
        lastFill = fill;
        const float otherFill = other->timerProgressBar ? other->timerProgressBar->FillAmount() : 0;
        const bool otherBarMoving = !attacking && otherFill < lastOtherFill;
        lastOtherFill = otherFill;
        otherHand.Look(other->playerControlesAnimator);

        if (attacking != wasAttacking) {
            // A new role: whatever was planned for the old one is dropped.
            tapAt = Never;
            powerUpAt = Never;
            wasAttacking = attacking;
        }

        if (attacking) {
            if (barMoving && !barWasMoving) {
                // The turn is live again: plan the slap.
                PlanSlap(now);
            } else if (barMoving && tapAt == Never && now > lastTap + 0.4f) {
                // A tap that the hand did not take (still locked): try again soon.
                PlanSlap(now);
            }
            if (usePowerUps && barMoving && powerUpAt == Never && tapAt != Never &&
                random.Value() < dt / temper.powerUpEvery) {
                powerUpButton = random.Value() < 0.6f
                                    ? PowerUpButton(player, "Attack", "DoubleSlap")
                                    : PowerUpButton(player, "Attack", "Trap");
                powerUpAt = now + HumanWait(random, 0.1f, 1.0f);
            }
        } else {
            // A wind-up and the slap that follows it are one thing to react to; a slap with
            // no wind-up before it (the other player is a person) is one too.
            const bool cue = otherHand.windUp || (otherHand.slap && now > windUpSeenAt + 0.6f);
            if (otherHand.windUp) {
                windUpSeenAt = now;
            }
            if (cue && random.Value() >= temper.missChance) {
                // Against a person's slap, which is decided 0.2 s after it starts, most pulls
                // come too late; a wind-up gives a head start.
                tapAt = now + Reaction();
            } else if (otherBarMoving && tapAt == Never &&
                       random.Value() < dt / temper.flinchEvery) {
                // A flinch with no slap coming.
                tapAt = now + HumanWait(random, 0.0f, 0.2f);
            }
            if (usePowerUps && !otherBarMoving && powerUpAt == Never &&
                random.Value() < dt / (4 * temper.powerUpEvery)) {
                // Now and then at an awkward moment: while the other hand is busy or the
                // sides change.
                powerUpButton = PowerUpButton(player, "Defence", "Shield");
                powerUpAt = now + HumanWait(random, 0.0f, 0.5f);
            }
            if (usePowerUps && otherBarMoving && powerUpAt == Never &&
                random.Value() < dt / (2 * temper.powerUpEvery)) {
                const bool minus = other->playerScore > 0 && random.Value() < 0.5f;
                powerUpButton = minus ? PowerUpButton(player, "Defence", "MinusOnePoint")
                                      : PowerUpButton(player, "Defence", "Shield");
                powerUpAt = now + HumanWait(random, 0.1f, 1.0f);
            }
        }
        barWasMoving = barMoving;

        if (now >= powerUpAt) {
            powerUpAt = Never;
            // Only a lit button is pressed; a dimmed one is left alone.
            engine::Object* button = engine.Find(powerUpButton);
            auto* image = button ? button->GetComponent<engine::Image>() : nullptr;
            engine::Vec2 at;
            if (image && image->color.a > 0.99f && game.CentreOf(powerUpButton, at)) {
                Press(game, output, at);
            }
        }
        if (now >= tapAt) {
            tapAt = Never;
            lastTap = now;
            Tap(game);
            if (random.Value() < temper.mashChance) {
                mashLeft = random.Range(1, 4);
                mashAt = now + random.Range(0.03f, 0.12f);
            }
        } else if (mashLeft > 0 && now >= mashAt) {
            --mashLeft;
            mashAt = now + random.Range(0.03f, 0.12f);
            Tap(game);
        }
    }

  private:
    void Tap(HeadlessGame& game) {
        engine::Vec2 at;
        if (game.CentreOf(player == 1 ? "ClickableAreaPlayer1" : "ClickableAreaPlayer2", at)) {
            Press(game, output, at);
        }
    }

    float Reaction() {
        return fixedReaction ? random.Range(temper.reactionMin, temper.reactionMax)
                             : HumanWait(random, temper.reactionMin, temper.reactionMax);
    }

    void PlanSlap(float now) {
        // Mostly a human wait of 0.3 to 3 s; now and then longer than the 5 s of the timer.
        const float r = random.Value();
        tapAt = now + (r < 0.07f   ? HumanWait(random, 5.0f, 6.5f)
                       : r < 0.15f ? HumanWait(random, 3.0f, 4.8f)
                                   : HumanWait(random, 0.3f, 3.0f));
    }

    int player;
    bool usePowerUps;
    engine::Random& random;
    Temperament temper;
    float tapAt = Never;
    float powerUpAt = Never;
    std::string powerUpButton;
    float lastTap = -1000;
    int mashLeft = 0;
    float mashAt = Never;
    float lastFill = 2;
    float lastOtherFill = 2;
    bool barWasMoving = false;
    bool wasAttacking = false;
    bool fixedReaction = false;
    float windUpSeenAt = -1000;
    SeenStates otherHand;
    const BotOutput* output;
};

// Someone at the table pauses now and then (the pause button, or the app losing focus),
// sometimes at awkward moments (a slap under way, just after continuing), and continues after
// a while by tapping the pop-up's Continue.
class PauseHabit {
  public:
    explicit PauseHabit(engine::Random& random, const BotOutput* output = nullptr)
        : random(random), every(random.Range(10.0f, 90.0f)),
          restless(random.Value() < 0.4f ? random.Range(0.1f, 0.6f) : 0.0f), output(output) {}

    void Think(HeadlessGame& game, const GameplayManager& manager) {
        engine::Engine& engine = game.GetEngine();
        const float now = engine.Now();
        const float dt = engine.GetTime().deltaTime;
        const engine::Object* popUp =
            GlobalVariables::aiMatch ? manager.pausePopup : manager.pausePopup2Players;
        const bool popUpShown = popUp && popUp->ActiveInHierarchy();
        // Open, not on its way out.
        const bool open = popUpShown && manager.Paused();
        if (!open) {
            continueAt = Never;
        } else if (continueAt == Never) {
            continueAt = now + HumanWait(random, 0.2f, 3.0f);
        }
        if (open && now >= continueAt) {
            continueAt = now + 1.0f; // pressed again if the first press did not take
            engine::Vec2 at;
            if (game.CentreOf(popUp->Path() + "/AnimationHolder/ContinueButton", at)) {
                Press(game, output, at);
            }
            if (random.Value() < restless) {
                // Straight back to the pause button: around the end of the continue's lock.
                pauseAt = now + random.Range(0.3f, 1.6f);
            }
            return;
        }
        bool pause = now >= pauseAt;
        if (pause) {
            pauseAt = Never;
        } else if (!popUpShown && random.Value() < dt / every) {
            pause = true;
        }
        if (pause) {
            engine::Vec2 at;
            if (random.Value() < 0.75f && game.CentreOf("MatchMenu/PauseButton", at)) {
                Press(game, output, at);
            } else {
                // The window loses focus for a moment: the match pauses itself if it may.
                for (auto type :
                     {engine::PlatformEvent::Type::Pause, engine::PlatformEvent::Type::Resume}) {
                    const engine::PlatformEvent e = engine::PlatformEvent::Simple(type);
                    if (output && output->event) {
                        output->event(e);
                    } else {
                        engine.QueueEvent(e);
                    }
                }
            }
        }
    }

  private:
    engine::Random& random;
    float every;    // mean seconds between pauses
    float restless; // chance of pausing again right after a continue
    float continueAt = Never;
    float pauseAt = Never;
    const BotOutput* output;
};

bool GameOverShown(const GameplayManager& manager, int& winner) {
    return online::GameOverShown(manager, winner);
}

std::string Fixed(float v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", digits, static_cast<double>(v));
    return buf;
}

} // namespace

struct SeatBot::Impl {
    BotOutput output;
    engine::Random random;
    Bot bot;
    PauseHabit pauser;
    Impl(int player, const BotMatchOptions& options, BotOutput out)
        : output(std::move(out)), random(options.seed * 2654435761u + 0x5EA7u + player),
          bot(player, options, random, &output), pauser(random, &output) {}
};

SeatBot::SeatBot(int player, const BotMatchOptions& options, BotOutput output)
    : impl(std::make_unique<Impl>(player == 2 ? 2 : 1, options, std::move(output))) {}

SeatBot::~SeatBot() = default;

bool MatchOverShown(const GameplayManager& manager, int& winner) {
    return GameOverShown(manager, winner);
}

void SeatBot::Think(HeadlessGame& game, const GameplayManager& manager) {
    impl->bot.Think(game, manager);
    impl->pauser.Think(game, manager);
}

std::string Describe(const BotMatchOptions& o) {
    std::string s = "seed " + std::to_string(o.seed) + ", " + std::to_string(o.players) +
                    (o.players == 1 ? " player" : " players") + ", step " + Fixed(o.step, 6) +
                    (o.jitter ? " jittered" : "");
    if (o.hand1 != -1 || o.hand2 != -1) {
        s += ", hands " + std::to_string(o.hand1) + "," + std::to_string(o.hand2);
    }
    if (!o.usePowerUps) {
        s += ", no power-ups";
    }
    if (o.reactionMin >= 0) {
        s += ", reaction " + Fixed(o.reactionMin, 3) + "-" + Fixed(o.reactionMax, 3) + " s";
    }
    if (o.computerStrength >= 0) {
        s += std::string(", computer ") +
             ComputerStrengthName(static_cast<ComputerStrength>(o.computerStrength));
    }
    return s;
}

// HeadlessGame ------------------------------------------------------------------------------

HeadlessGame::HeadlessGame(uint32_t seed, std::string scenesDir)
    : engine::Host(game::HeadlessHost(seed, std::move(scenesDir))) {}

int HeadlessGame::HandCount() {
    if (handCount < 0) {
        handCount = CountHands(engine::LibraryOf(GetEngine()));
    }
    return handCount;
}

// Matches ------------------------------------------------------------------------------------

GameplayManager* EnterMatch(HeadlessGame& game, const BotMatchOptions& options,
                            std::string& error) {
    engine::Engine& engine = game.GetEngine();
    const int hands = game.HandCount();
    // The hands are drawn from a source of their own, so that the bots' draws do not depend
    // on whether the hands were given. A given index goes to the game as it is: one that
    // names no hand is the game's to refuse.
    engine::Random handRandom(options.seed * 747796405u + 0x4A4Du);
    auto pick = [&](int given) {
        const int drawn = handRandom.Range(0, hands);
        return given == -1 ? drawn : given;
    };
    const int hand1 = pick(options.hand1);
    const int hand2 = pick(options.hand2);
    const int players = options.players == 2 ? 2 : 1;
    if (options.computerStrength >= 0) {
        // As the player would have chosen it in the hand selection.
        SaveComputerStrength(game.Settings(),
                             static_cast<ComputerStrength>(options.computerStrength));
    }

    GameplayManager* previous = GameplayManager::gameplayManager.Get();
    const bool rematch = previous && engine.ActiveSceneName() == "Level";
    // By id: a new controller may well sit where the old one was.
    const uint64_t previousId = previous ? previous->GetObject()->Id() : 0;
    if (rematch) {
        GlobalVariables::player1HandIndex = hand1;
        GlobalVariables::player2HandIndex = hand2;
        GlobalVariables::aiMatch = players == 1;
        engine::Vec2 at;
        const std::string button =
            previous->gameFinishedPopup
                ? previous->gameFinishedPopup->Path() + "/AnimationHolder/RematchButton"
                : std::string();
        if (!button.empty() && game.CentreOf(button, at)) {
            game.QueueTap(at);
        } else {
            previous->RestartGame();
        }
    } else if (!online::LaunchMatch(game, players, hand1, hand2, error)) {
        return nullptr;
    }
    return online::StepUntilMatch(
        game, previousId, options.step,
        [&](int i) {
            GameplayManager* still = GameplayManager::gameplayManager.Get();
            if (rematch && i == 240 && still && still->GetObject()->Id() == previousId) {
                // The button did not take the tap; the rematch is asked for directly.
                still->RestartGame();
            }
        },
        error);
}

BotMatchResult PlayBotMatch(const BotMatchOptions& options) {
    HeadlessGame game(options.seed);
    return PlayBotMatch(game, options, {});
}

BotMatchResult PlayBotMatch(HeadlessGame& game, const BotMatchOptions& options) {
    return PlayBotMatch(game, options, {});
}

BotMatchResult PlayBotMatch(HeadlessGame& game, const BotMatchOptions& given,
                            const BotFrameObserver& observer) {
    BotMatchResult result;
    BotMatchOptions options = given;
    game.GetEngine().SetDrawing(options.picture);
    if (options.players != 1 && options.players != 2) {
        engine::Log("bots: a match has 1 or 2 players, not " + std::to_string(options.players) +
                    "; playing 1");
        options.players = 1;
    }
    if (!(options.step > 0) || options.step > 0.25f) {
        engine::Log("bots: the frame step " + Fixed(options.step, 6) +
                    " s is out of range (above 0, at most 0.25); using 1/60 s");
        options.step = 1.0f / 60.0f;
    }
    engine::Engine& engine = game.GetEngine();
    // The bots' own random sources, apart from the engine's: the game's draws stay its own.
    engine::Random botRandom(options.seed * 2654435761u + 0x5EEDu);
    engine::Random stepRandom(options.seed * 40503u + 0x57E9u);
    const std::string context = Describe(options);

    std::string error;
    GameplayManager* manager = EnterMatch(game, options, error);
    if (!manager) {
        result.failure = context + ": " + error;
        return result;
    }
    game.matchesPlayed += 1;
    const float start = engine.Now();

    Bot bot1(1, options, botRandom);
    Bot bot2(2, options, botRandom);
    PauseHabit pauser(botRandom);
    const float slack = options.step * (options.jitter ? 1.5f : 1.0f) + 1e-3f;
    MatchInvariants rules(context, slack);
    game.CollectFrameTrace(options.checkInvariants);

    long frame = 0;
    int winner = 0;
    bool over = false;
    while (true) {
        // The scene could be left under the match (a menu button); then it is not finished.
        if (GameplayManager::gameplayManager.Get() != manager) {
            rules.Fail(frame, engine.Now(), "the match scene was left before the end");
            break;
        }
        over = GameOverShown(*manager, winner);
        if (options.checkInvariants) {
            rules.Check(engine, *manager, frame, game.FrameTrace(), over);
        }
        if (over) {
            break;
        }
        if (engine.Now() - start > options.maxGameSeconds) {
            const int score1 = manager->player1 ? manager->player1->playerScore : 0;
            const int score2 = manager->player2 ? manager->player2->playerScore : 0;
            rules.Fail(frame, engine.Now(),
                       "the match did not end within " + Fixed(options.maxGameSeconds, 0) +
                           " s (scores " + std::to_string(score1) + " and " +
                           std::to_string(score2) + ")");
            break;
        }
        bot1.Think(game, *manager);
        if (options.players == 2) {
            bot2.Think(game, *manager);
        }
        pauser.Think(game, *manager);

        float dt = options.step;
        if (options.jitter) {
            dt = options.step * stepRandom.Range(0.5f, 1.5f);
        }
        game.Step(dt);
        ++frame;
        if (observer) {
            observer(engine, BotFrame{frame, engine.Now(), dt});
        }
        if (options.checkInvariants && rules.Failed()) {
            break;
        }
    }
    game.CollectFrameTrace(false);

    result.frames = frame;
    result.gameSeconds = engine.Now() - start;
    result.failure = rules.Failure();
    if (manager == GameplayManager::gameplayManager.Get()) {
        if (manager->player1) {
            result.score1 = manager->player1->playerScore;
        }
        if (manager->player2) {
            result.score2 = manager->player2->playerScore;
            if (auto* ai = manager->player2->GetObject()->GetComponent<PlayerAI>()) {
                result.aiDifficulty = ai->difficulty;
            }
        }
    }
    result.finished = over;
    result.winner = over ? winner : 0;
    return result;
}

} // namespace game::bots
