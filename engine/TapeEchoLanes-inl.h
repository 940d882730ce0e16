// The echo's per-sample loop, one form per instruction set: left and right side by side in
// two lanes, each lane doing the float operations of the plain form in the same order.
// Included once per instruction set by TapeEcho.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_TAPE_ECHO_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_TAPE_ECHO_LANES_INL_H_
#undef VESK_ENGINE_TAPE_ECHO_LANES_INL_H_
#else
#define VESK_ENGINE_TAPE_ECHO_LANES_INL_H_
#endif

#include "engine/Dsp.h"
#include "engine/Lanes-inl.h"
#include "engine/TapeEcho.h"
#include "engine/TapeEchoShared.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace vesk::HWY_NAMESPACE
{
namespace
{
#if HWY_TARGET == HWY_SCALAR
// No vectors on this target: the two channels one after the other.
inline float catmullRom (const float* mem, double position, int channel) noexcept
{
    const int i = static_cast<int> (position);
    const float f = static_cast<float> (position - i);
    const float* p = mem + 2 * i + channel; // frame i - 1
    const float y0 = p[0], y1 = p[2], y2 = p[4], y3 = p[6];
    return y1 + f * (0.5f * (y2 - y0) + f * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + f * (0.5f * (y3 - y0) + 1.5f * (y1 - y2))));
}

inline float shape (const TapeEcho::Block& b, float y) noexcept
{
    return b.linear ? dsp::clamp (y, -2.0f, 2.0f) : dsp::saturate (y * b.k) / b.k;
}

void runEcho (TapeEcho::State& s, const TapeEcho::Block& b, const float* inL, const float* inR, float* outL, float* outR,
              int n) noexcept
{
    const int h = s.length, m = h - 8;
    float* const mem = s.memory.data();
    Wobble wobble (s, b);
    std::uint32_t written = 0;
    for (int j = 0; j < n; ++j)
    {
        const int i = s.writeIndex;
        if (! b.resting)
            s.delay += (b.target - s.delay) * b.v;
        float eL, eR;
        if (b.type == TapeEcho::reverse)
        {
            const double window = std::max (s.delay, 64.0);
            const ReverseHeads heads (s.reversePhase, window, m);
            const double posA = wrapRead (i - heads.offA, h), posB = wrapRead (i - heads.offB, h);
            eL = heads.wA * catmullRom (mem, posA, 0) + heads.wB * catmullRom (mem, posB, 0);
            eR = heads.wA * catmullRom (mem, posA, 1) + heads.wB * catmullRom (mem, posB, 1);
            s.reversePhase += 1.0 / window;
            if (s.reversePhase >= 1.0)
                s.reversePhase -= 1.0;
        }
        else
        {
            double d = s.delay;
            if (b.modulated)
                d += wobble.next (b);
            const double pos = wrapRead (i - dsp::clamp (d, 1.0, static_cast<double> (m)), h);
            eL = catmullRom (mem, pos, 0);
            eR = catmullRom (mem, pos, 1);
        }
        float xL = (s.toneL += (eL - s.toneL) * b.g);
        float xR = (s.toneR += (eR - s.toneR) * b.g);
        if (b.type == TapeEcho::bucket)
        {
            xL = (s.tone2L += (xL - s.tone2L) * b.g);
            xR = (s.tone2R += (xR - s.tone2R) * b.g);
        }
        s.lowCutL += (xL - s.lowCutL) * b.lowCut;
        s.lowCutR += (xR - s.lowCutR) * b.lowCut;
        const float hL = xL - s.lowCutL, hR = xR - s.lowCutR;
        const float fbL = shape (b, b.fb * hL), fbR = shape (b, b.fb * hR);
        const float sL = inL != nullptr ? inL[j] : 0.0f, sR = inR != nullptr ? inR[j] : 0.0f;
        const float left = b.pingPong ? (sL + sR) * 0.5f + fbR : sL + fbL;
        const float right = b.pingPong ? fbL : sR + fbR;
        writeFrame (mem, h, i, left, right);
        written |= dsp::bitsOf (left) | dsp::bitsOf (right);
        s.writeIndex = i + 1 == h ? 0 : i + 1;
        const bool filtered = b.type == TapeEcho::bucket;
        outL[j] += (filtered ? hL : eL) * b.level;
        outR[j] += (filtered ? hR : eR) * b.level;
        advancePhases (s, b);
    }
    s.written = written;
}
#else
using namespace lanes::HWY_NAMESPACE;

// A call runs in pieces of up to this many samples, each in passes: where every sample reads,
// then (when no read needs a frame the piece itself writes) the reads, the filters and the
// shaping of the feedback each over the whole piece, so that their samples overlap instead of
// waiting on one another.
constexpr int piece = 64;

// Vectors over consecutive samples of the piece (left and right interleaved), at most 16
// floats so that a piece is a whole number of them.
using DP = hn::CappedTag<float, 16>;
using VP = hn::Vec<DP>;

// Where the samples of a piece read: the float at which the four frames of a head start and
// the fraction between its second and third frame; for REVERSE the second head and the
// weights of both.
struct Reads
{
    int at[piece + 8], atB[piece + 8];
    float f[piece + 8], fB[piece + 8], w[piece + 8], wB[piece + 8];
};

// One sample's step of the wow's and the flutter's phases, which stay in 0..1 and step by far
// less than a turn.
HWY_INLINE void turnPhases (const TapeEcho::Block& b, double& wow, double& flutter) noexcept
{
    wow += b.wowStep;
    if (wow >= 1.0)
        wow -= 1.0;
    flutter += b.flutterStep;
    if (flutter >= 1.0)
        flutter -= 1.0;
}

// The delay of every sample of the piece (REVERSE: the window and the first head's phase),
// with the wow and flutter added: the recurrences, one sample after another.
HWY_INLINE void advance (TapeEcho::State& s, const TapeEcho::Block& block, Wobble& wobbling, double restWindow, double restStep,
              double* delay, double* phase, int count) noexcept
{
    // copies the stores below cannot touch, so that they stay in registers
    const TapeEcho::Block b = block;
    double d = s.delay, reverse = s.reversePhase;
    auto glide = [&] {
        if (! b.resting)
            d += (b.target - d) * b.v;
    };
    // The wow (lane 0) and the flutter (lane 1) side by side, each lane doing the plain
    // form's operations on its own values.
    const hn::FixedTag<double, 2> d2;
    auto both = [&] (double wow, double flutter) { return hn::InterleaveLower (d2, hn::Set (d2, wow), hn::Set (d2, flutter)); };
    double wow = s.wowPhase, flutter = s.flutterPhase;
    auto turn = [&] { turnPhases (b, wow, flutter); };
    if (b.type == TapeEcho::reverse)
        for (int j = 0; j < count; ++j)
        {
            glide();
            const double window = b.resting ? restWindow : std::max (d, 64.0);
            delay[j] = window;
            phase[j] = reverse;
            reverse += b.resting ? restStep : 1.0 / window;
            if (reverse >= 1.0)
                reverse -= 1.0;
            turn();
        }
    else if (b.modulated)
    {
        // Wobble::next on both lanes: the swing, then the rotation one step on
        auto sine = both (wobbling.wowSin, wobbling.flutterSin), cosine = both (wobbling.wowCos, wobbling.flutterCos);
        const auto r0 = both (b.rotation[0], b.rotation[2]), r1 = both (b.rotation[1], b.rotation[3]);
        const auto swings = both (b.wowSwing, b.flutterSwing);
        for (int j = 0; j < count; ++j)
        {
            glide();
            const auto swing = swings * sine;
            delay[j] = d + (hn::GetLane (swing) + hn::GetLane (hn::InterleaveUpper (d2, swing, swing)));
            const auto turned = sine * r1 + cosine * r0;
            cosine = cosine * r1 - sine * r0;
            sine = turned;
            turn();
        }
        wobbling.wowSin = hn::GetLane (sine);
        wobbling.flutterSin = hn::GetLane (hn::InterleaveUpper (d2, sine, sine));
        wobbling.wowCos = hn::GetLane (cosine);
        wobbling.flutterCos = hn::GetLane (hn::InterleaveUpper (d2, cosine, cosine));
    }
    else
        for (int j = 0; j < count; ++j)
        {
            glide();
            delay[j] = d;
            turn();
        }
    s.delay = d;
    s.reversePhase = reverse;
    s.wowPhase = wow;
    s.flutterPhase = flutter;
}

// first, first + 1, ... : Highway's Iota from a start known only at run time goes through
// memory lane by lane (and the wide load then waits on the narrow stores).
template <class D, typename T>
inline hn::Vec<D> countFrom (D d, T first) noexcept
{
    return hn::Iota (d, 0) + hn::Set (d, static_cast<hn::TFromD<D>> (first));
}

// Doubles side by side, as many as fit (at most eight), with the integers and floats beside.
using DD = hn::CappedTag<double, 8>;
using VD = hn::Vec<DD>;
using DDI = hn::Rebind<std::int32_t, DD>;
using DDF = hn::Rebind<float, DD>;

// Notes where the read at the position starts and its fraction (the plain form's cast to int
// and the difference, lane by lane).
inline void note (VD position, int* at, float* f) noexcept
{
    const auto i = hn::DemoteTo (DDI(), position);
    hn::StoreU (hn::Add (i, i), DDI(), at); // frame i - 1
    hn::StoreU (hn::DemoteTo (DDF(), position - hn::PromoteTo (DD(), i)), DDF(), f);
}

// Where each sample of the piece reads, from the delays (and phases) above, several samples
// at a time. Returns whether every read keeps clear of the frames the piece writes before it
// (a read at offset d touches frames up to 2 - d from its sample).
HWY_INLINE bool place (const TapeEcho::Block& b, int h, int start, double* delay, double* phase, Reads& r, int count) noexcept
{
    const DD dd;
    const int step = static_cast<int> (hn::Lanes (dd));
    const VD one = hn::Set (dd, 1.0), zero = hn::Zero (dd), length = hn::Set (dd, static_cast<double> (h));
    const VD longest = hn::Set (dd, static_cast<double> (h - 8));
    auto clampOffset = [&] (VD x) { return hn::Min (hn::Max (x, one), longest); };
    auto wrapRead = [&] (VD x) { return hn::IfThenElse (hn::Lt (x, zero), x + length, x); };
    // the tail of a short piece reads far back, which keeps clear
    for (int j = count; j % step != 0; ++j)
    {
        delay[j] = 4.0 * piece;
        phase[j] = 0.25;
    }
    bool apart = true;
    for (int j = 0; j < count; j += step)
    {
        VD i = countFrom (dd, start + j);
        i = hn::IfThenElse (hn::Ge (i, length), i - length, i);
        // the earliest offset this sample may read at
        const VD clear = countFrom (dd, j + 3);
        const VD window = hn::LoadU (dd, delay + j);
        if (b.type == TapeEcho::reverse)
        {
            const VD a = hn::LoadU (dd, phase + j);
            VD second = a + hn::Set (dd, 0.5);
            second = hn::IfThenElse (hn::Ge (second, one), second - one, second);
            const VD two = hn::Set (dd, 2.0);
            const VD offA = clampOffset (two * a * window + one), offB = clampOffset (two * second * window + one);
            note (wrapRead (i - offA), r.at + j, r.f + j);
            note (wrapRead (i - offB), r.atB + j, r.fB + j);
            hn::StoreU (hn::DemoteTo (DDF(), one - hn::Abs (two * a - one)), DDF(), r.w + j);
            hn::StoreU (hn::DemoteTo (DDF(), one - hn::Abs (two * second - one)), DDF(), r.wB + j);
            apart = apart && hn::AllTrue (dd, hn::Ge (hn::Min (offA, offB), clear));
        }
        else
        {
            const VD offset = clampOffset (window);
            note (wrapRead (i - offset), r.at + j, r.f + j);
            apart = apart && hn::AllTrue (dd, hn::Ge (offset, clear));
        }
    }
    return apart;
}

// The Catmull-Rom value of both memories from the frames at p on, at fraction f.
inline V2 catmullRom (const float* p, float fraction) noexcept
{
    const D2 d;
    const V2 f = pair (fraction);
    const V2 y0 = hn::LoadU (d, p), y1 = hn::LoadU (d, p + 2), y2 = hn::LoadU (d, p + 4), y3 = hn::LoadU (d, p + 6);
    return y1
           + f * (pair (0.5f) * (y2 - y0)
                  + f * (y0 - pair (2.5f) * y1 + pair (2.0f) * y2 - pair (0.5f) * y3
                         + f * (pair (0.5f) * (y3 - y0) + pair (1.5f) * (y1 - y2))));
}

// The Catmull-Rom values of both memories at two heads at once: lanes 0 and 1 at the first,
// 2 and 3 at the second.
inline VF catmullRomTwice (const float* p, float fp, const float* q, float fq) noexcept
{
    const D2 d;
    const hn::Half<DF> dh;
    auto frame = [&] (int o) { return hn::Combine (DF(), hn::LoadU (d, q + o), hn::LoadU (d, p + o)); };
    const VF f = hn::Combine (DF(), hn::Set (dh, fq), hn::Set (dh, fp));
    const VF y0 = frame (0), y1 = frame (2), y2 = frame (4), y3 = frame (6);
    return y1
           + f * (all (0.5f) * (y2 - y0)
                  + f * (y0 - all (2.5f) * y1 + all (2.0f) * y2 - all (0.5f) * y3
                         + f * (all (0.5f) * (y3 - y0) + all (1.5f) * (y1 - y2))));
}

// What sample j of the piece reads from the memories.
inline V2 readAt (const float* mem, const TapeEcho::Block& b, const Reads& r, int j) noexcept
{
    if (b.type != TapeEcho::reverse)
        return catmullRom (mem + r.at[j], r.f[j]);
    const hn::Half<DF> dh;
    const VF weighted = hn::Combine (DF(), hn::Set (dh, r.wB[j]), hn::Set (dh, r.w[j]))
                        * catmullRomTwice (mem + r.at[j], r.f[j], mem + r.atB[j], r.fB[j]);
    return hn::LowerHalf (dh, weighted) + hn::UpperHalf (dh, weighted);
}

// The feedback filters: the tone low-pass (twice for BUCKET), then the low cut.
struct Filters
{
    V2 tone, tone2, low;

    // The high-passed signal of one sample read.
    V2 next (const TapeEcho::Block& b, V2 e, V2 g, V2 lowCut) noexcept
    {
        tone = tone + (e - tone) * g;
        V2 x = tone;
        if (b.type == TapeEcho::bucket)
        {
            tone2 = tone2 + (x - tone2) * g;
            x = tone2;
        }
        low = low + (x - low) * lowCut;
        return x - low;
    }
};

// The feedback of the high-passed signal, on any width.
template <class D>
inline hn::Vec<D> shape (D d, const TapeEcho::Block& b, hn::Vec<D> hp) noexcept
{
    const auto y = hn::Set (d, b.fb) * hp;
    const auto k = hn::Set (d, b.k);
    const auto back = b.linear ? clamp (y, -2.0f, 2.0f) : saturate (y * k) / k;
    return b.pingPong ? hn::Reverse2 (d, back) : back;
}

// Writes count frames (fewer than the length) from frame i on, and their guard copies.
inline void writeFrames (float* mem, int h, int i, const float* into, int count) noexcept
{
    const int first = std::min (count, h - i);
    std::copy_n (into, 2 * first, mem + frameAt (i));
    std::copy_n (into + 2 * first, 2 * (count - first), mem + frameAt (0));
    for (const int f : { h - 1, 0, 1, 2 })
    {
        const int j = f >= i ? f - i : f - i + h;
        if (j < count)
            std::copy_n (into + 2 * j, 2, mem + (f == h - 1 ? 0 : frameAt (h + f)));
    }
}

// The steps of a piece of the loop, shared by the lone echo's loop (runEcho) and the pair's
// (EchoRun): each takes what it works on as arguments, so that the lone loop keeps them in
// registers as locals.

// The piece's input as frames (count samples from `done` on), with the tails of the arrays
// the passes run over as whole vectors (up to `floats`) cleared.
HWY_INLINE void feedFrames (const TapeEcho::Block& b, const float* inL, const float* inR, int done, int count,
                            int floats, float* feed, float* e, float* hp, float* into) noexcept
{
    for (float* buffer : { feed, e, hp, into })
        std::fill (buffer + 2 * count, buffer + floats, 0.0f);
    // adding -0 leaves any float as it is: the right memory takes only the feedback
    for (int j = 0; j < count; ++j)
    {
        const float sL = inL != nullptr ? inL[done + j] : 0.0f, sR = inR != nullptr ? inR[done + j] : 0.0f;
        feed[2 * j] = b.pingPong ? (sL + sR) * 0.5f : sL;
        feed[2 * j + 1] = b.pingPong ? -0.0f : sR;
    }
}

// The reads of samples j.. of the piece and their filters, where no read needs a frame the
// piece writes. The reads of later samples go on while the filters wait on earlier ones;
// with one head, two samples read at once.
HWY_INLINE void readAndFilter (const float* mem, const TapeEcho::Block& b, const Reads& reads, int j, int count,
                               Filters& f, V2 g, V2 lowCut, float* e, float* hp) noexcept
{
    const D2 d;
    if (b.type != TapeEcho::reverse)
        for (; j + 1 < count; j += 2)
        {
            const hn::Half<DF> dh;
            const VF both = catmullRomTwice (mem + reads.at[j], reads.f[j], mem + reads.at[j + 1], reads.f[j + 1]);
            hn::StoreU (both, DF(), e + 2 * j);
            hn::Store (f.next (b, hn::LowerHalf (dh, both), g, lowCut), d, hp + 2 * j);
            hn::Store (f.next (b, hn::UpperHalf (dh, both), g, lowCut), d, hp + 2 * j + 2);
        }
    for (; j < count; ++j)
    {
        const V2 wetNow = readAt (mem, b, reads, j);
        hn::Store (wetNow, d, e + 2 * j);
        hn::Store (f.next (b, wetNow, g, lowCut), d, hp + 2 * j);
    }
}

// The feedback of the whole piece into the memories from frame `start` on; the next write
// index.
HWY_INLINE int writeFed (float* mem, const TapeEcho::Block& b, int h, int start, int count, int floats,
                         const float* feed, const float* hp, float* into) noexcept
{
    const DP dp;
    for (int o = 0; o < floats; o += (int) hn::Lanes (dp))
        hn::Store (hn::Load (dp, feed + o) + shape (dp, b, hn::Load (dp, hp + o)), dp, into + o);
    writeFrames (mem, h, start, into, count);
    return start + count >= h ? start + count - h : start + count;
}

// Where a read needs what an earlier sample of the piece writes: one sample after another.
HWY_INLINE void oneByOne (float* mem, const TapeEcho::Block& b, const Reads& reads, int h, int count, int& writeIndex,
                          Filters& f, V2 g, V2 lowCut, const float* feed, float* e, float* hp, float* into) noexcept
{
    const D2 d;
    for (int j = 0; j < count; ++j)
    {
        const V2 wetNow = readAt (mem, b, reads, j);
        const V2 high = f.next (b, wetNow, g, lowCut);
        hn::Store (wetNow, d, e + 2 * j);
        hn::Store (high, d, hp + 2 * j);
        hn::Store (hn::Load (d, feed + 2 * j) + shape (d, b, high), d, into + 2 * j);
        const int i = writeIndex;
        writeFrame (mem, h, i, into[2 * j], into[2 * j + 1]);
        writeIndex = i + 1 == h ? 0 : i + 1;
    }
}

using WrittenBits = hn::Vec<hn::RebindToUnsigned<DP>>;

// The piece's wet output added to the outputs, and the bits it wrote noted.
HWY_INLINE void addWet (const TapeEcho::Block& b, int done, int count, int floats, const float* e, const float* hp,
                        const float* into, float* wet, WrittenBits& written, float* outL, float* outR) noexcept
{
    const DP dp;
    const VP level = hn::Set (dp, b.level);
    const bool bucket = b.type == TapeEcho::bucket;
    for (int o = 0; o < floats; o += (int) hn::Lanes (dp))
    {
        written = hn::Or (written, hn::BitCast (hn::RebindToUnsigned<DP>(), hn::Load (dp, into + o)));
        hn::Store (hn::Load (dp, bucket ? hp + o : e + o) * level, dp, wet + o);
    }
    for (int j = 0; j < count; ++j)
    {
        outL[done + j] += wet[2 * j];
        outR[done + j] += wet[2 * j + 1];
    }
}

inline V2 loadFrame (float l, float r) noexcept
{
    alignas (16) float frame[2] { l, r };
    return hn::Load (D2(), frame);
}

inline Filters filtersOf (const TapeEcho::State& s) noexcept
{
    return { loadFrame (s.toneL, s.toneR), loadFrame (s.tone2L, s.tone2R), loadFrame (s.lowCutL, s.lowCutR) };
}

// The filters' states and the bits written, back into the echo's state.
inline void storeRun (TapeEcho::State& s, const Filters& filters, WrittenBits written) noexcept
{
    const D2 d;
    alignas (16) float state[2];
    hn::Store (filters.tone, d, state);
    s.toneL = state[0];
    s.toneR = state[1];
    hn::Store (filters.tone2, d, state);
    s.tone2L = state[0];
    s.tone2R = state[1];
    hn::Store (filters.low, d, state);
    s.lowCutL = state[0];
    s.lowCutR = state[1];
    alignas (64) std::uint32_t bits[16];
    hn::Store (written, hn::RebindToUnsigned<DP>(), bits);
    s.written = 0;
    for (int o = 0; o < (int) hn::Lanes (DP()); ++o)
        s.written |= bits[o];
}

// a piece never goes round the memory (which only a rate of a few hertz makes that short)
inline int longestPiece (int h) noexcept { return std::min (piece, h - 8); }

void runEcho (TapeEcho::State& s, const TapeEcho::Block& b, const float* inL, const float* inR, float* outL, float* outR,
              int n) noexcept
{
    const int h = s.length, step = static_cast<int> (hn::Lanes (DP()));
    float* const mem = s.memory.data();
    Wobble wobble (s, b);
    const V2 g = pair (b.g), lowCut = pair (b.lowCut);
    Filters filters = filtersOf (s);
    WrittenBits written = hn::Zero (hn::RebindToUnsigned<DP>());
    // with the delay at rest the reverse window holds still
    const double restWindow = std::max (s.delay, 64.0), restStep = 1.0 / restWindow;

    Reads reads;
    double delay[piece + 8], phase[piece + 8];
    alignas (64) float feed[2 * piece], wet[2 * piece], e[2 * piece], hp[2 * piece], into[2 * piece];
    const int longest = longestPiece (h);
    for (int done = 0; done < n; done += longest)
    {
        const int count = std::min (longest, n - done);
        // the passes run over whole vectors: a short piece's tail holds zeros
        const int floats = (2 * count + step - 1) / step * step;
        feedFrames (b, inL, inR, done, count, floats, feed, e, hp, into);
        const int start = s.writeIndex;
        advance (s, b, wobble, restWindow, restStep, delay, phase, count);
        if (place (b, h, start, delay, phase, reads, count))
        {
            readAndFilter (mem, b, reads, 0, count, filters, g, lowCut, e, hp);
            s.writeIndex = writeFed (mem, b, h, start, count, floats, feed, hp, into);
        }
        else
            oneByOne (mem, b, reads, h, count, s.writeIndex, filters, g, lowCut, feed, e, hp, into);
        addWet (b, done, count, floats, e, hp, into, wet, written, outL, outR);
    }
    storeRun (s, filters, written);
}

// runEcho's call as steps over its pieces, so that two echoes can run theirs side by side
// (TapeEchoPair-inl.h): a piece's feed and write index (feedPiece), its delays (advance) and
// reads (placePiece); where no read needs a frame the piece writes, the reads and filters
// (filterApart) and the feedback into the memories (writeApart), else all of it one sample
// after another (runOneByOne); the piece's output (endPiece); the states back (end). The
// same steps as runEcho's, on members in place of its locals.
struct EchoRun
{
    TapeEcho::State& s;
    const TapeEcho::Block& b;
    const float* const inL;
    const float* const inR;
    float* const outL;
    float* const outR;
    const int h, step;
    float* const mem;
    Wobble wobble;
    const V2 g, lowCut;
    Filters filters;
    WrittenBits written;
    double restWindow, restStep;
    int count = 0, floats = 0, start = 0;

    Reads reads;
    double delay[piece + 8], phase[piece + 8];
    alignas (64) float feed[2 * piece], wet[2 * piece], e[2 * piece], hp[2 * piece], into[2 * piece];

    EchoRun (TapeEcho::State& state, const TapeEcho::Block& block, const float* left, const float* right, float* toLeft,
             float* toRight) noexcept
        : s (state), b (block), inL (left), inR (right), outL (toLeft), outR (toRight), h (state.length),
          step (static_cast<int> (hn::Lanes (DP()))), mem (state.memory.data()), wobble (state, block),
          g (pair (block.g)), lowCut (pair (block.lowCut)), filters (filtersOf (state)),
          written (hn::Zero (hn::RebindToUnsigned<DP>()))
    {
        // with the delay at rest the reverse window holds still
        restWindow = std::max (s.delay, 64.0);
        restStep = 1.0 / restWindow;
    }

    int longest() const noexcept { return longestPiece (h); }

    // The piece of count samples from `done` on up to its reads: its feed and its write
    // index (feedPiece), then its delays (advance) and where it reads (placePiece), which
    // returns whether no read needs a frame the piece writes.
    HWY_INLINE void feedPiece (int done, int samples) noexcept
    {
        count = samples;
        // the passes run over whole vectors: a short piece's tail holds zeros
        floats = (2 * count + step - 1) / step * step;
        feedFrames (b, inL, inR, done, count, floats, feed, e, hp, into);
        start = s.writeIndex;
    }
    HWY_INLINE bool placePiece() noexcept { return place (b, h, start, delay, phase, reads, count); }

    // Samples from j on; the filters' states in f.
    HWY_INLINE void filterFrom (int j, Filters& f) noexcept { readAndFilter (mem, b, reads, j, count, f, g, lowCut, e, hp); }
    HWY_INLINE void filterApart() noexcept
    {
        Filters f = filters;
        filterFrom (0, f);
        filters = f;
    }

    HWY_INLINE void writeApart() noexcept { s.writeIndex = writeFed (mem, b, h, start, count, floats, feed, hp, into); }

    HWY_INLINE void runOneByOne() noexcept
    {
        Filters f = filters;
        oneByOne (mem, b, reads, h, count, s.writeIndex, f, g, lowCut, feed, e, hp, into);
        filters = f;
    }

    HWY_INLINE void endPiece (int done) noexcept { addWet (b, done, count, floats, e, hp, into, wet, written, outL, outR); }

    HWY_INLINE void end() noexcept { storeRun (s, filters, written); }
};

#endif
} // namespace
} // namespace vesk::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
