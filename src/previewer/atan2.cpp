#include "atan2.h"

extern "C" double atan2(double, double);

namespace velmar {

double arctan2(double y, double x) { return ::atan2(y, x); }

}  // namespace velmar
