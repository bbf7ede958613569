// The fair turns of the gate, with jobs that only note whose turn came.

#include "http/turn_gate.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace snapveil::service::testing {
namespace {

// turns records, in order, the clients whose turns came. Turns that come later run on the strand
// only when leave polls io, so each leave reports exactly the turns its freed place caused.
class TurnGateTest : public ::testing::Test {
 protected:
  /** Enters a request of the client; a turn taken at once is counted at once, one that comes later when it runs. */
  TurnGate::Admission enter(TurnGate& gate, const std::string& client, const TurnRank& rank = TurnRank::fair()) {
    // The lambda captures client by value because the turn can come long after the reference
    // argument is gone.
    auto admission = gate.enter(client, rank, strand, [this, client] { turns.push_back(client); });
    if (admission.entry == TurnGate::Entry::now) turns.push_back(client);
    return admission;
  }
  std::vector<TurnGate::Entry> enter_all(TurnGate& gate, const std::string& client, int count) {
    std::vector<TurnGate::Entry> entries;
    for (int i = 0; i < count; ++i) entries.push_back(enter(gate, client).entry);
    return entries;
  }
  /** The client gives a turn of the rank back; the turns that came meanwhile. */
  std::vector<std::string> leave(TurnGate& gate, const std::string& client, const TurnRank& rank = TurnRank::fair()) {
    turns.clear();
    gate.leave(client, rank);
    // poll runs every handler that is ready and does not block. restart is needed because the
    // context stops once it runs out of work, and later polls would then run nothing.
    io.poll();
    io.restart();
    return turns;
  }

