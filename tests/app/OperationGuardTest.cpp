#include "app/OperationGuard.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nb {
namespace {

// A client's call as the channels offer it: it records that it ran, or why it
// was refused; run offers it again, as a channel's handler does.
class GuardTest : public ::testing::Test {
protected:
    // Offers call name; true when the guard kept it.
    bool Offer(const std::string& name, TCallKind kind = TCallKind::Ordinary,
               const TCallWeight& weight = {":1.7", 100}) {
        return fGuard.Hold(
            kind, weight,
            [this, name, kind, weight] {
                // The handler runs again and asks first, as a channel does.
                EXPECT_FALSE(fGuard.Hold(
                    kind, weight, [] {}, [](const std::string&) {}));
                fEvents.push_back(name);
            },
            [this, name](const std::string& why) { fEvents.push_back(name + " refused: " + why); });
    }
    // Runs what the event loop has for the guard (it runs held calls from there).
    static void LetEventsThrough() { QCoreApplication::processEvents(); }

    TOperationGuard fGuard;
    std::vector<std::string> fEvents;
};

TEST_F(GuardTest, CallsRunAtOnceWhileNothingRuns) {
    EXPECT_FALSE(Offer("read"));
    EXPECT_FALSE(Offer("load", TCallKind::LongOperation));
    EXPECT_TRUE(fEvents.empty()); // the caller runs them itself
}

TEST_F(GuardTest, CallsDuringAnOperationRunAfterItInArrivalOrder) {
    {
        TOperationGuard::TScope load(fGuard, "the load of A.INI");
        EXPECT_TRUE(Offer("set 1"));
        {
            TOperationGuard::TScope import(fGuard, "the import");
            EXPECT_TRUE(Offer("set 2"));
        }
        LetEventsThrough(); // the load still runs: nothing is run from inside it
        EXPECT_TRUE(Offer("save", TCallKind::LongOperation));
        EXPECT_TRUE(Offer("get 3"));
        EXPECT_TRUE(fEvents.size() == 1);
    }
    // What waits runs from the event loop, not from the operation's last steps.
    EXPECT_EQ(fEvents,
              (std::vector<std::string>{
                  "save refused: the load of A.INI is running; try again when it is done"}));
    // A call that comes before the waiting ones have run waits behind them.
    EXPECT_TRUE(Offer("get 4"));
    LetEventsThrough();
    EXPECT_EQ(fEvents, (std::vector<std::string>{
                           "save refused: the load of A.INI is running; try again when it is done",
                           "set 1", "set 2", "get 3", "get 4"}));
    EXPECT_FALSE(fGuard.Holding());
}

TEST_F(GuardTest, AHeldCallThatStartsAnOperationHoldsTheRestAgain) {
    {
        TOperationGuard::TScope load(fGuard, "the load");
        // A load asked for once the first has ended waits its turn like the rest.
        fGuard.RunWhenFree([this] {
            TOperationGuard::TScope second(fGuard, "the second load");
            EXPECT_TRUE(Offer("during the second"));
            fEvents.push_back("second load");
        });
        EXPECT_TRUE(Offer("after the first"));
    }
    LetEventsThrough();
    EXPECT_EQ(fEvents,
              (std::vector<std::string>{"second load", "after the first", "during the second"}));
}

TEST_F(GuardTest, AStopWaitsItsTurnRunsOnceAndRefusesWhatCameAfterIt) {
    int stops = 0;
    auto stop = [&] {
        ++stops;
        fEvents.push_back("stop");
        fGuard.Close("NB Setup has shut down");
    };
    {
        TOperationGuard::TScope import(fGuard, "the import");
        EXPECT_TRUE(Offer("set before"));
        fGuard.RequestStop(stop);
        fGuard.RequestStop(stop); // a second signal while the first waits
        EXPECT_TRUE(Offer("set after"));
        EXPECT_EQ(stops, 0);
    }
    LetEventsThrough();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(fEvents, (std::vector<std::string>{"set before", "stop",
                                                 "set after refused: NB Setup has shut down"}));
    // Once closed, every call is refused at once.
    EXPECT_TRUE(Offer("late"));
    EXPECT_EQ(fEvents.back(), "late refused: NB Setup has shut down");
}

// A client that keeps sending while an operation runs is refused past its share;
// the others still wait their turn.
TEST_F(GuardTest, WhatWaitsIsBoundedPerClient) {
    {
        TOperationGuard::TScope import(fGuard, "the import");
        for (std::size_t i = 0; i < TOperationGuard::kMaxWaitingCallsPerClient; ++i)
            EXPECT_TRUE(Offer("flood", TCallKind::Ordinary, {":1.9", 10}));
        EXPECT_TRUE(fEvents.empty());
        EXPECT_TRUE(Offer("one more", TCallKind::Ordinary, {":1.9", 10}));
        EXPECT_TRUE(Offer("too large", TCallKind::Ordinary,
                          {":1.8", TOperationGuard::kMaxWaitingBytesPerClient + 1}));
        EXPECT_TRUE(Offer("another client", TCallKind::Ordinary, {":1.8", 10}));
        EXPECT_EQ(fEvents, (std::vector<std::string>{
                               "one more refused: too many calls wait already: the import is "
                               "running; try again when it is done",
                               "too large refused: too many calls wait already: the import is "
                               "running; try again when it is done"}));
    }
    LetEventsThrough();
    EXPECT_EQ(fEvents.back(), "another client");
    EXPECT_EQ(fEvents.size(), 2 + TOperationGuard::kMaxWaitingCallsPerClient + 1);
    // Once they ran, the client may wait again.
    {
        TOperationGuard::TScope refresh(fGuard, "the refresh");
        EXPECT_TRUE(Offer("later", TCallKind::Ordinary, {":1.9", 10}));
    }
    LetEventsThrough();
    EXPECT_EQ(fEvents.back(), "later");
}

TEST_F(GuardTest, BusyChangesOnlyAtTheOutermostOperation) {
    std::vector<bool> changes;
    QObject::connect(&fGuard, &TOperationGuard::BusyChanged,
                     [&](bool busy) { changes.push_back(busy); });
    {
        TOperationGuard::TScope load(fGuard, "the load");
        TOperationGuard::TScope refresh(fGuard, "the refresh");
        EXPECT_TRUE(fGuard.Busy());
    }
    EXPECT_FALSE(fGuard.Busy());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace nb
