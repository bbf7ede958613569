// The addresses a node knows accounts signed in from before it asks the database: a sign-in
// from one takes its first turn of the database ahead of the others, on both back ends.

#include "accounts/known_addresses.h"
#include "served_program.h"
#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

class KnownAddressesTest : public ServiceTest {
 protected:
  /** The turn that a sign-in of the member from the address takes first. */
  TurnRank first_turn(const Member& member, const std::string& from) {
    auto steps = sign_in_with_password(*context, member.account.email, member.password, {from, "test-correlation"});
    return steps.done() ? TurnRank::fair() : steps.following().rank;
  }
};

TEST_P(KnownAddressesTest, ASignInFromAKnownAddressGoesAheadFromItsFirstTurn) {
  const std::int64_t known_seconds = ThrottleLimits{}.known_address_seconds;
  const Member here = add_account("signed-in-here", "user", false);
  const Member elsewhere = add_account("signed-in-elsewhere", "user", false);
  // Another node's sign-in, before this node starts.
  query_rows(*database, "INSERT INTO sign_in_addresses (account_id, client_address, signed_in_at) VALUES ($1, $2, $3)",
             {elsewhere.account.id, "198.51.100.7", seconds_of(clock.clock()())});
  KnownAddresses known(*database, clock.clock(), known_seconds, std::chrono::milliseconds(50));
  context->known_addresses = &known;

  EXPECT_EQ(first_turn(here, origin.client_address), TurnRank::fair()) << "not yet signed in";
  ASSERT_TRUE(sign_in(here.account.email, here.password).has_value());
  EXPECT_EQ(first_turn(here, origin.client_address), TurnRank::ahead(here.account.email)) << "signed in on this node";
  EXPECT_TRUE(eventually([&] {
    return first_turn(elsewhere, "198.51.100.7") == TurnRank::ahead(elsewhere.account.email);
  })) << "signed in on another node";
  EXPECT_EQ(first_turn(here, "198.51.100.7"), TurnRank::fair()) << "another account's address";
  EXPECT_EQ(first_turn(elsewhere, origin.client_address), TurnRank::fair()) << "another address";

  // Another node's sign-in while this one serves, and the known-address time passing.
  clock.advance_seconds(known_seconds - 10);
  query_rows(*database, "INSERT INTO sign_in_addresses (account_id, client_address, signed_in_at) VALUES ($1, $2, $3)",
             {here.account.id, "198.51.100.8", seconds_of(clock.clock()())});
  EXPECT_TRUE(eventually([&] { return first_turn(here, "198.51.100.8") == TurnRank::ahead(here.account.email); }));
  clock.advance_seconds(20);
  EXPECT_EQ(first_turn(here, origin.client_address), TurnRank::fair()) << "its sign-in there is too long ago";
  EXPECT_EQ(first_turn(here, "198.51.100.8"), TurnRank::ahead(here.account.email));
}

SERVICE_TEST_BACKENDS(KnownAddressesTest);

}  // namespace
}  // namespace snapveil::service::testing