  boost::asio::io_context io;
  boost::asio::any_io_executor strand = boost::asio::make_strand(io);
  std::vector<std::string> turns;
};

using Entry = TurnGate::Entry;

TEST_F(TurnGateTest, AClientAloneLeavesTheLastPlaceToANewcomerAndFreedPlacesGoToWhoHoldsFewest) {
  // Four places, and a line of up to 64 waiting requests per client (the (1, 2) gate below shows
  // the second number limiting one client's line).
  TurnGate gate(4, 64);
  // flood takes three of the four places; a client alone never gets the last one.
  EXPECT_EQ(enter_all(gate, "flood", 5),
            (std::vector<Entry>{Entry::now, Entry::now, Entry::now, Entry::waiting, Entry::waiting}))
      << "every place but the last";
  EXPECT_EQ(enter(gate, "newcomer").entry, Entry::now) << "the last place, at once";
  EXPECT_EQ(enter(gate, "other").entry, Entry::waiting);
  EXPECT_EQ(enter(gate, "other").entry, Entry::waiting);

  // Both waiters have waited since before; other holds 0 and flood holds 3, so the freed place
  // goes to other. The places now held are flood 2, newcomer 1 and other 1.
  EXPECT_EQ(leave(gate, "flood"), std::vector<std::string>{"other"}) << "the waiting client that holds none";
  // flood now holds 1, newcomer 1 and other 1, with one place free. Every waiter already holds a
  // place, so that last place is not handed out.
  EXPECT_EQ(leave(gate, "flood"), std::vector<std::string>{}) << "the last free place stays for a newcomer";
  // Two places are free and flood and other hold one each. flood waited longer and gets one; the
  // remaining free place is again the last.
  EXPECT_EQ(leave(gate, "newcomer"), std::vector<std::string>{"flood"}) << "one each: the one waiting longest";
  EXPECT_EQ(leave(gate, "other"), std::vector<std::string>{"other"}) << "the one that holds fewest";
  // other holds none after leaving, but it waits for nothing more, so flood, the only waiter, gets
  // the place and holds 3.
  EXPECT_EQ(leave(gate, "other"), std::vector<std::string>{"flood"});
  EXPECT_EQ(enter(gate, "newcomer").entry, Entry::now);
}

TEST_F(TurnGateTest, ClientsThatWaitAtOnceEndUpWithEqualShares) {
  // a takes 8 places, every one but the last. b then takes the last place because it holds none,
  // which gives 8 and 1.
  TurnGate gate(9, 64);
  enter_all(gate, "a", 30);
  enter_all(gate, "b", 30);
  std::map<std::string, int> held;
  for (const auto& client : turns) ++held[client];
  ASSERT_EQ(held, (std::map<std::string, int>{{"a", 8}, {"b", 1}}));
  // Whoever holds more finishes a turn and sends again, as long as both wait.
  for (int round = 0; round < 40; ++round) {
    // Ties go to a. Re-entering right after leaving keeps both clients in line, so every freed
    // place has two claimants.
    const std::string finished = held["a"] >= held["b"] ? "a" : "b";
    --held[finished];
    for (const auto& client : leave(gate, finished)) ++held[client];
    enter(gate, finished);
  }
  EXPECT_LE(std::abs(held["a"] - held["b"]), 1) << held["a"] << " and " << held["b"];
  EXPECT_EQ(held["a"] + held["b"], 8) << "and the last place free";
}

TEST_F(TurnGateTest, AClientWhoseLineIsFullIsRefusedAndAWithdrawnRequestLeavesItsLine) {
  // One place and a line of two per client.
  TurnGate gate(1, 2);
  ASSERT_EQ(enter(gate, "a").entry, Entry::now);
  const auto first = enter(gate, "a");
  EXPECT_EQ(first.entry, Entry::waiting);
  EXPECT_EQ(enter(gate, "a").entry, Entry::waiting);
  EXPECT_EQ(enter(gate, "a").entry, Entry::refused) << "its own line is full";
  EXPECT_EQ(enter(gate, "b").entry, Entry::waiting) << "another client's line is its own";

  // Withdrawing by ticket succeeds only while that request is still in line; the second attempt
  // finds it gone.
  EXPECT_TRUE(gate.withdraw("a", TurnRank::fair(), first.ticket)) << "its deadline came while it waited";
  EXPECT_FALSE(gate.withdraw("a", TurnRank::fair(), first.ticket));
  EXPECT_EQ(enter(gate, "a").entry, Entry::waiting) << "room in the line again";
  EXPECT_EQ(leave(gate, "a"), std::vector<std::string>{"a"}) << "the first request of a still in line came first";
  EXPECT_EQ(leave(gate, "a"), std::vector<std::string>{"b"}) << "both hold none: b came before a's last";
}

// Jobs ahead: the sign-ins of the owner at a known address, and those of an address that signs
// in many accounts, each of which signed in there before.
TEST_F(TurnGateTest, JobsAheadTakeFreedPlacesBeforeTheFairSharesAndShareThemAmongTheirClients) {
  const auto ahead = [](const std::string& account) { return TurnRank::ahead(account); };
  TurnGate gate(2, 3);
  ASSERT_EQ(enter(gate, "flood-1").entry, Entry::now);
  ASSERT_EQ(enter(gate, "flood-2").entry, Entry::now);
  EXPECT_EQ(enter(gate, "flood-3").entry, Entry::waiting);
  for (const char* account : {"a", "b", "c"}) {
    EXPECT_EQ(enter(gate, "many", ahead(account)).entry, Entry::waiting) << "no place is free";
  }
  // Jobs ahead count against the client's own line, so three of them fill a line of three.
  EXPECT_EQ(enter(gate, "many", ahead("d")).entry, Entry::refused) << "its jobs ahead fill its line too";
  EXPECT_EQ(enter(gate, "owner", ahead("owner")).entry, Entry::waiting);

  EXPECT_EQ(leave(gate, "flood-1"), std::vector<std::string>{"many"}) << "ahead of the client that came first";
  EXPECT_EQ(leave(gate, "flood-2"), std::vector<std::string>{"owner"}) << "before many's next: it holds none, many one";
  EXPECT_EQ(leave(gate, "owner", ahead("owner")), std::vector<std::string>{"flood-3"})
      << "the last place only to a client that holds none, ahead or not";
  EXPECT_EQ(leave(gate, "flood-3"), std::vector<std::string>{}) << "the last place stays free";
  // After flood-3 leaves, only many holds a place, and the owner, holding none, may take the last
  // one.
  EXPECT_EQ(enter(gate, "owner", ahead("owner")).entry, Entry::now) << "for the owner, at once";
  const auto withdrawn = enter(gate, "owner", ahead("owner"));
  EXPECT_TRUE(gate.withdraw("owner", ahead("owner"), withdrawn.ticket))
      << "a job ahead leaves its line at its deadline";
  // The withdrawn job no longer waits. The freed place finds only many waiting, and many holds
  // one, so the last place stays free.
  EXPECT_EQ(leave(gate, "owner", ahead("owner")), std::vector<std::string>{});
  EXPECT_EQ(leave(gate, "many", ahead("a")), std::vector<std::string>{"many"})
      << "alone, it holds every place but the last";
  EXPECT_EQ(enter(gate, "newcomer").entry, Entry::now) << "however many of its jobs ahead wait";
}

// One account signing in from many clients, each of which it signed in from before, against the
// owner of another account, whose client holds a place already.
TEST_F(TurnGateTest, JobsAheadShareThePlacesAmongTheirAccountsBeforeTheirClients) {
  const TurnRank flood = TurnRank::ahead("flood");
  const TurnRank owner = TurnRank::ahead("owner");
  TurnGate gate(4, 64);
  ASSERT_EQ(enter(gate, "home").entry, Entry::now) << "the owner's client, at other work";
  // flood-1 and flood-2 each hold none as clients, so both get a place under the flood account;
  // three places are then taken.
  ASSERT_EQ(enter(gate, "flood-1", flood).entry, Entry::now);
  ASSERT_EQ(enter(gate, "flood-2", flood).entry, Entry::now);
  for (const char* client : {"flood-3", "flood-4", "flood-5"}) {
    EXPECT_EQ(enter(gate, client, flood).entry, Entry::waiting) << "the last place, and the account holds some";
  }
  EXPECT_EQ(enter(gate, "home", owner).entry, Entry::waiting) << "the last place, and its client holds one";

  // Two places are free. The owner account holds none while flood holds one, so home's owner job
  // goes first; home then holds two places.
  EXPECT_EQ(leave(gate, "flood-1", flood), std::vector<std::string>{"home"})
      << "its account holds none, though its client holds one and the others none";
  EXPECT_EQ(leave(gate, "flood-2", flood), std::vector<std::string>{"flood-3"}) << "the account's longest waiting";
  EXPECT_EQ(enter(gate, "newcomer").entry, Entry::now) << "the last place, however many of the account's clients wait";
  EXPECT_EQ(leave(gate, "newcomer"), std::vector<std::string>{}) << "kept for a newcomer";
  // With home's owner job gone, two places are free. flood-4, the account's longest-waiting
  // request, takes one, and the remaining place is the last.
  EXPECT_EQ(leave(gate, "home", owner), std::vector<std::string>{"flood-4"});
  EXPECT_EQ(leave(gate, "home"), std::vector<std::string>{"flood-5"})
      << "the account may hold every place but the last";
  EXPECT_EQ(enter(gate, "newcomer").entry, Entry::now);
}

}  // namespace
}  // namespace snapveil::service::testing
