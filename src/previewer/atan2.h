#pragma once

namespace velmar {

// Two-argument arc tangent in radians, in [-pi, pi].
double arctan2(double y, double x);

}  // namespace velmar
