#pragma once

#include "core/fax_session.h"

namespace lumi {

// The pauses of the service work. A pause taken while a window is open ends early when the window
// closes, so Close never waits a whole pause out.
class Pauser {
public:
    virtual ~Pauser() = default;
    // Waits milliseconds; when windowOpen is given (the pause belongs to an open window), returns
    // as soon as it is clear.
    virtual void pause(int milliseconds, const SharedFlag* windowOpen) = 0;
};

// Real time.
class SteadyPauser : public Pauser {
public:
    void pause(int milliseconds, const SharedFlag* windowOpen) override;
};

} // namespace lumi
