/*
 * Plays a two-player match in lockstep over the relay: both devices run the same frames from the
 * same inputs and compare state hashes. Tick drives it all: it services the link, feeds received
 * messages to OnMessage and then acts on the phase. The maker creates the room, measures the round
 * trip and offers seed and input delay; the joiner accepts, and Begin starts both sides. Play
 * sends local input ahead of time and runs a frame once the other side's input for it is there.
 * Finish ends a match, keeping the room if a rematch is possible, and TryRematch then leads back
 * to Begin.
 */
#include "engine/net/duel_session.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace engine::net {

namespace {

// The Setup payloads: the room's maker offers the match, the one who joined accepts it.
constexpr uint8_t SetupOffer = 1;  // seed u32, delay u8, maker's hand u8, step µs u32, rtt µs u32
constexpr uint8_t SetupAccept = 2; // joiner's hand u8
// Kind, seed, delay, hand, step and round trip take 15 bytes and start at offsets 0, 1, 5, 6, 7
// and 11. Offer writes them in this order and OnMessage reads them at these offsets, so the two
// must change together.
constexpr size_t OfferSize = 1 + 4 + 1 + 1 + 4 + 4;
constexpr size_t AcceptSize = 2;
// A hand travels as one byte in the set-up.
constexpr int MaxHand = 255;

// Lowest byte first, whatever the machine's own order: 513 becomes the bytes 1, 2, 0, 0.
void PutU32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b += static_cast<char>((v >> (8 * i)) & 0xff);
    }
}

// Reads from the highest byte down, shifting as it goes. The cast to uint8_t is needed where char
// is signed, or a byte of 0x80 and above would spread ones over the upper bits. The caller makes
// sure that four bytes are there.
uint32_t GetU32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    }
    return v;
}

void PutU64(std::string& b, uint64_t v) {
    PutU32(b, static_cast<uint32_t>(v));
    PutU32(b, static_cast<uint32_t>(v >> 32));
}

uint64_t GetU64(const std::string& b, size_t at) {
    return static_cast<uint64_t>(GetU32(b, at)) | static_cast<uint64_t>(GetU32(b, at + 4)) << 32;
}

std::string Millis(int64_t micros) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(micros) / 1000.0);
    return text;
}

// Always 16 digits with leading zeros, so that hashes in the traces of two devices can be compared
// by eye.
std::string Hex(uint64_t v) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

const char* DuelPhaseName(DuelPhase phase) {
    switch (phase) {
    case DuelPhase::Connecting:
        return "connecting";
    case DuelPhase::WaitingForFriend:
        return "waiting for the friend";
    case DuelPhase::Joining:
        return "joining";
    case DuelPhase::Measuring:
        return "measuring";
    case DuelPhase::Starting:
        return "starting";
    case DuelPhase::Playing:
        return "playing";
    case DuelPhase::Over:
        return "over";
    }
    return "?";
}

const char* DuelEndName(DuelEnd end) {
    switch (end) {
    case DuelEnd::None:
        return "none";
    case DuelEnd::Finished:
        return "finished";
    case DuelEnd::OpponentLeft:
        return "opponent left";
    case DuelEnd::Desync:
        return "desync";
    case DuelEnd::ConnectionLost:
        return "connection lost";
    case DuelEnd::Refused:
        return "refused";
    case DuelEnd::Left:
        return "left";
    }
    return "?";
}

int DuelSession::ChooseInputDelay(int64_t roundTripMicros, float step, int minDelay, int maxDelay) {
    const double stepMicros = static_cast<double>(step) * 1e6;
    // The other side's input for frame f leaves it as it runs frame f - d and needs half a
    // round trip to arrive; one more frame covers the tick it lands in, one more the jitter
    // the few measured trips did not show.
    const double oneWay = static_cast<double>(std::max<int64_t>(0, roundTripMicros)) / 2.0;
    const int d = static_cast<int>(std::ceil(oneWay / stepMicros)) + 2;
    return std::clamp(d, minDelay, maxDelay);
}

