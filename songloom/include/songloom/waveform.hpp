#pragma once

// The standard wave functions of one period, of a phase in radians. The phase may lie outside one
// period; the functions repeat every 2π.

namespace songloom::waveform {

// The 32-bit float nearest to 2π, which every phase computation of the synthesiser uses.
inline constexpr float two_pi = 6.2831855f;

float sine(float phase);
// 1 for the first half of the period, -1 for the second.
float hard_square(float phase);
// A square wave with rounded edges, peaking at 0.5.
float soft_square(float phase);
// Rises from -1 to 1 over the period.
float saw(float phase);
// Half a sine period per period: -1 at the period's edges, 1 in its middle.
float hill(float phase);
// 0 at the start, 1 at a quarter, -1 at three quarters.
float triangle(float phase);

}  // namespace songloom::waveform
