// What a piece of the eight-line network holds, one row per line, and how a piece's read
// positions, fractions and gains are worked out from the lines' delays. Included once per
// instruction set by SpaceReverbNetwork-inl.h (which runs the piece); the guard toggles with
// the target.

#if defined(VESK_ENGINE_SPACE_REVERB_DELAYS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_SPACE_REVERB_DELAYS_INL_H_
#undef VESK_ENGINE_SPACE_REVERB_DELAYS_INL_H_
#else
#define VESK_ENGINE_SPACE_REVERB_DELAYS_INL_H_
#endif

#include "engine/Dsp.h"
#include "engine/Lanes-inl.h"
#include "engine/SpaceReverb.h"
#include "engine/SpaceReverbShared.h"

#include <hwy/highway.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::HWY_NAMESPACE
{
namespace
{
using namespace vesk::lanes::HWY_NAMESPACE;

// A line's consecutive samples side by side: the target's widest double vector, floats and
// integers of as many lanes, and the widest float vector (DW).
using DS = hn::ScalableTag<double>;
using VS = hn::Vec<DS>;
using DSF = hn::Rebind<float, DS>;
using DSI = hn::Rebind<std::int32_t, DS>;

// A piece's rows hold this many lanes more, so that a vector started anywhere in it fits.
constexpr int room = piece + HWY_MAX_BYTES / static_cast<int> (sizeof (float));
static_assert (piece % (HWY_MAX_BYTES / sizeof (float)) == 0, "whole vectors cover a piece");

// first, first + 1, ... : Highway's Iota from a start known only at run time goes through
// memory lane by lane (and the wide load then waits on the narrow stores).
template <class D, typename T>
inline hn::Vec<D> countFrom (D d, T first) noexcept
{
    return hn::Iota (d, 0) + hn::Set (d, static_cast<hn::TFromD<D>> (first));
}

// exp2Split on a line's samples
inline hn::Vec<DSF> exp2Split (VS x) noexcept
{
    const DS ds;
    const DSF df;
    const DSI di;
    const VS whole = hn::Floor (x + hn::Set (ds, 0.5));
    const auto f = hn::DemoteTo (df, x - whole);
    const auto p = hn::Set (df, 1.0f) + f * horner (f, dsp::kernel::exp2);
    const auto bits = hn::ShiftLeft<23> (hn::DemoteTo (di, whole) + hn::Set (di, 127));
    return p * hn::BitCast (df, bits);
}

// What one piece holds for the eight lines, one row per line (samples side by side).
struct PieceRows
{
    double scale[room], sin1[room], sin2[room];
    double at[SpaceReverb::numLines][room]; // the read positions' whole parts (where atRow)
    float fraction[SpaceReverb::numLines][room], gain[SpaceReverb::numLines][room];
    float read[SpaceReverb::numLines][room], damped[SpaceReverb::numLines][room], wrote[SpaceReverb::numLines][room];
    float input[room], fed[room], shimmerOut[room], outLeft[room], outRight[room];
    float heldGain[SpaceReverb::numLines];
    int lanes; // the piece's samples rounded up to whole float vectors: what the rows cover
    int first[SpaceReverb::numLines];     // the whole part of the piece's first read position
    bool straight[SpaceReverb::numLines]; // the reads step on by one sample and the line does not wrap
    bool atRow[SpaceReverb::numLines];    // else the whole parts run first, first + 1, ...
};

// A steady delay t read from a write index that does not wrap over the piece: the positions
// are index + i - t, each rounded once, and where that is negative, plus the line's length,
// rounded again. A whole number i shifts a value within its binade (between two powers of
// two) without moving its rounding: where the lanes' values lie well inside one binade (by
// more than a sample) at each rounding, each position is the first one plus i exactly, so
// every lane has the first one's fraction and the whole parts run straight. Fills the rows
// there and returns true; else false, for the lanes' own sums.
inline bool steadyPositions (SpaceReverb& r, PieceRows& p, int j, int m, double t) noexcept
{
    const auto binade = [] (double x)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits >> 52;
    };
    // positive values from x to x + lanes - 1, all inside one binade
    const int lanes = p.lanes;
    const auto inside = [&] (double x) { return x >= 2.0 && binade (x - 1.0) == binade (x + (lanes + 1)); };
    double first = r.lineIndex[j] - t;
    if (first < 0.0)
    {
        // the values run from -first down to -first - (lanes - 1)
        if (! inside (-first - (lanes - 1)))
            return false;
        first = first + r.lineLength[j];
    }
    if (! inside (first))
        return false;
    const double whole = std::floor (first);
    const DW dw;
    const VW fraction = hn::Set (dw, static_cast<float> (first - whole));
    for (int i = 0; i < p.lanes; i += static_cast<int> (hn::Lanes (dw)))
        hn::StoreU (fraction, dw, p.fraction[j] + i);
    p.atRow[j] = false;
    p.first[j] = static_cast<int> (whole);
    p.straight[j] = p.first[j] + m < r.lineLength[j];
    return true;
}

// Line j's delays over the piece's lanes (its rows padded by repeating the last sample): the
// read positions' whole parts and fractions and, unless frozen, the gains. `steady`: the
// delay and its gain hold still over the piece (one gain for it); `moved`: the sines move
// the delay. Returns the shortest delay.
template <bool steady, bool moved>
double lineDelaysAs (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, PieceRows& p, int j, int m) noexcept
{
    const DS ds;
    const DSF df;
    const DSI di;
    const DW dw;
    const hn::RebindToSigned<DW> dwi;
    const int lanes = static_cast<int> (hn::Lanes (ds));
    const VS perMs = hn::Set (ds, b.samplesPerMs[j]), w1 = hn::Set (ds, b.modWeight1[j]), w2 = hn::Set (ds, b.modWeight2[j]);
    const VS maxDelay = hn::Set (ds, b.maxDelay[j]), two = hn::Set (ds, 2.0), zero = hn::Zero (ds);
    const VS length = hn::Set (ds, static_cast<double> (r.lineLength[j])), log2Decay = hn::Set (ds, b.log2Decay);
    const VS step = hn::Set (ds, static_cast<double> (lanes));
    VS index = countFrom (ds, r.lineIndex[j]);
    index = hn::IfThenElse (index >= length, index - length, index);
    // A line the sines do not move has weights of zero: they would add a zero to a positive
    // delay. Left out, its delays need not wait for the sines' chain.
    auto delay = [&] (int i)
    {
        VS t = perMs * hn::LoadU (ds, p.scale + i);
        if constexpr (moved)
            t = t + (w1 * hn::LoadU (ds, p.sin1 + i) + w2 * hn::LoadU (ds, p.sin2 + i));
        return hn::IfThenElse (t < two, two, hn::Min (t, maxDelay));
    };
    const VS steadyDelay = steady ? hn::Set (ds, hn::GetLane (delay (0))) : zero;
    // Without a wrap of the write index in the piece its lanes only step on.
    const bool indexWraps = r.lineIndex[j] + p.lanes > r.lineLength[j];
    const bool gains = ! steady && ! b.freeze;
    // straight: the whole parts of the piece's samples run first, first + 1, ..., that is
    // each less its sample's place in the piece is one value (checked on the doubles, which
    // hold them exactly), its least and its greatest gathered over the vectors
    const VS none = hn::Set (ds, 1.0e30);
    VS shortest = none, least = none, greatest = hn::Neg (none), place = hn::Iota (ds, 0);
    // One double vector's samples from i on: their fractions narrowed and, for the gains,
    // the exponents' fractions narrowed and their whole parts as a float's exponent bits.
    auto part = [&] (int i, hn::Vec<DSF>& fraction, hn::Vec<DSF>& gainFraction, hn::Vec<DSI>& gainBits)
    {
        const VS t = steady ? steadyDelay : delay (i);
        if constexpr (! steady)
            shortest = hn::Min (shortest, t);
        VS pos = index - t;
        pos = hn::IfThenElse (pos < zero, pos + length, pos);
        const VS whole = hn::Floor (pos);
        fraction = hn::DemoteTo (df, pos - whole);
        hn::StoreU (whole, ds, p.at[j] + i);
        const VS offset = whole - place;
        if (i + lanes <= m)
        {
            least = hn::Min (least, offset);
            greatest = hn::Max (greatest, offset);
        }
        else if (i < m)
        {
            const auto in = hn::FirstN (ds, static_cast<std::size_t> (m - i));
            least = hn::Min (least, hn::IfThenElse (in, offset, none));
            greatest = hn::Max (greatest, hn::IfThenElse (in, offset, hn::Neg (none)));
        }
        place = place + step;
        if (gains)
        {
            // exp2Split's steps up to its polynomial
            const VS x = t * log2Decay;
            const VS xWhole = hn::Floor (x + hn::Set (ds, 0.5));
            gainFraction = hn::DemoteTo (df, x - xWhole);
            gainBits = hn::ShiftLeft<23> (hn::DemoteTo (di, xWhole) + hn::Set (di, 127));
        }
        index = index + step;
        if (indexWraps)
            index = hn::IfThenElse (index >= length, index - length, index);
    };
    // Two double vectors' fractions and gains stored as one float vector (the reads and
    // the mix load whole float vectors, which a pair of narrower stores cannot forward to),
    // the gains' polynomial taken on both at once.
    for (int i = 0; i < p.lanes; i += 2 * lanes)
    {
        hn::Vec<DSF> fraction0, fraction1, f0 = hn::Zero (df), f1 = hn::Zero (df);
        hn::Vec<DSI> bits0 = hn::Zero (di), bits1 = hn::Zero (di);
        part (i, fraction0, f0, bits0);
        part (i + lanes, fraction1, f1, bits1);
        hn::StoreU (hn::Combine (dw, fraction1, fraction0), dw, p.fraction[j] + i);
        if (gains)
        {
            const VW f = hn::Combine (dw, f1, f0);
            const VW polynomial = hn::Set (dw, 1.0f) + f * horner (f, dsp::kernel::exp2);
            hn::StoreU (polynomial * hn::BitCast (dw, hn::Combine (dwi, bits1, bits0)), dw, p.gain[j] + i);
        }
    }
    const double first = hn::GetLane (hn::MinOfLanes (ds, least));
    p.atRow[j] = true;
    p.first[j] = static_cast<int> (first);
    p.straight[j] = first == hn::GetLane (hn::MaxOfLanes (ds, greatest)) && p.first[j] + m < r.lineLength[j];
    return steady ? hn::GetLane (steadyDelay) : hn::GetLane (hn::MinOfLanes (ds, shortest));
}

// lineDelaysAs for line j: steady where `held` (first its gain, then its positions the
// short way where they allow it), else moved where the sines move it.
inline double lineDelays (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, PieceRows& p, int j, int m, bool held) noexcept
{
    if (held)
    {
        // lane 0 of the vector form, from the lane alone (minpd keeps its second operand
        // unless the first is less)
        double t = b.samplesPerMs[j] * p.scale[0];
        t = t < 2.0 ? 2.0 : (t < b.maxDelay[j] ? t : b.maxDelay[j]);
        if (! b.freeze)
        {
            const double x = t * b.log2Decay;
            if (x != r.heldExponent[j])
            {
                r.heldExponent[j] = x;
                r.heldGain[j] = hn::GetLane (exp2Split (hn::Set (DS(), x)));
            }
            p.heldGain[j] = r.heldGain[j];
        }
        if (r.lineIndex[j] + p.lanes <= r.lineLength[j] && steadyPositions (r, p, j, m, t))
            return t;
        return lineDelaysAs<true, false> (r, b, p, j, m);
    }
    if (b.modulated[j])
        return lineDelaysAs<false, true> (r, b, p, j, m);
    return lineDelaysAs<false, false> (r, b, p, j, m);
}

} // namespace
} // namespace vesk::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#endif
