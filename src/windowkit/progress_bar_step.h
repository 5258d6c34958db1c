#pragma once

#include <QProgressBar>

namespace lumi {

// Advances a bar by one step; past the end of its range it starts again from the beginning, so a
// bar stepped by a timer fills again and again while the work goes on.
inline void StepProgressBar(QProgressBar& bar, int step) {
    const long long next = static_cast<long long>(bar.value()) + step;
    bar.setValue(next > bar.maximum() ? bar.minimum() : static_cast<int>(next));
}

} // namespace lumi