DuelSession::DuelSession(DuelLink& link, DuelPlayer& player, DuelSessionOptions o)
    : link(link), player(player), options(std::move(o)) {
    // Written as a negation so that NaN is caught as well as zero and negative steps. The
    // giving-up test below is written the same way.
    if (!(options.step > 0) || options.step > 0.25f) {
        options.step = 1.0f / 60.0f;
    }
    options.hashEveryFrames = std::max(1, options.hashEveryFrames);
    if (!(options.giveUpAfterSeconds > options.slowAfterSeconds)) {
        options.giveUpAfterSeconds = 30.0;
    }
    // At least one frame of delay, since the joiner refuses an offer with less; the maximum is
    // then raised to the minimum if needed, because std::clamp requires ordered limits.
    options.minDelay = std::max(1, options.minDelay);
    options.maxDelay = std::max(options.minDelay, options.maxDelay);
    // The step is compared between the devices as whole microseconds: 1/60 s is 16667. Each side
    // computes its own, and the joiner refuses an offer whose value differs.
    setup.stepMicros = static_cast<uint32_t>(std::lround(static_cast<double>(options.step) * 1e6));
    // The maker is seat 0 and the joiner seat 1 on both devices. Only the own hand is known here;
    // the other one arrives with the set-up.
    setup.hands[options.create ? 0 : 1] = std::clamp(options.hand, 0, MaxHand);
    setup.seat = options.create ? 0 : 1;
    // A code is read aloud and typed on phones: small letters are the same code.
    for (char& c : options.code) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    status = "connecting";
}

