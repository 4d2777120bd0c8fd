#ifndef UNITS_H
#define UNITS_H

// The units the measurements, their reports and their views share, each
// conversion written once. Rates travel in bits per second; KiB per second
// is only how the receive loop counts its samples.
namespace Units {
constexpr double bitsPerByte = 8;
constexpr double bytesPerKiB = 1024;
constexpr double bitsPerKiB = bitsPerByte * bytesPerKiB;
constexpr double bitsPerMegabit = 1e6;
constexpr double msPerSecond = 1000;
constexpr double bytesPerMegabyte = 1e6;

constexpr double bitsFromKiB(double kib) { return kib * bitsPerKiB; }
constexpr double megabitsFromBits(double bits) { return bits / bitsPerMegabit; }
constexpr double bitsFromMegabits(double megabits) { return megabits * bitsPerMegabit; }
constexpr double megabytesFromBytes(double bytes) { return bytes / bytesPerMegabyte; }
// The rate of `bytes` moved in `ms`; 0 for no time.
constexpr double bitsPerSecondOf(double bytes, double ms) { return ms > 0 ? bytes * bitsPerByte * msPerSecond / ms : 0; }
}

#endif
