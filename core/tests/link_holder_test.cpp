/*
 * Exercises the holder that stands between arriving deep links and a page that may not be ready
 * for them. offer_link answers Held while ready is false and Deliver once it is true, but
 * Duplicate in either state when the same link was recorded within the window. take_ready_links
 * hands over the waiting links in arrival order, empties pending and sets ready. Pending holds
 * what still has to be delivered, while recent is what duplicates are judged by, and the two are
 * filled and emptied independently. Time is a plain argument, so the tests choose their clock
 * readings without waiting.
 */
#include "larkspin/core/link_holder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace larkspin::core {

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of the types they print, outside the unnamed one. Failure messages then show the
// redacted form of a link.
inline void PrintTo(const DeepLink& link, std::ostream* os) { *os << redacted_link_text(link); }
// An alternative added to Offer needs its own branch here, or a failed comparison prints it as
// empty text.
void PrintTo(const Offer& offer, std::ostream* os) {
  if (std::holds_alternative<Offer::Held>(offer.value)) *os << "Held";
  if (std::holds_alternative<Offer::Duplicate>(offer.value)) *os << "Duplicate";
  if (const auto* deliver = std::get_if<Offer::Deliver>(&offer.value)) {
    *os << "Deliver(" << redacted_link_text(deliver->link) << ")";
  }
}

