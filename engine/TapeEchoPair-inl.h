// Two echoes' loops in one call (an engine pair's, sub-block by sub-block), each giving what
// its own runEcho gives: the recurrences that run from sample to sample (the delays' wow and
// flutter, the feedback filters) of both echoes interleaved, so that one's chain runs in
// the other's waits; the rest of each piece one echo after the other. Included once per
// instruction set by TapeEcho.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_TAPE_ECHO_PAIR_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_TAPE_ECHO_PAIR_INL_H_
#undef VESK_ENGINE_TAPE_ECHO_PAIR_INL_H_
#else
#define VESK_ENGINE_TAPE_ECHO_PAIR_INL_H_
#endif

#include "engine/TapeEcho.h"
#include "engine/TapeEchoLanes-inl.h"
#include "engine/TapeEchoShared.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vesk::HWY_NAMESPACE
{
namespace
{
#if HWY_TARGET == HWY_SCALAR
void runEchoPair (TapeEcho::State& sa, const TapeEcho::Block& ba, const float* const (&inA)[2], float* const (&outA)[2],
                  TapeEcho::State& sb, const TapeEcho::Block& bb, const float* const (&inB)[2], float* const (&outB)[2],
                  int n) noexcept
{
    runEcho (sa, ba, inA[0], inA[1], outA[0], outA[1], n);
    runEcho (sb, bb, inB[0], inB[1], outB[0], outB[1], n);
}
#else
// advance's steps for a delay that the wow and flutter move (not REVERSE), one sample at a
// time, in locals (a copy of the block, so that the stores cannot touch it).
struct WobbledDelays
{
    using D2D = hn::FixedTag<double, 2>;
    using V2D = hn::Vec<D2D>;
    const TapeEcho::Block b;
    double d, wow, flutter;
    V2D sine, cosine, r0, r1, swings;

    static V2D both (double wow, double flutter) noexcept
    {
        const D2D d2;
        return hn::InterleaveLower (d2, hn::Set (d2, wow), hn::Set (d2, flutter));
    }

    WobbledDelays (const EchoRun& run) noexcept
        : b (run.b), d (run.s.delay), wow (run.s.wowPhase), flutter (run.s.flutterPhase),
          sine (both (run.wobble.wowSin, run.wobble.flutterSin)), cosine (both (run.wobble.wowCos, run.wobble.flutterCos)),
          r0 (both (run.b.rotation[0], run.b.rotation[2])), r1 (both (run.b.rotation[1], run.b.rotation[3])),
          swings (both (run.b.wowSwing, run.b.flutterSwing))
    {
    }

    HWY_INLINE double next() noexcept
    {
        const D2D d2;
        if (! b.resting)
            d += (b.target - d) * b.v;
        const auto swing = swings * sine;
        const double delay = d + (hn::GetLane (swing) + hn::GetLane (hn::InterleaveUpper (d2, swing, swing)));
        const auto turned = sine * r1 + cosine * r0;
        cosine = cosine * r1 - sine * r0;
        sine = turned;
        turnPhases (b, wow, flutter);
        return delay;
    }

    void storeTo (EchoRun& run) const noexcept
    {
        const D2D d2;
        run.wobble.wowSin = hn::GetLane (sine);
        run.wobble.flutterSin = hn::GetLane (hn::InterleaveUpper (d2, sine, sine));
        run.wobble.wowCos = hn::GetLane (cosine);
        run.wobble.flutterCos = hn::GetLane (hn::InterleaveUpper (d2, cosine, cosine));
        run.s.delay = d;
        run.s.wowPhase = wow;
        run.s.flutterPhase = flutter;
    }
};

// Both pieces' delays: side by side where the wow and flutter move both, else one after the other.
HWY_INLINE void advanceBoth (EchoRun& x, EchoRun& y) noexcept
{
    auto wobbled = [] (const EchoRun& r) { return r.b.modulated && r.b.type != TapeEcho::reverse; };
    if (wobbled (x) && wobbled (y))
    {
        WobbledDelays dx (x), dy (y);
        for (int j = 0; j < x.count; ++j)
        {
            x.delay[j] = dx.next();
            y.delay[j] = dy.next();
        }
        dx.storeTo (x);
        dy.storeTo (y);
        return;
    }
    for (EchoRun* r : { &x, &y })
        advance (r->s, r->b, r->wobble, r->restWindow, r->restStep, r->delay, r->phase, r->count);
}

// Both pieces' reads and filters where neither reads a frame it writes and neither is
// REVERSE: filterFrom's steps, the two echoes' samples in turn.
HWY_INLINE void filterBoth (EchoRun& x, EchoRun& y) noexcept
{
    const D2 d;
    const hn::Half<DF> dh;
    Filters fx = x.filters, fy = y.filters;
    int j = 0;
    for (; j + 1 < x.count; j += 2)
    {
        const VF bothX = catmullRomTwice (x.mem + x.reads.at[j], x.reads.f[j], x.mem + x.reads.at[j + 1], x.reads.f[j + 1]);
        const VF bothY = catmullRomTwice (y.mem + y.reads.at[j], y.reads.f[j], y.mem + y.reads.at[j + 1], y.reads.f[j + 1]);
        hn::StoreU (bothX, DF(), x.e + 2 * j);
        hn::StoreU (bothY, DF(), y.e + 2 * j);
        hn::Store (fx.next (x.b, hn::LowerHalf (dh, bothX), x.g, x.lowCut), d, x.hp + 2 * j);
        hn::Store (fy.next (y.b, hn::LowerHalf (dh, bothY), y.g, y.lowCut), d, y.hp + 2 * j);
        hn::Store (fx.next (x.b, hn::UpperHalf (dh, bothX), x.g, x.lowCut), d, x.hp + 2 * j + 2);
        hn::Store (fy.next (y.b, hn::UpperHalf (dh, bothY), y.g, y.lowCut), d, y.hp + 2 * j + 2);
    }
    x.filterFrom (j, fx);
    y.filterFrom (j, fy);
    x.filters = fx;
    y.filters = fy;
}

void runEchoPair (TapeEcho::State& sa, const TapeEcho::Block& ba, const float* const (&inA)[2], float* const (&outA)[2],
                  TapeEcho::State& sb, const TapeEcho::Block& bb, const float* const (&inB)[2], float* const (&outB)[2],
                  int n) noexcept
{
    EchoRun x (sa, ba, inA[0], inA[1], outA[0], outA[1]), y (sb, bb, inB[0], inB[1], outB[0], outB[1]);
    const int longest = x.longest();
    if (y.longest() != longest) // memories of two lengths take pieces of two lengths: each alone
    {
        runEcho (sa, ba, inA[0], inA[1], outA[0], outA[1], n);
        runEcho (sb, bb, inB[0], inB[1], outB[0], outB[1], n);
        return;
    }
    for (int done = 0; done < n; done += longest)
    {
        const int count = std::min (longest, n - done);
        x.feedPiece (done, count);
        y.feedPiece (done, count);
        advanceBoth (x, y);
        const bool apartX = x.placePiece(), apartY = y.placePiece();
        if (apartX && apartY && ba.type != TapeEcho::reverse && bb.type != TapeEcho::reverse)
            filterBoth (x, y);
        else
        {
            if (apartX)
                x.filterApart();
            if (apartY)
                y.filterApart();
        }
        for (auto [r, apart] : { std::pair<EchoRun*, bool> { &x, apartX }, std::pair<EchoRun*, bool> { &y, apartY } })
        {
            if (apart)
                r->writeApart();
            else
                r->runOneByOne();
            r->endPiece (done);
        }
    }
    x.end();
    y.end();
}
#endif
} // namespace
} // namespace vesk::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
