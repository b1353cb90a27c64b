/*
 * Checks how EvdevKeySource::deviceKind sorts an input device, given the key codes it reports and
 * the configured hold key. The cases run one at a time, and each device is described by a lambda
 * that says whether a code is in its list. A device that reports the hold key is a
 * holdKeyKeyboard, even when that device is a mouse. A keyboard or power button without the hold
 * key is otherKeyboard. A mouse, touchpad or keyless device without it is otherDevice.
 */
#include "platform/EvdevKeySource.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <algorithm>
#include <vector>

using namespace wendle;

namespace {

TEST(EvdevKeySourceDevices, AKeyboardCountsForAccessWhicheverKeysItReports)
{
    using Kind = EvdevKeySource::DeviceKind;
    struct Case {
        const char *name;
        std::vector<int> keys;
        int holdKey;
        Kind expected;
    };
    const std::vector<Case> cases = {
        {"laptop keyboard whose fn stays in the firmware", {KEY_ESC, KEY_A, KEY_RIGHTCTRL}, KEY_FN, Kind::otherKeyboard},
        {"the same keyboard, right Ctrl named", {KEY_ESC, KEY_A, KEY_RIGHTCTRL}, KEY_RIGHTCTRL, Kind::holdKeyKeyboard},
        {"keyboard that reports fn", {KEY_ESC, KEY_A, KEY_FN}, KEY_FN, Kind::holdKeyKeyboard},
        {"hotkey device with fn only", {KEY_FN}, KEY_FN, Kind::holdKeyKeyboard},
        {"power button", {KEY_POWER}, KEY_FN, Kind::otherKeyboard},
        {"mouse", {BTN_LEFT, BTN_RIGHT, BTN_SIDE}, KEY_FN, Kind::otherDevice},
        {"mouse, its side button named", {BTN_LEFT, BTN_RIGHT, BTN_SIDE}, BTN_SIDE, Kind::holdKeyKeyboard},
        {"touchpad", {BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH}, KEY_FN, Kind::otherDevice},
        {"no keys at all (a lid switch)", {}, KEY_FN, Kind::otherDevice},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A code counts as reported only if it appears in the case's list, so the empty list
        // reports nothing.
        const auto reports = [&](int code) { return std::find(c.keys.begin(), c.keys.end(), code) != c.keys.end(); };
        EXPECT_EQ(EvdevKeySource::deviceKind(reports, c.holdKey), c.expected);
    }
}

} // namespace
