#pragma once
// One side of an online duel, in lockstep: both devices run the same match from a shared seed
// and apply both players' inputs in the same frames. Each side sends its player's input for
// frame f + d while it runs frame f (d, the input delay, chosen by the side that made the room
// from the round trip it measured), and runs a frame only once it has the other side's input
// for it: a side that lacks it waits, the match clock stopped, rather than running on. Every
// second of frames both sides hash the match state and compare; a difference ends the match.
//
// A session that stays for a rematch (stayForRematch) keeps the room once its match has
// finished: the phase is Over, and either player may ask for another match (AskRematch, a
// Rematch message carrying the finished match's hash). Once both have asked, each side starts
// the next one as it learns of the second ask, from frame 0 with the same hands and seats and
// a seed both derive from the finished match (RematchSeed); the lockstep keeps the two in step
// from there as it does the first match. Leaving, the relay lost or the other player leaving
// closes the result.
//
// The session knows nothing of the game: the match is a DuelPlayer, inputs are bytes.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/duel_link.hpp"
#include "engine/net/duel_message.hpp"

namespace engine::net {

// What the session says once its match has reached its own end.
inline constexpr const char* DuelFinishedWords = "the match is over";

// The most bytes one player's input for one frame may take (the Input message's limit).
inline constexpr size_t DuelMaxInput = 32;

struct DuelSetup {
    uint32_t seed = 0;
    int inputDelay = 2;    // frames
    int hands[2] = {0, 0}; // by seat: 0 made the room (player 1), 1 joined it (player 2)
    int seat = 0;          // this side's
    uint32_t stepMicros = 16667;
};

enum class DuelPhase {
    Connecting,       // to the relay
    WaitingForFriend, // the room is open, its code shown
    Joining,          // a code was sent, no answer yet
    Measuring,        // paired: measuring the round trip, agreeing on the match
    Starting,         // agreed; the first frame is due in a moment
    Playing,
    Over
};

enum class DuelEnd {
    None,
    Finished,       // the match reached its end on both sides
    OpponentLeft,   // the other player left or vanished: this side wins
    Desync,         // the two matches differ (or the other side broke the protocol)
    ConnectionLost, // the relay could not be reached or went away
    Refused,        // the relay refused: a wrong or expired code, a full room, another version
    Left            // this side left
};

// What a side plays: the match itself, stepped by the session.
class DuelPlayer {
  public:
    virtual ~DuelPlayer() = default;
    // Both sides agreed on the match: build it (the same on both).
    virtual void Start(const DuelSetup& setup) = 0;
    // The local player's input since the last call, at most DuelMaxInput bytes; what does not
    // fit stays for the next call.
    virtual std::string TakeLocalInput() = 0;
    // One frame of the match with both players' inputs, by seat; false when an input does not
    // read (the frame is not run).
    virtual bool RunFrame(uint32_t frame, const std::string& seat0, const std::string& seat1) = 0;
    virtual uint64_t StateHash() = 0;
    virtual bool MatchOver() = 0;
    // The match ends otherwise than by its own end (the opponent left: `end` OpponentLeft, and
    // the local player wins; a difference; the relay lost).
    virtual void MatchEnded(DuelEnd end) { (void)end; }
};

struct DuelSessionOptions {
    bool create = true; // make a room (and show its code) or join one
    std::string code;   // the room to join
    int hand = 0;       // the local player's hand
    uint32_t seed = 0;  // the match's seed when this side makes the room; 0: drawn
    float step = 1.0f / 60.0f;
    int pings = 5;            // round trips measured before the match
    int hashEveryFrames = 60; // once a second
    int minDelay = 2;         // frames
    int maxDelay = 30;        // half a second: beyond it the duel is not worth playing
    double slowAfterSeconds = 0.5;
    // Waiting mid-match with nothing at all heard from the relay for this long, the duel is
    // given up as lost: a link that cannot notice a silent relay itself (the browser's
    // WebSocket has no pings of its own) would otherwise wait for ever. Longer than the
    // relay's own time for letting a silent opponent go, so that an opponent who vanished is
    // still an opponent who left.
    double giveUpAfterSeconds = 30.0;
    // Monotonic microseconds; the steady clock when not set (tests set their own).
    std::function<int64_t()> clock;
    // After a finished match the room is kept for a rematch (the one who leaves says so);
    // otherwise the session leaves the room as its match finishes.
    bool stayForRematch = false;
};

class DuelSession {
  public:
    DuelSession(DuelLink& link, DuelPlayer& player, DuelSessionOptions options);

    // One pass of the loop: reads the link, moves the handshake on and runs at most one frame
    // of the match. True when a frame ran.
    bool Tick();
    // The local player leaves (the menu, the window closed): the other side is told. Left
    // from a finished match's result, the duel's end stays Finished.
    void Leave();

