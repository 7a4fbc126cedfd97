/*
 * Checks NotificationCenter delivery: matching by name and by sender pointer, removal during a
 * delivery, and delivery on the posting thread while other threads add and remove observers. It
 * also checks that Observable<T> reports every assignment. Observers are removed with the handle
 * addObserver returned.
 */
#include "core/NotificationCenter.h"
#include "core/Observable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace lyre;

TEST(NotificationCenter, MatchesByNameAndBySenderIdentity)
{
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> seen;
    auto a = center.addObserver("Changed", &senderA, [&](const Notification&) { seen.push_back("a"); });
    // A null sender matches posts from any sender, while the first observer hears only posts from
    // &senderA. The expected order shows observers are called in the order they were added.
    auto any = center.addObserver("Changed", nullptr, [&](const Notification& n) {
        seen.push_back(n.object == &senderB ? "any:B" : "any:A");
    });
    auto other = center.addObserver("Other", nullptr, [&](const Notification&) { seen.push_back("other"); });

    center.post("Changed", &senderA);
    center.post("Changed", &senderB);

    EXPECT_EQ(seen, (std::vector<std::string>{"a", "any:A", "any:B"}));
    center.removeObserver(a);
    center.removeObserver(any);
    center.removeObserver(other);
    seen.clear();
    center.post("Changed", &senderA);
    EXPECT_TRUE(seen.empty());
}

TEST(NotificationCenter, AnObserverRemovedDuringDeliveryIsNotCalledAfterwards)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    // The lambdas capture these handles by reference, so they read the values assigned after
    // addObserver returns.
    NotificationCenter::Handle second = 0, self = 0;
    // During the first post, this observer removes itself and the second. The second is never
    // called, and only "third" hears the second post.
    self = center.addObserver("N", nullptr, [&](const Notification&) {
        seen.push_back("first");
        center.removeObserver(self);   // itself
        center.removeObserver(second); // and one still to be told
    });
    second = center.addObserver("N", nullptr, [&](const Notification&) { seen.push_back("second"); });
    center.addObserver("N", nullptr, [&](const Notification&) { seen.push_back("third"); });

    center.post("N");
    center.post("N");

    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third", "third"}));
}

TEST(NotificationCenter, DeliversOnThePostingThreadWhileOthersAddAndRemove)
{
    NotificationCenter center;
    std::atomic<int> delivered{0};
    std::atomic<bool> wrongThread{false};
    std::atomic<bool> stop{false};
    // Churns another name's observer list the whole time, so add and remove race with the posts.
    std::thread churn([&] {
        while (!stop) {
            auto h = center.addObserver("Churn", nullptr, [](const Notification&) {});
            center.removeObserver(h);
        }
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            const auto me = std::this_thread::get_id();
            // Each poster uses its own stack address as sender, so it hears only its own 1000
            // posts (4 × 1000 = 4000 in all), and each must arrive on the posting thread.
            auto h = center.addObserver("Tick", &me, [&, me](const Notification&) {
                if (std::this_thread::get_id() != me)
                    wrongThread = true;
                ++delivered;
            });
            for (int i = 0; i < 1000; ++i)
                center.post("Tick", &me);
            center.removeObserver(h);
        });
    for (auto& p : posters)
        p.join();
    stop = true;
    churn.join();
    EXPECT_EQ(delivered.load(), 4000);
    EXPECT_FALSE(wrongThread);
}

TEST(Observable, AnnouncesEveryWriteAlsoAnUnchangedOne)
{
    Observable<bool> playing(false);
    std::vector<bool> told;
    auto h = playing.addObserver([&](const bool& v) { told.push_back(v); });
    // Writing true twice reports twice. After removeObserver the write is not reported, but the
    // value still changes.
    playing = true;
    playing = true;
    playing = false;
    playing.removeObserver(h);
    playing = true;
    EXPECT_EQ(told, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(playing.get());
}
