// Every way memory can run out in a piece of work, walked in turn: in each
// of the modes of failing_allocator.h, the 1st, 2nd, 3rd... allocation fails,
// until the work makes fewer allocations than that and so runs whole.
// For the programs that link failing_allocator.cpp.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "failing_allocator.h"

struct PlanOutcome {
    AllocationCount count;
    bool escaped = false;  // an exception left the call
};

// Runs call under the plan. Counting stops before anything else happens, as
// the test's own reporting needs memory that the plan may still refuse.
template <class Call>
PlanOutcome UnderPlan(const AllocationFailurePlan& plan, Call&& call)
{
    PlanOutcome outcome;
    StartCountingAllocations(plan);
    try {
        call();
    } catch (...) {
        outcome.escaped = true;
    }
    outcome.count = StopCountingAllocations();
    return outcome;
}

// round(plan, ran_whole) sets the stage, runs the work under plan and checks
// what it left; it sets ran_whole when no allocation failed, which ends that
// mode's walk (the work must have made one allocation at least).
// end_of_mode(mode) follows each mode's walk, for what the whole walk shows.
// A fatal failure ends the walk, as it ends the test.
template <class Round, class EndOfMode>
void ForEveryAllocationFailure(Round&& round, EndOfMode&& end_of_mode)
{
    for (AllocationFailurePlan plan : AllocationFailureModes) {
        SCOPED_TRACE(ModeName(plan));
        for (plan.fail_at = 1;; ++plan.fail_at) {
            SCOPED_TRACE("allocation " + std::to_string(plan.fail_at) + " fails");
            bool ran_whole = false;
            round(plan, ran_whole);
            if (testing::Test::HasFatalFailure()) return;
            if (ran_whole) {
                EXPECT_GT(plan.fail_at, 1u) << "the work made no allocation to fail";
                break;
            }
        }
        end_of_mode(plan);
        if (testing::Test::HasFatalFailure()) return;
    }
}

template <class Round>
void ForEveryAllocationFailure(Round&& round)
{
    ForEveryAllocationFailure(round, [](const AllocationFailurePlan&) {});
}
