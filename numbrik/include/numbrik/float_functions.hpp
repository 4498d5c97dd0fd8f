#pragma once

// Exponential, logarithmic and trigonometric functions with one spelling for float and double.
//
// Each overload is the C maths library function of its own width (expf for float, exp for double),
// so single-precision code never silently computes in double and rounds; results match the C
// library bit for bit.

#include <math.h>

#include <concepts>
#include <utility>

namespace numbrik {

inline float exp(float x) { return ::expf(x); }
inline double exp(double x) { return ::exp(x); }
inline float exp2(float x) { return ::exp2f(x); }
inline double exp2(double x) { return ::exp2(x); }

// Natural logarithm.
inline float ln(float x) { return ::logf(x); }
inline double ln(double x) { return ::log(x); }
inline float log2(float x) { return ::log2f(x); }
inline double log2(double x) { return ::log2(x); }
// x raised to the power y.
inline float powf(float x, float y) { return ::powf(x, y); }
inline double powf(double x, double y) { return ::pow(x, y); }

inline float tan(float x) { return ::tanf(x); }
inline double tan(double x) { return ::tan(x); }
// (sin x, cos x), sine first.
inline std::pair<float, float> sin_cos(float x) { return {::sinf(x), ::cosf(x)}; }
inline std::pair<double, double> sin_cos(double x) { return {::sin(x), ::cos(x)}; }

inline float acos(float x) { return ::acosf(x); }
inline double acos(double x) { return ::acos(x); }
inline float asin(float x) { return ::asinf(x); }
inline double asin(double x) { return ::asin(x); }
inline float atan(float x) { return ::atanf(x); }
inline double atan(double x) { return ::atan(x); }
inline float atan2(float y, float x) { return ::atan2f(y, x); }
inline double atan2(double y, double x) { return ::atan2(y, x); }

template <class T>
concept Exp = requires(T x) {
  { numbrik::exp(x) } -> std::same_as<T>;
  { numbrik::exp2(x) } -> std::same_as<T>;
};

template <class T>
concept Logarithm = requires(T x) {
  { numbrik::ln(x) } -> std::same_as<T>;
  { numbrik::log2(x) } -> std::same_as<T>;
  { numbrik::powf(x, x) } -> std::same_as<T>;
};

template <class T>
concept Trigonometry = requires(T x) {
  { numbrik::tan(x) } -> std::same_as<T>;
  { numbrik::sin_cos(x) } -> std::same_as<std::pair<T, T>>;
};

template <class T>
concept InverseTrigonometry = requires(T x) {
  { numbrik::acos(x) } -> std::same_as<T>;
  { numbrik::asin(x) } -> std::same_as<T>;
  { numbrik::atan(x) } -> std::same_as<T>;
  { numbrik::atan2(x, x) } -> std::same_as<T>;
};

}  // namespace numbrik
