#pragma once

// Runs a render once on every instruction set Highway built for this machine and expects
// the same bits from each: the lane forms and the plain form must not drift apart.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace vesk::test
{
inline void expectSameBitsOnEveryTarget (const std::function<std::vector<float>()>& render)
{
    // The machine's own choice comes back however the comparison ends.
    struct Restore
    {
        ~Restore() { hwy::SetSupportedTargetsForTest (0); }
    } restore;

    std::vector<float> first;
    const char* firstName = nullptr;
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (hwy::TargetName (target));
        const auto out = render();
        if (firstName == nullptr)
        {
            first = out;
            firstName = hwy::TargetName (target);
            continue;
        }
        ASSERT_EQ (out.size(), first.size());
        EXPECT_EQ (std::memcmp (out.data(), first.data(), out.size() * sizeof (float)), 0) << "differs from " << firstName;
    }
}
} // namespace vesk::test
