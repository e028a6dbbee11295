#pragma once
// Exponential and trigonometric functions on 32-bit floats that give the same bits on
// every platform. The C libraries of the two builds round expf, sinf, cosf and atan2f
// differently, and meadows that share a flock (and two runs of one seed) must agree bit
// for bit; square root, floor and fmod are exact in IEEE arithmetic and need no twin.
//
// Each function evaluates in double precision with its own range reduction and
// polynomial and rounds once to float, so it is within one unit in the last place of
// the true value and almost always the correctly rounded one. sin and cos reduce every
// finite float exactly, however large.

namespace grazeling_core::stable_math {

float exp(float x);
float sin(float x);
float cos(float x);
// Same quadrants and signed zeros as std::atan2.
float atan2(float y, float x);

}  // namespace grazeling_core::stable_math
