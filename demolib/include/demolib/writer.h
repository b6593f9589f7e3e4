// SPDX-License-Identifier: MIT
// The fly-in writer: every letter flies from the bottom centre of the text
// screen to its place, then the speaker clicks. And the three end screens.
#pragma once
#include <cstdint>
#include <string_view>

namespace demolib {

void FlyInWriter(std::string_view text, int16_t row, uint8_t colour);
// Returns at once when a key is pending after a flight step; the key stays.
void FlyInWriterAbortable(std::string_view text, int16_t row, uint8_t colour);
// Seeds the generator, then draws every flight step in a random colour 1..15.
void FlyInWriterRandomColour(std::string_view text, int16_t row);

// The flight column of letter i of a line aimed at row target, in row r.
int FlightColumn(int letter, int target, int row);

void PointcloudEndScreen();
void PlasmascrollEndScreen();
void GlowblobsEndScreen();

}  // namespace demolib