// Microseconds from the given clock or the steady one. Only differences are used, so the starting
// point does not matter, but all the session's times must come from here.
int64_t DuelSession::Now() const {
    if (options.clock) {
        return options.clock();
    }
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void DuelSession::Say(const std::string& line) {
    if (trace) {
        trace("duel " + line);
    }
}

// Uses the current room code, which is empty before a room is known, as Create needs. A message
// that cannot be encoded comes back empty and is not sent.
void DuelSession::Send(DuelType type, uint32_t messageFrame, std::string payload) {
    DuelMessage m;
    m.type = type;
    m.code = code;
    m.frame = messageFrame;
    m.payload = std::move(payload);
    const std::string bytes = EncodeDuelMessage(m);
    if (!bytes.empty()) {
        link.Send(bytes);
    }
}

// Ends the match once: the phase changes first, so a second call does nothing and the first reason
// stands. Depending on how it ended, the room is kept for a rematch or left with a Leave.
void DuelSession::Finish(DuelEnd how, const std::string& words) {
    if (phase == DuelPhase::Over) {
        return;
    }
    const bool wasPlaying = phase == DuelPhase::Playing;
    phase = DuelPhase::Over;
    end = how;
    status = words;
    slow = false;
    if (wasPlaying) {
        Say("waits: " + std::to_string(framesThatWaited) + " of " + std::to_string(framesRun) +
            " frames, longest " + Millis(longestWait) + ", " + Millis(waitedInAll) + " in all");
    }
    Say("over: " + words);
    // A Leave makes sense only with an open link, a known room and a friend still in it.
    const bool open = link.GetState() == DuelLink::State::Open && !code.empty() && !peerGone;
    if (open && how == DuelEnd::Finished && options.stayForRematch) {
        // The room is kept: the result may become the next match.
        rematchOpen = true;
        // The final hash is taken now, from the state the match ended in, because the rematch
        // compares it with the friend's and derives the next seed from it.
        finalHash = player.StateHash();
        Say("result: match " + std::to_string(matchNumber) + " ended with state " + Hex(finalHash));
        // The friend may have asked while this side was still playing; that request was only
        // stored and is checked here. The next match cannot start yet, since AskRematch requires
        // the phase Over.
        TryRematch();
    } else if (open && how != DuelEnd::Refused) {
        Send(DuelType::Leave);
    }
    // The player object is told only of a match that was cut short; a finished one it reported
    // itself through MatchOver.
    if (wasPlaying && how != DuelEnd::Finished) {
        player.MatchEnded(how);
    }
}

// Gives up the chance of a rematch after a finished match and leaves the room. It does nothing
// when no rematch is open, so it can be called more than once, and Finish would not serve here
// because the phase is already Over.
void DuelSession::CloseResult(const std::string& words, DuelEnd how) {
    if (!rematchOpen) {
        return;
    }
    rematchOpen = false;
    end = how;
    status = words;
    Say("over: " + words);
    if (link.GetState() == DuelLink::State::Open && !peerGone) {
        Send(DuelType::Leave);
    }
}

void DuelSession::Leave() {
    if (phase == DuelPhase::Over) {
        CloseResult("you left the duel");
        return;
    }
    Finish(DuelEnd::Left, "you left the duel");
}

// Both sides compute the next seed themselves, without another message. They get the same one
// because TryRematch has checked that the hashes agree, and the seed and match number are shared
// already. Zero is skipped, as Offer takes a zero seed to mean that none was chosen.
uint32_t DuelSession::RematchSeed(uint32_t seed, uint64_t hash, int nextMatch) {
    // splitmix64 over the finished match's seed, its last state and the match's number.
    uint64_t z = (static_cast<uint64_t>(seed) << 32 | static_cast<uint32_t>(nextMatch)) ^ hash;
    for (;;) {
        z += 0x9e3779b97f4a7c15ull;
        uint64_t x = z;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        x ^= x >> 31;
        const auto next = static_cast<uint32_t>(x ^ (x >> 32));
        if (next != 0) {
            return next;
        }
    }
}

// Sends the request once per result, naming the next match and the final hash. If the friend asked
// first, TryRematch starts the match right here.
void DuelSession::AskRematch() {
    if (phase != DuelPhase::Over || !rematchOpen || askedRematch) {
        return;
    }
    askedRematch = true;
    std::string payload;
    PutU64(payload, finalHash);
    Send(DuelType::Rematch, static_cast<uint32_t>(matchNumber + 1), payload);
    Say("asks for a rematch (match " + std::to_string(matchNumber + 1) + ")");
    TryRematch();
}

void DuelSession::OnRematch(const DuelMessage& m) {
    const bool inResult = phase == DuelPhase::Over && rematchOpen;
    if (phase != DuelPhase::Playing && !inResult) {
        return; // the duel is over for good: nothing more is agreed
    }
    // The friend may ask while this side still plays the match's last frames.
    if (m.frame != static_cast<uint32_t>(matchNumber + 1) || friendAskFor != 0) {
        const std::string words = "the other side asked for match " + std::to_string(m.frame) +
                                  " in match " + std::to_string(matchNumber);
        if (inResult) {
            CloseResult(words, DuelEnd::Desync);
        } else {
            Finish(DuelEnd::Desync, words);
        }
        return;
    }
    friendAskFor = m.frame;
    friendHash = GetU64(m.payload, 0);
    // During play the request is just kept: there is no final hash yet to compare it with.
    if (inResult) {
        TryRematch();
    }
}

// Called after each event that may complete the agreement: the end of the match, the friend's
// request and this side's own. The next match begins only when both have asked and the final
// hashes agree.
void DuelSession::TryRematch() {
    if (!rematchOpen || friendAskFor == 0) {
        return;
    }
    // The flag makes the hash check and its trace line happen once, although this method runs
    // again when this side asks.
    if (!friendAsked) {
        if (friendHash != finalHash) {
            Say("the match ended differently: ours " + Hex(finalHash) + ", theirs " +
                Hex(friendHash));
            CloseResult("the two devices did not end the match the same way; no rematch",
                        DuelEnd::Desync);
            return;
        }
        friendAsked = true;
        Say("the friend asks for a rematch");
    }
    if (!askedRematch) {
        return;
    }
    // Both asked: the next match, from its frame 0, on both sides.
    matchNumber += 1;
    // The number is raised first, because the seed depends on the new one. The hash is that of the
    // match just finished.
    setup.seed = RematchSeed(setup.seed, finalHash, matchNumber);
    rematchOpen = false;
    askedRematch = false;
    friendAsked = false;
    friendAskFor = 0;
    // Inputs and hashes are stored by frame number and the next match counts from 0 again, so
    // leftovers would be taken for its own.
    ours.clear();
    theirs.clear();
    ourHashes.clear();
    theirHashes.clear();
    waiting = false;
    slow = false;
    end = DuelEnd::None;
    Say("rematch: match " + std::to_string(matchNumber));
    Begin();
}

// One ping is under way at a time. Its sequence number and its sending time, carried as payload,
// let OnPong recognise the answer.
void DuelSession::SendPing() {
    pingSeq += 1;
    pingSentAt = Now();
    std::string payload;
    PutU64(payload, static_cast<uint64_t>(pingSentAt));
    Send(DuelType::Ping, pingSeq, payload);
}

void DuelSession::OnPong(const DuelMessage& m) {
    if (pingSentAt < 0 || m.frame != pingSeq || m.payload.size() != 8 ||
        GetU64(m.payload, 0) != static_cast<uint64_t>(pingSentAt)) {
        return; // an old or stray answer
    }
    const int64_t rtt = Now() - pingSentAt;
    // -1 means that no ping is outstanding, so a repeated answer is ignored.
    pingSentAt = -1;
    if (phase != DuelPhase::Measuring) {
        return;
    }
    // The largest trip is kept, not the average: a delay that is too short makes the match stall
    // whenever a packet is as slow as that one.
    maxRoundTrip = std::max(maxRoundTrip, rtt);
    pongs += 1;
    if (!options.create) {
        return; // the maker measures for both
    }
    // The first ping is sent on pairing, whatever the option says, so at least one trip is
    // measured before the offer.
    if (pongs < options.pings) {
        SendPing();
    } else {
        Offer();
    }
}

// Fixes the terms of the match and sends them, once. The maker then stays in Measuring until the
// accept arrives and only then begins.
void DuelSession::Offer() {
    if (offered) {
        return;
    }
    offered = true;
    uint32_t seed = options.seed;
    // A zero seed in the options means to pick one at random; the loop draws again if the draw is
    // zero too.
    while (seed == 0) {
        seed = std::random_device{}();
    }
    setup.seed = seed;
    setup.inputDelay =
        ChooseInputDelay(maxRoundTrip, options.step, options.minDelay, options.maxDelay);
    std::string payload;
    payload += static_cast<char>(SetupOffer);
    PutU32(payload, setup.seed);
    payload += static_cast<char>(setup.inputDelay);
    payload += static_cast<char>(setup.hands[0]);
    PutU32(payload, setup.stepMicros);
    PutU32(payload, static_cast<uint32_t>(std::min<int64_t>(maxRoundTrip, UINT32_MAX)));
    Send(DuelType::Setup, 0, payload);
    Say("round trip " + Millis(maxRoundTrip) + " (largest of " + std::to_string(pongs) +
        "), input delay " + std::to_string(setup.inputDelay) + " frames");
}

// Starts a match, first or rematch, from frame 0. It leaves the stored inputs alone on purpose: a
// joiner in Starting may already have received inputs from the maker, who began a little earlier.
void DuelSession::Begin() {
    phase = DuelPhase::Playing;
    status = "playing";
    frame = 0;
    // The first d frames have no input on either side: nobody could have sent one in time.
    nextSend = static_cast<uint32_t>(setup.inputDelay);
    Say("start: seed " + std::to_string(setup.seed) + ", hands " + std::to_string(setup.hands[0]) +
        " and " + std::to_string(setup.hands[1]) + ", seat " + std::to_string(setup.seat) +
        ", input delay " + std::to_string(setup.inputDelay) + " frames");
    player.Start(setup);
}

// Messages that do not fit the current phase are mostly ignored, since they can be late; those
// that show the two sides disagreeing end the duel.
void DuelSession::OnMessage(const DuelMessage& m) {
    switch (m.type) {
    case DuelType::Created:
        if (phase == DuelPhase::Connecting && options.create) {
            code = m.code;
            phase = DuelPhase::WaitingForFriend;
            status = "waiting for the friend: code " + code;
            Say("code " + code);
        }
        return;
    case DuelType::Paired:
        if ((phase == DuelPhase::WaitingForFriend || phase == DuelPhase::Joining) &&
            m.payload.size() == 1) {
            code = m.code;
            phase = DuelPhase::Measuring;
            status = "connecting";
            Say("paired in " + code + ", seat " + std::to_string(setup.seat));
            if (options.create) {
                SendPing();
            }
        }
        return;
    case DuelType::PeerLeft:
        // While playing this is only noted. Play ends the duel when it reaches a frame for which
        // no input was received.
        peerGone = true;
        Say("the relay says the opponent left");
        if (phase == DuelPhase::Over) {
            // A finished match stays finished: only the rematch is off and the status changes, and
            // no Leave is sent to a room that has closed.
            rematchOpen = false;
            status = "your friend left";
            return;
        }
        if (phase != DuelPhase::Playing) {
            Finish(DuelEnd::OpponentLeft, "the opponent left");
        }
        // While playing, what the opponent sent before leaving is still played out: the match
        // may well have ended on their side already.
        return;
    case DuelType::Error: {
        DuelError error{};
        std::string words;
        const bool read = ReadDuelError(m, error, words);
        if (!read) {
            words = "the relay refused without saying why";
        }
        if (phase == DuelPhase::Over) {
            CloseResult(words);
            return;
        }
        if (error == DuelError::NotInRoom && phase == DuelPhase::Playing) {
            // A message that crossed the opponent's leaving: the PeerLeft says the rest.
            return;
        }
        const bool beforeMatch = phase != DuelPhase::Playing;
        if (beforeMatch && read) {
            refusal = error;
        }
        Finish(beforeMatch ? DuelEnd::Refused : DuelEnd::ConnectionLost, words);
        return;
    }
    case DuelType::Ping:
        Send(DuelType::Pong, m.frame, m.payload);
        return;
    case DuelType::Pong:
        OnPong(m);
        return;
    case DuelType::Setup:
        if (phase != DuelPhase::Measuring) {
            return;
        }
        if (!options.create && m.payload.size() == OfferSize &&
            static_cast<uint8_t>(m.payload[0]) == SetupOffer) {
            setup.seed = GetU32(m.payload, 1);
            setup.inputDelay = static_cast<uint8_t>(m.payload[5]);
            setup.hands[0] = static_cast<uint8_t>(m.payload[6]);
            const uint32_t stepMicros = GetU32(m.payload, 7);
            maxRoundTrip = GetU32(m.payload, 11);
            // The hashes could not agree if the two sides advanced by different steps, and the
            // delay must lie within what this side accepts. This is checked before accepting,
            // while no frame has been run.
            if (stepMicros != setup.stepMicros || setup.inputDelay < 1 ||
                setup.inputDelay > options.maxDelay) {
                Finish(DuelEnd::Desync, "the other side plays another frame step or delay");
                return;
            }
            std::string accept;
            accept += static_cast<char>(SetupAccept);
            accept += static_cast<char>(setup.hands[1]);
            Send(DuelType::Setup, 0, accept);
            // The maker starts when this answer reaches it, half a round trip from now.
            phase = DuelPhase::Starting;
            // With a round trip of 80 ms the joiner waits 40 ms, about the time its accept takes
            // to reach the maker, so that both start at nearly the same moment.
            startAt = Now() + maxRoundTrip / 2;
            Say("offer taken: round trip " + Millis(maxRoundTrip) + ", input delay " +
                std::to_string(setup.inputDelay) + " frames");
        } else if (options.create && offered && m.payload.size() == AcceptSize &&
                   static_cast<uint8_t>(m.payload[0]) == SetupAccept) {
            setup.hands[1] = static_cast<uint8_t>(m.payload[1]);
            Begin();
        } else {
            Finish(DuelEnd::Desync, "the other side sent a set-up this side does not read");
        }
        return;
    case DuelType::Input: {
        // Starting is allowed too: the maker plays as soon as it has the accept, and its first
        // inputs can arrive before startAt.
        if (phase != DuelPhase::Playing && phase != DuelPhase::Starting) {
            return;
        }
        // The other side can be at most d + 1 frames ahead and sends d ahead of its own.
        const uint32_t window = static_cast<uint32_t>(2 * setup.inputDelay + 2);
        // With a delay of 3 the window is 8, so at frame 10 inputs for 10 to 18 are taken. An
        // earlier frame has already been run, and a second input for the same frame could
        // contradict the first; neither can happen in step, so the duel ends.
        if (m.frame < frame || m.frame > frame + window || theirs.count(m.frame) != 0 ||
            m.payload.size() > DuelMaxInput) {
            Finish(DuelEnd::Desync, "the opponent sent an input for frame " +
                                        std::to_string(m.frame) + " at frame " +
                                        std::to_string(frame));
            return;
        }
        theirs.emplace(m.frame, m.payload);
        return;
    }
    case DuelType::Rematch:
        OnRematch(m);
        return;
    case DuelType::StateHash:
        if (phase == DuelPhase::Playing && m.payload.size() == 8) {
            // Either side may be ahead, so a hash waits here until the other one for that frame
            // exists; Play calls the same comparison from its side.
            theirHashes[m.frame] = GetU64(m.payload, 0);
            CompareHashes(m.frame);
        }
        return;
    default:
        return;
    }
}

// Compares the two hashes of a frame once both are known, in whichever order they came. A
// difference means that the simulations have parted and cannot be joined again, so the match is
// stopped.
void DuelSession::CompareHashes(uint32_t at) {
    auto a = ourHashes.find(at);
    auto b = theirHashes.find(at);
    if (a == ourHashes.end() || b == theirHashes.end()) {
        return;
    }
    if (a->second != b->second) {
        Say("state differs at frame " + std::to_string(at) + ": ours " + Hex(a->second) +
            ", theirs " + Hex(b->second));
        Finish(DuelEnd::Desync, "the two devices no longer show the same match (frame " +
                                    std::to_string(at) + "); the duel is stopped");
        return;
    }
    // Drops the matching pair and everything before it, which keeps both maps short.
    ourHashes.erase(ourHashes.begin(), std::next(a));
    theirHashes.erase(theirHashes.begin(), std::next(b));
}

// Tries to run one frame and returns true if it ran, even when the match ended with it. While the
// opponent's input is missing it returns false and the frame number stays, to be tried again on
// the next tick.
bool DuelSession::Play() {
    // Sends one input per frame, not one per tick: at frame 0 with a delay of 3 it sends for 3 and
    // nextSend becomes 4, so waiting ticks send nothing until frame 1 is reached.
    if (nextSend <= frame + static_cast<uint32_t>(setup.inputDelay)) {
        std::string input = player.TakeLocalInput();
        if (input.size() > DuelMaxInput) {
            input.resize(DuelMaxInput);
        }
        Send(DuelType::Input, nextSend, input);
        // The own input is kept until its frame comes, so that it takes effect on this device at
        // the same frame as on the other.
        ours.emplace(nextSend, std::move(input));
        nextSend += 1;
    }
    const bool early = frame < static_cast<uint32_t>(setup.inputDelay);
    auto mine = ours.find(frame);
    auto other = theirs.find(frame);
    if (!early && other == theirs.end()) {
        const int64_t now = Now();
        if (!waiting) {
            waiting = true;
            waitingSince = now;
        }
        // The end of the room or link is looked at only when an input is missing, so that
        // everything that arrived before it is still played.
        if (peerGone) {
            Finish(DuelEnd::OpponentLeft, "the opponent left");
        } else if (link.GetState() == DuelLink::State::Closed) {
            Finish(DuelEnd::ConnectionLost,
                   "the connection to the duel relay was lost: " + link.CloseReason());
        } else if (static_cast<double>(now - std::max(waitingSince, lastHeard)) / 1e6 >=
                   options.giveUpAfterSeconds) {
            char words[96];
            std::snprintf(words, sizeof words,
                          "the connection to the duel relay was lost: nothing came for %.0f s",
                          options.giveUpAfterSeconds);
            Finish(DuelEnd::ConnectionLost, words);
        } else if (!slow &&
                   static_cast<double>(now - waitingSince) / 1e6 >= options.slowAfterSeconds) {
            slow = true;
            status = "slow connection: waiting for the opponent";
            Say("waiting for the opponent's input for frame " + std::to_string(frame));
        }
        return false;
    }
    static const std::string none;
    const std::string& local = mine != ours.end() ? mine->second : none;
    const std::string& remote = other != theirs.end() ? other->second : none;
    // Seat 0's input goes first on both devices. Passing local before remote on each would give
    // the two simulations swapped inputs.
    const bool ran = setup.seat == 0 ? player.RunFrame(frame, local, remote)
                                     : player.RunFrame(frame, remote, local);
    if (!ran) {
        Finish(DuelEnd::Desync, "an input for frame " + std::to_string(frame) +
                                    " does not read; the duel is stopped");
        return false;
    }
    if (waiting) {
        const int64_t waited = Now() - waitingSince;
        framesThatWaited += 1;
        waitedInAll += waited;
        longestWait = std::max(longestWait, waited);
        waiting = false;
        if (slow) {
            slow = false;
            status = "playing";
            Say("the opponent's input for frame " + std::to_string(frame) + " came after " +
                Millis(waited));
        }
    }
    framesRun += 1;
    if (mine != ours.end()) {
        ours.erase(mine);
    }
    if (other != theirs.end()) {
        theirs.erase(other);
    }
    frame += 1;
    // The frame number has been raised already, so a hash labelled 60 is the state after frames 0
    // to 59, on both sides alike.
    if (frame % static_cast<uint32_t>(options.hashEveryFrames) == 0) {
        const uint64_t hash = player.StateHash();
        std::string payload;
        PutU64(payload, hash);
        Send(DuelType::StateHash, frame, payload);
        ourHashes[frame] = hash;
        CompareHashes(frame);
        // The comparison may have ended the match. Returning here keeps MatchOver from being asked
        // about it, and the result is true because the frame did run.
        if (phase != DuelPhase::Playing) {
            return true;
        }
    }
    if (player.MatchOver()) {
        Finish(DuelEnd::Finished, DuelFinishedWords);
    }
    return true;
}

// To be called repeatedly by the owner; returns true when a match frame was run. All received
// messages are handled before the phase is acted on, so Play sees the newest inputs.
bool DuelSession::Tick() {
    link.Service(0);
    std::string bytes;
    // After the end, messages are read only while a rematch is open. The phase is tested again for
    // each message, because any of them can end the duel.
    while ((phase != DuelPhase::Over || rematchOpen) && link.Receive(bytes)) {
        lastHeard = Now();
        DuelMessage m;
        const DuelParseResult parsed = ParseDuelMessage(bytes, m);
        // An unreadable message after the result closes only the rematch, as Finish does nothing
        // once the phase is Over.
        if (parsed.status != DuelParse::Ok && phase == DuelPhase::Over) {
            CloseResult("the relay sent what this version does not read: " + parsed.reason);
            break;
        }
        if (parsed.status != DuelParse::Ok) {
            if (parsed.status == DuelParse::OtherVersion && phase != DuelPhase::Playing) {
                refusal = DuelError::Version;
            }
            Finish(phase == DuelPhase::Playing ? DuelEnd::Desync : DuelEnd::Refused,
                   "the relay sent what this version does not read: " + parsed.reason);
            break;
        }
        OnMessage(m);
    }
    switch (phase) {
    case DuelPhase::Over:
        if (rematchOpen && link.GetState() == DuelLink::State::Closed) {
            const std::string why = link.CloseReason();
            CloseResult("the connection to the duel relay was lost" +
                        (why.empty() ? std::string() : ": " + why));
        }
        return false;
    case DuelPhase::Connecting:
        // The request is sent once, as soon as the link is open. An ill-formed code is refused
        // here without asking the relay.
        if (link.GetState() == DuelLink::State::Open && !requested) {
            requested = true;
            if (options.create) {
                Send(DuelType::Create);
            } else if (!IsValidDuelCode(options.code)) {
                Finish(DuelEnd::Refused, "\"" + options.code +
                                             "\" is not a duel code: six letters and digits, "
                                             "like K7RM2Q");
                return false;
            } else {
                // The code must be set before Send, which puts it into the Join message.
                code = options.code;
                phase = DuelPhase::Joining;
                status = "joining " + code;
                Send(DuelType::Join);
            }
        }
        break;
    case DuelPhase::Starting:
        if (Now() >= startAt) {
            Begin();
        }
        break;
    case DuelPhase::Playing:
        return Play();
    default:
        break;
    }
    // A closed link ends the phases before the match here. Playing has returned above, since Play
    // may still have inputs to run.
    if (phase != DuelPhase::Over && phase != DuelPhase::Playing &&
        link.GetState() == DuelLink::State::Closed) {
        const std::string why = link.CloseReason();
        Finish(DuelEnd::ConnectionLost,
               "cannot reach the duel relay" + (why.empty() ? std::string() : ": " + why));
    }
    return false;
}

} // namespace engine::net
