// SHIMMER's pitch shift over a stretch of a piece for the lines side by side, in steps so
// that what does not run on from sample to sample goes a vector of samples at a time: the
// writes of the wet signal, the heads' phases (a chain of double adds), their positions and
// window gains in vectors, the reads and the low cut sample by sample, then the clipper and
// the input in vectors. The same operations on every value as the sample-by-sample form
// (diffuseInput in SpaceReverbInput.h). Included once per instruction set by
// SpaceReverbNetwork-inl.h; the guard toggles with the target.

#if defined(VESK_ENGINE_SPACE_REVERB_SHIMMER_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_SPACE_REVERB_SHIMMER_INL_H_
#undef VESK_ENGINE_SPACE_REVERB_SHIMMER_INL_H_
#else
#define VESK_ENGINE_SPACE_REVERB_SHIMMER_INL_H_
#endif

#include "engine/Dsp.h"
#include "engine/Lanes-inl.h"
#include "engine/SpaceReverb.h"
#include "engine/SpaceReverbDelays-inl.h"
#include "engine/SpaceReverbShared.h"

#include <hwy/highway.h>

#include <cmath>
#include <cstdint>

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::HWY_NAMESPACE
{
namespace
{
namespace shimmer
{
using namespace vesk::lanes::HWY_NAMESPACE;

// Samples from..to: the shifted octave into shimmerOut and the input plus it into x. Each
// sample writes the wet signal of the one before it, taken from the outputs' rows that the
// lines gave for the stretch. The heads read at least two samples behind the write and at
// most a window and three (less than the line's length less a piece): every read reaches
// what is written before it, so the stretch's writes go first.
inline void shimmerPiece (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const float* inL, const float* inR,
                          const float* outLeft, const float* outRight, float* x, float* shimmerOut, int from, int to,
                          std::uint32_t& shimmerWritten) noexcept
{
    const DS ds;
    const DSF df;
    const DW dw;
    const int lanes = static_cast<int> (hn::Lanes (ds));
    float* const line = r.shimmerLine.data();
    const int length = static_cast<int> (r.shimmerLine.size());
    const int count = to - from;
    const int start = r.shimmerIndex;

    // the writes
    std::uint32_t bits = 0;
    {
        float wet = r.wetMono;
        int index = start;
        for (int i = from; i < to; ++i)
        {
            line[index] = wet;
            bits |= dsp::bitsOf (wet);
            index = index + 1 == length ? 0 : index + 1;
            wet = (outLeft[i] + outRight[i]) * 0.5f;
        }
        r.shimmerIndex = index;
        r.wetMono = wet;
    }
    shimmerWritten |= bits;

    // the heads' phases, the last one repeated over the rows' padding
    HWY_ALIGN double phase[room];
    const int rows = (count + lanes - 1) / lanes * lanes;
    {
        double ph = r.shimmerPhase;
        const double step = 1.0 / b.shimmerWindow;
        for (int k = 0; k < count; ++k)
        {
            phase[k] = ph;
            ph += step;
            ph -= std::floor (ph);
        }
        for (int k = count; k < rows; ++k)
            phase[k] = phase[count - 1];
        r.shimmerPhase = ph;
    }

    // the heads' positions (as readLinear takes them: the place, its neighbour and the
    // fraction) and window gains
    HWY_ALIGN std::int32_t atA[room], atB[room], nextA[room], nextB[room];
    HWY_ALIGN float fractionA[room], fractionB[room], gainA[room], gainB[room];
    {
        const DSI di;
        const auto lengthI = hn::Set (di, length), oneI = hn::Set (di, 1), zeroI = hn::Zero (di);
        // a position's whole part (it is not negative), its neighbour and its fraction
        const auto split = [&] (VS pos, std::int32_t* at, std::int32_t* next, float* fraction, int k)
        {
            const VS whole = hn::Floor (pos);
            const auto i = hn::DemoteTo (di, whole);
            const auto n = i + oneI;
            hn::StoreU (i, di, at + k);
            hn::StoreU (hn::IfThenElse (n == lengthI, zeroI, n), di, next + k);
            hn::StoreU (hn::DemoteTo (df, pos - whole), df, fraction + k);
        };
        const VS one = hn::Set (ds, 1.0), half = hn::Set (ds, 0.5), two = hn::Set (ds, 2.0), zero = hn::Zero (ds);
        const VS window = hn::Set (ds, b.shimmerWindow), size = hn::Set (ds, static_cast<double> (length));
        VS index = hn::Iota (ds, 0) + hn::Set (ds, static_cast<double> (start));
        for (int k = 0; k < rows; k += lanes)
        {
            const VS p = hn::Load (ds, phase + k);
            const VS a = p - hn::Floor (p);
            VS bb = p + half;
            bb = bb - hn::Floor (bb);
            const VS at = hn::IfThenElse (index >= size, index - size, index);
            VS pa = at - ((one - a) * window + two);
            pa = hn::IfThenElse (pa < zero, pa + size, pa);
            VS pb = at - ((one - bb) * window + two);
            pb = hn::IfThenElse (pb < zero, pb + size, pb);
            split (pa, atA, nextA, fractionA, k);
            split (pb, atB, nextB, fractionB, k);
            hn::StoreU (hn::DemoteTo (df, one - hn::Abs (two * a - one)), df, gainA + k);
            hn::StoreU (hn::DemoteTo (df, one - hn::Abs (two * bb - one)), df, gainB + k);
            index = index + hn::Set (ds, static_cast<double> (lanes));
        }
    }

    // the reads and the low cut, which runs on from sample to sample
    {
        float low = r.shimmerLow;
        const float coeff = b.shimmerCoeff;
        for (int k = 0; k < count; ++k)
        {
            // readLinear's steps
            const float a0 = line[atA[k]], a1 = line[nextA[k]], b0 = line[atB[k]], b1 = line[nextB[k]];
            const float q = gainA[k] * (a0 + (a1 - a0) * fractionA[k]) + gainB[k] * (b0 + (b1 - b0) * fractionB[k]);
            low += (q - low) * coeff;
            shimmerOut[from + k] = q - low;
        }
        r.shimmerLow = low;
        r.shimmerOut = shimmerOut[to - 1];
    }

    // the clipper and the input
    const int vector = static_cast<int> (hn::Lanes (dw));
    int i = from;
    for (; i + vector <= to; i += vector)
    {
        const VW left = inL != nullptr ? hn::LoadU (dw, inL + i) : hn::Zero (dw);
        const VW right = inR != nullptr ? hn::LoadU (dw, inR + i) : hn::Zero (dw);
        const VW out = hn::LoadU (dw, shimmerOut + i);
        hn::StoreU ((left + right) * hn::Set (dw, 0.5f) + saturate (hn::Set (dw, 2.0f) * out), dw, x + i);
    }
    for (; i < to; ++i)
    {
        const float in = (inL != nullptr ? inL[i] : 0.0f) + (inR != nullptr ? inR[i] : 0.0f);
        x[i] = in * 0.5f + dsp::saturate (2.0f * shimmerOut[i]);
    }
}
} // namespace shimmer
} // namespace
} // namespace vesk::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#endif
