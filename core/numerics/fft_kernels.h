#pragma once

// The arithmetic of the transforms, shared by the complex, real and two-dimensional transforms.
// Complex data is split (separate real and imaginary arrays). Two shapes of kernel:
// - single: one sequence of floats;
// - batch: four independent sequences at once, element j of lane l being element j of sequence
//   l (a Lane holds one element of each), so every pass is vector arithmetic whatever its span.
// Both leave their result in bit-reversed order; callers read it through FftTables::bitReverse
// or permute it. All functions work on the caller's arrays and keep no state.

#include "core/numerics/fft_tables.h"

namespace marquelle::core::numerics::detail {

typedef float Lane __attribute__((vector_size(16)));
constexpr int kLanes = 4;

enum class Direction { Forward, Inverse };

// In-place complex transform of n (power of two) values, result in bit-reversed order.
void complexSingle(float* re, float* im, int n, Direction direction, const FftTables& tables);
void complexBatch(Lane* re, Lane* im, int n, Direction direction, const FftTables& tables);

// Puts the bit-reversed result of complexSingle into natural order.
void bitReversePermute(float* re, float* im, int n, const FftTables& tables);

// Loads `lanes` (1 … 4) sequences of n values, sequence l starting at l × stride, into lanes;
// missing lanes become zero.
void loadLanes(const float* re, const float* im, long stride, int lanes, int n, Lane* outRe,
               Lane* outIm);
// Stores bit-reversed lanes back in natural order into `lanes` sequences.
void storeLanesBitReversed(const Lane* re, const Lane* im, int n, int lanes, float* outRe,
                           float* outIm, long stride, const FftTables& tables);

// Loads `lanes` real rows of n values (row l at l × stride) as n/2 complex values each, the even
// elements as real and the odd ones as imaginary parts.
void loadRowsAsComplex(const float* rows, long stride, int lanes, int n, Lane* outRe,
                       Lane* outIm);
// Stores n/2 bit-reversed complex lanes as real rows, real parts at the even elements.
void storeRowsFromComplex(const Lane* re, const Lane* im, int n, int lanes, float* rows,
                          long stride, const FftTables& tables);

// Real transform of rows of n values through their complex transform of n/2 values: from the
// bit-reversed transform z of the packed rows to bins X[0 … n/2] in natural order
// (imaginary parts of bins 0 and n/2 are 0), and back from bins to the natural-order input of
// the inverse complex transform, which then yields n/2 times the rows.
void realFromHalfSingle(const float* zRe, const float* zIm, int n, float* xRe, float* xIm,
                        const FftTables& tables);
void realFromHalfBatch(const Lane* zRe, const Lane* zIm, int n, Lane* xRe, Lane* xIm,
                       const FftTables& tables);
void halfFromRealSingle(const float* xRe, const float* xIm, int n, float* zRe, float* zIm,
                        const FftTables& tables);
void halfFromRealBatch(const Lane* xRe, const Lane* xIm, int n, Lane* zRe, Lane* zIm,
                       const FftTables& tables);

}  // namespace marquelle::core::numerics::detail