namespace {

// The same number gives an equal link and another number a different one, which the duplicate
// tests rest on: conversation(2) carries "W1" and "C2" with the last field unset.
DeepLink conversation(int n) {
  return DeepLink{DeepLink::Conversation{"W1", "C" + std::to_string(n), std::nullopt}};
}

// Goes through parse_deep_link, so the tests using it cover the parser and the holder together.
DeepLink parsed(std::string_view text) {
  auto result = parse_deep_link(text);
  EXPECT_TRUE(result.ok()) << text;
  return std::move(result).value();
}

const Offer kHeld{Offer::Held{}};
const Offer kDuplicate{Offer::Duplicate{}};
// The expected answer carries the link, so comparing with it also checks that offer_link hands
// back the link it was given.
Offer deliver(const DeepLink& link) { return Offer{Offer::Deliver{link}}; }

// The timelines below rely on the window of 2000 ms and the ninth-link tests on the bound of 8, so
// a changed default shows here first.
TEST(LinkHolder, StartsEmptyAndNotReadyWithTheDefaultBounds) {
  const LinkHolder holder;
  EXPECT_TRUE(holder.pending.empty());
  EXPECT_TRUE(holder.recent.empty());
  EXPECT_EQ(holder.max_pending, 8u);
  EXPECT_EQ(holder.dedupe_window_ms, 2000u);
  EXPECT_FALSE(holder.ready);
  EXPECT_EQ(MAX_RECENT_LINKS, 64u);
}

// One timeline of offers against a holder that is ready or not.
struct Step {
  int link;
  std::uint64_t now_ms;
  // These enumerators only borrow the names of Offer's alternatives. They let a table row state
  // its answer without building an Offer, and AnswersEachOffer turns them into real ones.
  enum { Held, Deliver, Duplicate } expect;
};

struct Timeline {
  // Becomes the last part of the test's name, so it must be unique in the table and consist of
  // letters, digits and underscores.
  std::string name;
  // Set once before the first step and kept for the whole timeline.
  bool ready;
  std::vector<Step> steps;
};

class DedupeTimeline : public testing::TestWithParam<Timeline> {};

TEST_P(DedupeTimeline, AnswersEachOffer) {
  // One holder lives through all the steps, so each answer depends on the offers before it.
  LinkHolder holder;
  holder.ready = GetParam().ready;
  for (const Step& step : GetParam().steps) {
    // The expectations share one loop, so without this trace a failure would not tell which step
    // it belongs to.
    SCOPED_TRACE("link " + std::to_string(step.link) + " at " + std::to_string(step.now_ms));
    const Offer offer = offer_link(holder, conversation(step.link), step.now_ms);
    switch (step.expect) {
      case Step::Held:
        EXPECT_EQ(offer, kHeld);
        break;
      case Step::Deliver:
        EXPECT_EQ(offer, deliver(conversation(step.link)));
        break;
      case Step::Duplicate:
        EXPECT_EQ(offer, kDuplicate);
        break;
    }
  }
}

// A link is a duplicate while its age is below 2000: age 1999 is, age 2000 is not. A duplicate
// leaves the recorded time alone: recorded at 0 and repeated at 1500, the link has age 2000 at
// 2000 and is delivered, where a renewed record would have age 500. The last row needs the age
// found by subtraction, which gives 1000; adding the window to UINT64_MAX - 1000 would wrap to 999
// and make the record look expired.
INSTANTIATE_TEST_SUITE_P(
    Table, DedupeTimeline,
    testing::Values(
        Timeline{"RepeatInsideWindow", false, {{1, 0, Step::Held}, {1, 1999, Step::Duplicate}}},
        Timeline{"EntryExactlyAWindowOldIsForgotten", false, {{1, 0, Step::Held}, {1, 2000, Step::Held}}},
        Timeline{"RepeatDoesNotRenew",
                 true,
                 {{1, 0, Step::Deliver}, {1, 1500, Step::Duplicate}, {1, 2000, Step::Deliver}}},
        Timeline{"WindowRestartsFromTheNewRecording",
                 true,
                 {{1, 0, Step::Deliver},
                  {1, 2000, Step::Deliver},
                  {1, 3999, Step::Duplicate},
                  {1, 4000, Step::Deliver}}},
        Timeline{"DifferentLinksAreIndependent",
                 true,
                 {{1, 0, Step::Deliver},
                  {2, 10, Step::Deliver},
                  {1, 20, Step::Duplicate},
                  {2, 2009, Step::Duplicate},
                  {1, 2010, Step::Deliver}}},
        // A clock reading earlier than a recording counts as age 0.
        Timeline{"EarlierClockCountsAsAgeZero",
                 true,
                 {{1, 5000, Step::Deliver}, {1, 100, Step::Duplicate}, {1, 7000, Step::Deliver}}},
        Timeline{"LargeClockValues",
                 true,
                 {{1, UINT64_MAX - 1000, Step::Deliver}, {1, UINT64_MAX, Step::Duplicate}}}),
    [](const testing::TestParamInfo<Timeline>& param_info) { return param_info.param.name; });

// The offers lie at most 30 ms apart, so none of the answers can come from an expired record.
TEST(LinkHolder, TextsDifferingInSchemeCaseOrTrailingSlashAreDuplicates) {
  LinkHolder holder;
  EXPECT_EQ(offer_link(holder, parsed("tidewren://c/W1/C2"), 0), kHeld);
  EXPECT_EQ(offer_link(holder, parsed("TIDEWREN://c/W1/C2/"), 10), kDuplicate);
  EXPECT_EQ(offer_link(holder, parsed("TideWren://c/W1/C2"), 20), kDuplicate);
  // A message id makes it a different link.
  EXPECT_EQ(offer_link(holder, parsed("tidewren://c/W1/C2/M3"), 30), kHeld);
  // Only the first spelling and the link with the message id are waiting; the two duplicates added
  // nothing.
  EXPECT_EQ(holder.pending.size(), 2u);
}

// The ninth offer is still answered Held: room is made by dropping link 1, not by refusing the new
// one, which leaves links 2 to 9 in order.
TEST(LinkHolder, NinthHeldLinkPushesOutTheOldest) {
  LinkHolder holder;
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(offer_link(holder, conversation(i), static_cast<std::uint64_t>(i)), kHeld);
  const std::vector<DeepLink> links = take_ready_links(holder);
  std::vector<DeepLink> expected;
  for (int i = 2; i <= 9; ++i) expected.push_back(conversation(i));
  EXPECT_EQ(links, expected);
  EXPECT_TRUE(holder.pending.empty());
  EXPECT_TRUE(holder.ready);
}

// All five offers carry time 0, so which links survive is decided by arrival order and not by the
// clock. With a bound of 2, links 4 and 5 remain.
TEST(LinkHolder, PendingBoundFollowsMaxPending) {
  LinkHolder holder;
  holder.max_pending = 2;
  for (int i = 1; i <= 5; ++i) offer_link(holder, conversation(i), 0);
  EXPECT_EQ(take_ready_links(holder), (std::vector<DeepLink>{conversation(4), conversation(5)}));
}

// Dropping a link from pending does not remove it from recent. Link 1 is therefore a duplicate at
// age 100 although no take will return it, and the repeat does not put it back in the queue.
TEST(LinkHolder, DiscardedPendingLinkIsStillADuplicateInsideTheWindow) {
  LinkHolder holder;
  for (int i = 1; i <= 9; ++i) offer_link(holder, conversation(i), 0);
  EXPECT_EQ(offer_link(holder, conversation(1), 100), kDuplicate);
  EXPECT_EQ(holder.pending.size(), 8u);
}

TEST(LinkHolder, LinkWaitingInPendingIsNotQueuedTwice) {
  LinkHolder holder;
  EXPECT_EQ(offer_link(holder, conversation(1), 0), kHeld);
  EXPECT_EQ(offer_link(holder, conversation(1), 500), kDuplicate);
  EXPECT_EQ(take_ready_links(holder), std::vector<DeepLink>{conversation(1)});
}

// Delivering does not reset ready: links 2 and 3 both pass straight through without touching
// pending.
TEST(LinkHolder, ReadyUntilTheOwnerClearsIt) {
  LinkHolder holder;
  EXPECT_EQ(offer_link(holder, conversation(1), 0), kHeld);
  EXPECT_EQ(take_ready_links(holder), std::vector<DeepLink>{conversation(1)});
  EXPECT_EQ(offer_link(holder, conversation(2), 10), deliver(conversation(2)));
  EXPECT_EQ(offer_link(holder, conversation(3), 20), deliver(conversation(3)));
  EXPECT_TRUE(holder.pending.empty());

  holder.ready = false;  // a page load starts
  EXPECT_EQ(offer_link(holder, conversation(4), 30), kHeld);
  // Links delivered before the reload are still remembered.
  EXPECT_EQ(offer_link(holder, conversation(2), 40), kDuplicate);
  // Only the link held since ready was cleared comes out; links already taken or delivered are not
  // handed over again.
  EXPECT_EQ(take_ready_links(holder), std::vector<DeepLink>{conversation(4)});
}

// Readiness is set even when nothing was waiting, and a repeated take changes nothing, so the
// first offer afterwards is delivered at once.
TEST(LinkHolder, TakeOnAnEmptyHolderMakesItReady) {
  LinkHolder holder;
  EXPECT_TRUE(take_ready_links(holder).empty());
  EXPECT_TRUE(holder.ready);
  EXPECT_TRUE(take_ready_links(holder).empty());
  EXPECT_EQ(offer_link(holder, conversation(1), 0), deliver(conversation(1)));
}

// If the take also cleared recent, a repeat arriving just after the page became ready would be
// delivered a second time.
TEST(LinkHolder, TakeLeavesRecentUnchanged) {
  LinkHolder holder;
  offer_link(holder, conversation(1), 0);
  offer_link(holder, conversation(2), 5);
  take_ready_links(holder);
  // Stops the test here on a wrong size, because the lines below index into the vector.
  ASSERT_EQ(holder.recent.size(), 2u);
  EXPECT_EQ(holder.recent[0].link, conversation(1));
  EXPECT_EQ(holder.recent[0].seen_ms, 0u);
  EXPECT_EQ(holder.recent[1].seen_ms, 5u);
}

// All 65 links are recorded at time 100, so none leaves by age and only the MAX_RECENT_LINKS bound
// can push out link 1.
TEST(LinkHolder, RemembersOnlyTheNewest64Links) {
  LinkHolder holder;
  holder.ready = true;
  for (int i = 1; i <= 65; ++i) {
    EXPECT_EQ(offer_link(holder, conversation(i), 100), deliver(conversation(i)));
  }
  EXPECT_EQ(holder.recent.size(), 64u);
  EXPECT_EQ(holder.recent.front().link, conversation(2));
  // The first is forgotten, the second still remembered.
  EXPECT_EQ(offer_link(holder, conversation(2), 200), kDuplicate);
  // Link 1 is only 100 ms old but no longer recorded, so it counts as new. Recording it pushes out
  // link 2, which is why link 2 has to be checked before this line.
  EXPECT_EQ(offer_link(holder, conversation(1), 200), deliver(conversation(1)));
  EXPECT_EQ(holder.recent.size(), 64u);
}

// At 2500 the ages are 2500, 1500 and 1000, so only link 1 has reached the window. The others must
// stay oldest first, since the size bound drops from the front.
TEST(LinkHolder, ForgettingKeepsTheOrderOfTheRest) {
  LinkHolder holder;
  holder.ready = true;
  offer_link(holder, conversation(1), 0);
  offer_link(holder, conversation(2), 1000);
  offer_link(holder, conversation(3), 1500);
  offer_link(holder, conversation(4), 2500);  // forgets link 1
  ASSERT_EQ(holder.recent.size(), 3u);
  EXPECT_EQ(holder.recent[0].link, conversation(2));
  EXPECT_EQ(holder.recent[1].link, conversation(3));
  EXPECT_EQ(holder.recent[2].link, conversation(4));
}

// Invite and login links are remembered like conversations, each compared with its own kind in
// another spelling. Both are offered at time 0 and still come out in arrival order.
TEST(LinkHolder, DuplicatesAreSuppressedAcrossVariants) {
  LinkHolder holder;
  const DeepLink invite = parsed("tidewren://invite/abcdefghijklmnop");
  const DeepLink login = parsed("tidewren://login/abcd/" + std::string(32, 'p'));
  EXPECT_EQ(offer_link(holder, invite, 0), kHeld);
  EXPECT_EQ(offer_link(holder, login, 0), kHeld);
  EXPECT_EQ(offer_link(holder, parsed("tidewren://invite/abcdefghijklmnop/"), 1), kDuplicate);
  EXPECT_EQ(offer_link(holder, parsed("TIDEWREN://login/abcd/" + std::string(32, 'p')), 1), kDuplicate);
  EXPECT_EQ(take_ready_links(holder), (std::vector<DeepLink>{invite, login}));
}

}  // namespace
}  // namespace larkspin::core