    // The result of a finished match, while both players are still in the room: the local
    // player asks for another match (again does nothing). The next match starts once both
    // have asked.
    void AskRematch();
    // A rematch may still be agreed: the match finished, both players are in the room.
    bool RematchOpen() const { return rematchOpen; }
    bool RematchAsked() const { return askedRematch; }
    // The other player asked for the rematch this side has not asked for yet, or has.
    bool FriendAskedRematch() const { return friendAsked; }
    // The relay said the other player left (in the match or in its result).
    bool FriendLeft() const { return peerGone; }
    // The matches of this duel so far: 1 for the first, 2 once a rematch started...
    int MatchNumber() const { return matchNumber; }
    // The seed of the match after one of `seed` that finished with the state `finalHash`: the
    // same on both sides, never 0.
    static uint32_t RematchSeed(uint32_t seed, uint64_t finalHash, int nextMatch);

    DuelPhase Phase() const { return phase; }
    DuelEnd End() const { return end; }
    // What the waiting state or the end says, in words.
    const std::string& Status() const { return status; }
    // What the relay refused with (a wrong or ended code, a full room, another version): set
    // when the duel ended Refused by an Error the relay sent, or by a message of another
    // version (Version); empty otherwise.
    std::optional<DuelError> Refusal() const { return refusal; }
    const std::string& Code() const { return code; }
    int Seat() const { return setup.seat; }
    const DuelSetup& Setup() const { return setup; }
    int InputDelay() const { return setup.inputDelay; }
    uint32_t Frame() const { return frame; }
    // Waiting for the other side's input for longer than slowAfterSeconds.
    bool Slow() const { return slow; }
    // The largest round trip measured before the match, in microseconds.
    int64_t RoundTripMicros() const { return maxRoundTrip; }
    // Frames run, and how many of them had to wait for the other side's input first.
    long FramesRun() const { return framesRun; }
    long FramesThatWaited() const { return framesThatWaited; }
    // How long those waits took, the longest and all together, in microseconds.
    int64_t LongestWaitMicros() const { return longestWait; }
    int64_t WaitedMicros() const { return waitedInAll; }

    // "duel ..." lines: what this side did and saw (not the match: both sides trace that).
    std::function<void(std::string_view)> trace;

    // The input delay for a measured round trip: the other side's input must arrive before
    // its frame is due, with a frame to spare.
    static int ChooseInputDelay(int64_t roundTripMicros, float step, int minDelay, int maxDelay);

  private:
    int64_t Now() const;
    void Say(const std::string& line);
    void Send(DuelType type, uint32_t messageFrame = 0, std::string payload = std::string());
    void OnMessage(const DuelMessage& m);
    void OnPong(const DuelMessage& m);
    void SendPing();
    void Offer();
    void Begin();
    void Finish(DuelEnd how, const std::string& words);
    void CompareHashes(uint32_t at);
    bool Play();
    void OnRematch(const DuelMessage& m);
    void TryRematch();
    void CloseResult(const std::string& words, DuelEnd how = DuelEnd::Finished);

    DuelLink& link;
    DuelPlayer& player;
    DuelSessionOptions options;
    DuelPhase phase = DuelPhase::Connecting;
    DuelEnd end = DuelEnd::None;
    std::string status;
    std::optional<DuelError> refusal;
    std::string code;
    DuelSetup setup;
    bool requested = false;  // Create or Join sent
    bool offered = false;    // the room's maker sent the match's terms
    bool peerGone = false;   // the relay said the other player left
    uint32_t pingSeq = 0;    // the last ping sent
    int64_t pingSentAt = -1; // when; -1: no ping awaits its answer
    int pongs = 0;
    int64_t maxRoundTrip = 0;
    int64_t startAt = 0;
    uint32_t frame = 0;    // the next frame to run
    uint32_t nextSend = 0; // the next frame this side's input goes out for
    std::map<uint32_t, std::string> ours, theirs;
    std::map<uint32_t, uint64_t> ourHashes, theirHashes;
    bool waiting = false;
    int64_t waitingSince = 0;
    int64_t lastHeard = 0; // when the link last brought a message
    bool slow = false;
    long framesRun = 0;
    long framesThatWaited = 0;
    int64_t longestWait = 0;
    int64_t waitedInAll = 0;
    int matchNumber = 1;
    bool rematchOpen = false;
    bool askedRematch = false;
    bool friendAsked = false;
    uint64_t finalHash = 0;    // the finished match's, sent with this side's ask
    uint32_t friendAskFor = 0; // the match the friend's ask named (0: none yet)
    uint64_t friendHash = 0;   // the finished match's hash as the friend's ask carried it
};

const char* DuelPhaseName(DuelPhase phase);
const char* DuelEndName(DuelEnd end);

} // namespace engine::net
