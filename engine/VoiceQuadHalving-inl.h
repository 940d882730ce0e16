// The voices' two decimators, all four lanes at once.
// Included once per instruction set by VoiceQuad.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_HALVING_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_HALVING_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_HALVING_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_HALVING_INL_H_
#endif

#include "engine/VoiceQuadState-inl.h"

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE::quad
{
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;

// ---------------------------------------------------------------------------------------
// The two halvings of every lane at once: each decimator's last 31 inputs, then the new
// ones, lane by lane as the render leaves them; the sums run in the same tap order as
// HalfBand::process, over several outputs of all four lanes at a time.

// The taps that are not the sinc's zeros, in order (every other one, and the centre).
struct LiveTaps
{
    int k[HalfBand::numTaps];
    int count = 0;
    constexpr LiveTaps() noexcept : k {}
    {
        for (int t = 0; t < HalfBand::numTaps; ++t)
            if (((t - HalfBand::numTaps / 2) & 1) != 0 || t == HalfBand::numTaps / 2)
                k[count++] = t;
    }
};
constexpr LiveTaps liveTaps;
static_assert (liveTaps.count == 17, "16 odd-distance taps and the centre");

// numOut outputs of one halving from 2 * numOut inputs `in` ([sample][lane]) into `out`,
// through the lanes' decimators `bands` (null for a lane that does not render).
void halve (HalfBand* const (&bands)[L], const float* in, float* out, int numOut, float* scratch) noexcept
{
    constexpr int taps = HalfBand::numTaps;
    const int numIn = 2 * numOut;
    static const float none[2 * taps] {};

    // The run (history, then input) split into its even and odd samples, lane by lane
    // ([sample][lane]); `x` is room for the tail when the input is shorter than a history.
    float* const even = scratch;                                  // samples 0, 2, 4 ... of history + input
    float* const odd = even + ((taps + Voice::maxOsSamples) / 2 + 4) * L;
    float* const x = odd + ((taps + Voice::maxOsSamples) / 2 + 4) * L;
    const float* h[L];
    for (int l = 0; l < L; ++l)
        h[l] = bands[l] != nullptr ? bands[l]->history + bands[l]->writeIndex : none;
    // The history's 31 straight from each lane's (the 32nd odd one read is the input's
    // first, written over below).
    for (int k = 0; k < taps; k += 2 * L)
    {
        VF e[L], o[L];
        for (int l = 0; l < L; ++l)
            hn::LoadInterleaved2 (DF(), h[l] + k, e[l], o[l]);
        hn::StoreInterleaved4 (e[0], e[1], e[2], e[3], DF(), even + (k / 2) * L);
        hn::StoreInterleaved4 (o[0], o[1], o[2], o[3], DF(), odd + (k / 2) * L);
    }
    // Input sample 2q is sample 31 + 2q of the whole run, so it lands among the odd ones.
    for (int q = 0; q < numOut; ++q)
    {
        hn::StoreU (hn::LoadU (DF(), in + 2 * q * L), DF(), odd + (taps / 2 + q) * L);
        hn::StoreU (hn::LoadU (DF(), in + (2 * q + 1) * L), DF(), even + (taps / 2 + 1 + q) * L);
    }

    // out[j] = sum over k of coeffs[k] * x[2j + 2 + k]: even k read even[j + 1 + k/2], odd k odd[j + 1 + (k-1)/2]
    const float* coeffs = HalfBand::coefficients();
    VW c[liveTaps.count];
    for (int t = 0; t < liveTaps.count; ++t)
        c[t] = wide (coeffs[liveTaps.k[t]]);
    for (int j = 0; j < numOut; j += wideStep())
    {
        VW acc = hn::Zero (DW());
        for (int t = 0; t < liveTaps.count; ++t)
        {
            const int k = liveTaps.k[t];
            const float* src = (k & 1) == 0 ? even + (j + 1 + k / 2) * L : odd + (j + 1 + k / 2) * L;
            acc = acc + c[t] * hn::LoadU (DW(), src);
        }
        hn::StoreU (acc, DW(), out + j * L);
    }

    // The newest 31 samples become the history, oldest first from position 0, four at a
    // time, the last four overlapping the four before. Only the first copy is written: from
    // writeIndex 0 every reader reads no further before it has written both copies itself.
    const float* newest = in + (numIn - taps) * L;
    if (numIn < taps)
    {
        auto sample = [&] (int s) { return (s & 1) == 0 ? even + (s / 2) * L : odd + (s / 2) * L; };
        for (int k = 0; k < taps; ++k)
            hn::StoreU (hn::LoadU (DF(), sample (numIn + k)), DF(), x + k * L);
        newest = x;
    }
    for (int k = 0; k < taps; k += L)
    {
        const int at = std::min (k, taps - L);
        VF v[L];
        hn::LoadInterleaved4 (DF(), newest + at * L, v[0], v[1], v[2], v[3]);
        for (int l = 0; l < L; ++l)
            if (bands[l] != nullptr)
                hn::StoreU (v[l], DF(), bands[l]->history + at);
    }
    for (int l = 0; l < L; ++l)
        if (bands[l] != nullptr)
            bands[l]->writeIndex = 0;
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
