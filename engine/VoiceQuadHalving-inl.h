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

    // The histories, oldest first, lane by lane ([sample][lane], one sample to spare).
    float* const x = scratch;                                     // history, then the tail
    float* const even = x + (taps + 1) * L;                       // samples 0, 2, 4 ... of history + input
    float* const odd = even + ((taps + Voice::maxOsSamples) / 2 + 4) * L;
    const float* h[L];
    for (int l = 0; l < L; ++l)
        h[l] = bands[l] != nullptr ? bands[l]->history + bands[l]->writeIndex : none;
    for (int k = 0; k < taps; k += L)
        hn::StoreInterleaved4 (hn::LoadU (DF(), h[0] + k), hn::LoadU (DF(), h[1] + k), hn::LoadU (DF(), h[2] + k),
                               hn::LoadU (DF(), h[3] + k), DF(), x + k * L);
    auto sample = [&] (int k) { return k < taps ? x + k * L : in + (k - taps) * L; };
    for (int k = 0; k < taps + numIn; ++k)
        hn::StoreU (hn::LoadU (DF(), sample (k)), DF(), ((k & 1) == 0 ? even : odd) + (k / 2) * L);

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

    // The newest 31 samples become the history, oldest first from position 0.
    for (int k = 0; k < taps; ++k)
        hn::StoreU (hn::LoadU (DF(), sample (numIn + k)), DF(), x + k * L);
    for (int k = 0; k < taps; k += L)
    {
        VF v[L];
        hn::LoadInterleaved4 (DF(), x + k * L, v[0], v[1], v[2], v[3]);
        for (int l = 0; l < L; ++l)
        {
            if (bands[l] == nullptr)
                continue;
            float* const hist = bands[l]->history;
            if (k + L <= taps)
            {
                hn::StoreU (v[l], DF(), hist + k);
                hn::StoreU (v[l], DF(), hist + k + taps);
                continue;
            }
            alignas (16) float four[L];
            hn::Store (v[l], DF(), four);
            for (int m = 0; k + m < taps; ++m)
                hist[k + m] = hist[k + m + taps] = four[m];
        }
    }
    for (int l = 0; l < L; ++l)
        if (bands[l] != nullptr)
            bands[l]->writeIndex = 0;
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
