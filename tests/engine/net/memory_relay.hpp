#pragma once
// A duel relay kept in memory for the tests of the duel's two sides: it pairs the two links in
// one room and passes messages on like the real relay, each one a set number of ticks late,
// with a clock stepped by hand.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/net/duel_link.hpp"
#include "engine/net/duel_message.hpp"

namespace engine::net::duel_test {

inline const std::string RoomCode = "K7RM2Q";

class MemoryRelay;

class MemoryLink : public DuelLink {
  public:
    MemoryLink(MemoryRelay& relay, int side) : relay(relay), side(side) {}
    void Service(int) override {}
    bool Send(const std::string& bytes) override;
    bool Receive(std::string& bytes) override {
        if (inbox.empty()) {
            return false;
        }
        bytes = inbox.front();
        inbox.pop_front();
        return true;
    }
    State GetState() const override { return state; }
    std::string CloseReason() const override {
        return state == State::Closed ? "the test cut the line" : "";
    }

    MemoryRelay& relay;
    int side;
    State state = State::Open;
    std::deque<std::string> inbox;
};

// Pairs the two links in one room and passes messages on like the real relay, each one
// `latency` ticks late; `held[i]` keeps what side i sends until it is let go.
class MemoryRelay {
  public:
    MemoryRelay() : links{MemoryLink(*this, 0), MemoryLink(*this, 1)} {}

    void FromClient(int side, const std::string& bytes) {
        DuelMessage m;
        ASSERT_EQ(ParseDuelMessage(bytes, m).status, DuelParse::Ok);
        switch (m.type) {
        case DuelType::Create:
            Reply(side, DuelType::Created, RoomCode);
            return;
        case DuelType::Join:
            if (m.code != RoomCode) {
                Deliver(side, EncodeDuelError(DuelError::UnknownCode,
                                              "there is no duel with the code " + m.code));
                return;
            }
            Reply(0, DuelType::Paired, RoomCode, std::string(1, '\0'));
            Reply(1, DuelType::Paired, RoomCode, std::string(1, '\1'));
            return;
        case DuelType::StateHash:
            if (echoHashes) {
                // Each side is told its own hash as the other's: the two never differ.
                queue.push_back({tick + latency, side, side, bytes});
                return;
            }
            break;
        case DuelType::Leave: {
            // Told after everything the leaver sent before, as a relay passes things on.
            DuelMessage left;
            left.type = DuelType::PeerLeft;
            left.code = RoomCode;
            queue.push_back({tick + latency, 1 - side, side, EncodeDuelMessage(left)});
            return;
        }
        default:
            break;
        }
        sent[side] += 1;
        queue.push_back({tick + latency, 1 - side, side, bytes});
    }

    // One tick: what is due is delivered, unless its sender is held.
    void Advance() {
        tick += 1;
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->due <= tick && !held[it->from]) {
                Deliver(it->to, it->bytes);
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Reply(int side, DuelType type, const std::string& code, std::string payload = "") {
        DuelMessage m;
        m.type = type;
        m.code = code;
        m.payload = std::move(payload);
        Deliver(side, EncodeDuelMessage(m));
    }
    void Deliver(int side, const std::string& bytes) {
        if (links[side].state == DuelLink::State::Open) {
            links[side].inbox.push_back(bytes);
        }
    }

    struct Pending {
        long due;
        int to, from;
        std::string bytes;
    };
    MemoryLink links[2];
    std::vector<Pending> queue;
    long tick = 0;
    int latency = 0;
    bool held[2] = {false, false};
    // A side's state hashes come back to it instead of going to the other (for a side whose
    // other side plays no real match).
    bool echoHashes = false;
    long sent[2] = {0, 0};
};

inline bool MemoryLink::Send(const std::string& bytes) {
    if (state != State::Open) {
        return false;
    }
    relay.FromClient(side, bytes);
    return true;
}

} // namespace engine::net::duel_test
