// SPDX-License-Identifier: MIT
// The PC speaker and the millisecond delay.
#pragma once
#include <cstdint>

namespace demolib {

void ToneOn(uint16_t hz);  // the speaker sounds until ToneOff
void ToneOff();
void Delay(uint16_t ms);  // waits about that long; the retrace clock runs on

}  // namespace demolib
