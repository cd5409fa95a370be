#pragma once
// The isochronic pulse envelope over one pulse cycle: an ON window from
// `start` lasting `duty`, shaped by its attack and release edges.

#include "voices/BankSetup.h"

namespace voices {

// Edge shapes over 0..1: hard, linear, smoothstep, smootherstep.
inline double edgeShape(int edge, double x) noexcept {
    switch (edge) {
    case 0: return x > 0 ? 1.0 : 0.0;
    case 1: return x;
    case 2: return x * x * (3 - 2 * x);
    default: return x * x * x * (x * (6 * x - 15) + 10);
    }
}

// E at pulse phase `phase` (cycles, 0 <= phase < 1); the window may wrap past 1.
inline double pulseEnvelope(const IsochronicEnvelope& e, double phase) noexcept {
    if (e.duty >= 1) return 1.0;
    double offset = phase - e.start;
    if (offset < 0) offset += 1;
    const double u = offset / e.duty;
    if (u <= 0 || u >= 1) return 0.0;
    if (u < e.attack) return edgeShape(e.edge, u / e.attack);
    if (u <= 1 - e.release) return 1.0;
    return e.release > 0 ? edgeShape(e.edge, (1 - u) / e.release) : 0.0;
}

}  // namespace voices
