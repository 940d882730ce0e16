#!/usr/bin/env python3
"""Note onsets of float WAV renders, and how two renders' onsets compare.

    onsets.py A.wav B.wav      prints both onset counts, the matched onsets, the largest
                               onset offset and the largest sample difference; exits 1
                               when a clear onset of either has no partner within a frame

An onset is a frame whose peak is above 0.02 and twice the peak of the four frames
before it. A clear onset rises at least three times with a peak above 0.03: renders that
differ by rounding may disagree about an onset near the threshold, never about a clear one.
"""
import struct
import sys
from array import array

FRAME = 64          # samples per envelope frame
GAP = 0.05          # seconds: onsets closer than this are one onset


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            tag_format, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            fmt = (tag_format, channels, rate, bits)
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise SystemExit(f"{path}: no format or data")
    tag_format, channels, rate, bits = fmt
    if bits != 32 or tag_format not in (3, 0xFFFE):
        raise SystemExit(f"{path}: expected 32-bit float samples")
    values = array("f")
    values.frombytes(samples[: len(samples) // 4 * 4])
    return rate, channels, values


def onsets(rate, channels, values, clear_only=False):
    frames = len(values) // channels
    peaks = []
    for start in range(0, frames, FRAME):
        chunk = values[start * channels:min(frames, start + FRAME) * channels]
        peaks.append(max((abs(x) for x in chunk), default=0.0))
    found, last = [], -10**9
    for i, p in enumerate(peaks):
        before = max(peaks[max(0, i - 4):i], default=0.0)
        if p > 0.02 and p > 2.0 * before and (i - last) * FRAME >= GAP * rate:
            last = i
            if not clear_only or (p > 0.03 and p > 3.0 * before):
                found.append(i * FRAME)
    return found


def unmatched(wanted, found):
    """The onsets of `wanted` with no onset of `found` within a frame."""
    return [t for t in wanted if not any(abs(t - u) <= FRAME for u in found)]


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    (ra, ca, a), (rb, cb, b) = read_wav(sys.argv[1]), read_wav(sys.argv[2])
    oa, ob = onsets(ra, ca, a), onsets(rb, cb, b)
    lost = unmatched(onsets(ra, ca, a, True), ob) + unmatched(onsets(rb, cb, b, True), oa)
    worst = max((min(abs(t - u) for u in ob) for t in oa if ob and t not in unmatched([t], ob)), default=0)
    n = min(len(a), len(b))
    most = max((abs(a[i] - b[i]) for i in range(n)), default=0.0)
    print(f"onsets: {len(oa)} and {len(ob)}, {len(oa) - len(unmatched(oa, ob))} within a frame, "
          f"clear onsets without a partner {len(lost)}, largest offset {worst} samples, "
          f"largest sample difference {most:.3g}")
    if lost or not oa:
        sys.exit(1)


if __name__ == "__main__":
    main()
