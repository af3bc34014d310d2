// Kit clock: milliseconds since the kit started; virtual under the test automation.
#include <chrono>
#include <thread>

#include "kit/kit.h"
#include "kit/kit_gfx_local.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point& ClockOrigin()
{
    // The origin is set on first use, and KitClockStart resets it so that time counts from the
    // start of the kit.
    static SteadyClock::time_point origin = SteadyClock::now();
    return origin;
}

}  // namespace

void KitClockStart()
{
    ClockOrigin() = SteadyClock::now();
}

int GetMilliseconds()
{
    // Under virtual time the automation clock is returned and the wall clock is not read.
    if (KitAutomationVirtualTime()) return KitAutomationVirtualClock();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - ClockOrigin());
    return static_cast<int>(elapsed.count());
}

int WaitMilliseconds(int ms)
{
    // After the kit has ended, or for a wait of zero or less, the call returns at once.
    if (kitGfx.ended || ms <= 0) return 0;
    if (KitAutomationVirtualTime()) {
        // Under virtual time the wait does not sleep; it advances the virtual clock by ms and
        // returns at once.
        KitAutomationClockAdvance(ms);
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
}
